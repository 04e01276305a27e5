// Ticks from v1 down to 1; the test comes last, so a v1 of 0 still ticks once.
void countdown(int32_t v1) {
  int32_t v2;
  v2 = v1;
  do {
    int32_t v3 = v2;
    tick(v3);
    int32_t v4 = 1;
    int32_t v5 = v3 - v4;
    v2 = v5;
  } while (v2 > 0);
  return;
}

