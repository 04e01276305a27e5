// Applies each operator once; v2 must not be zero, and v1 as a shift count must be from 0 to below
// the width of int. The uint8_t operands are promoted to int and narrowed back, so ~1 is -2 and is
// stored as 254.
void operators(int32_t v1, int32_t v2, uint8_t v3, bool v4, bool v5) {
  int32_t v6 = v1 + v2;
  int32_t v7 = v1 - v2;
  int32_t v8 = v1 * v2;
  int32_t v9 = v1 / v2;
  int32_t v10 = v1 % v2;
  uint8_t v11 = v3 & v3;
  uint8_t v12 = v3 | v3;
  uint8_t v13 = v3 ^ v3;
  uint8_t v14 = v3 << v1;
  uint8_t v15 = v3 >> v1;
  uint8_t v16 = ~v3;
  bool v17 = v4 && v5;
  bool v18 = v4 || v5;
  bool v19 = !v4;
  int32_t v20 = -v1;
  int32_t v21 = +v1;
  int64_t v22 = (int64_t) v1;
  void* v23 = (void*) v1;
  return;
}

