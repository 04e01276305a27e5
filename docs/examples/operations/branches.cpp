// Limits v1 to at most v2, else to at least 0; the upper test comes first, so clamp(5, -3) gives
// -3.
int32_t clamp(int32_t v1, int32_t v2) {
  bool v3;
  int32_t v4;
  bool v5;
  int32_t v6;
  v3 = v1 > v2;
  if (v3) {
    v6 = v2;
    goto label3;
  } else {
    goto label2;
  }
label2:
  v4 = 0;
  v5 = v1 < v4;
  if (v5) {
    v6 = v4;
    goto label3;
  } else {
    v6 = v1;
    goto label3;
  }
label3:
  return v6;
}

