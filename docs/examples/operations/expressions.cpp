// Computes twice (v1 + v2) * v3, plus 1, minus v3: poly(1, 2, 3) is 18 + 1 - 3 = 16.
int32_t poly(int32_t v1, int32_t v2, int32_t v3) {
  int32_t v4 = (v1 + v2) * v3;
  int32_t v5 = v4 + v4;
  return (v5 + 1) - v3;
}

