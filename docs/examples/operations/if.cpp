// Stores -1 in v2[0] and aborts when v1 is negative, otherwise stores 1; v3 is both the bound and
// the index.
void sign(int32_t v1, int32_t* v2) {
  int32_t v3 = 0;
  bool v4 = v1 < v3;
  if (v4) {
    int32_t v5 = -1;
    v2[v3] = v5;
  } else {
    int32_t v6 = 1;
    v2[v3] = v6;
  }
  if (v4) {
    abort();
  }
  return;
}

