// Declares all locals before the first assignment; the lone semicolon holds the place of v6, which
// gets its first value from v1 later.
float values() {
  int32_t v1;
  float v2;
  Tensor<int32_t, 3> v3;
  float v4;
  int32_t* v5;
  int32_t v6;
  float v7;
  v1 = 42;
  v2 = 5.000000000e-01f;
  v3 = {1, 2, 3};
  v4 = 0.000000000e+00f;
  v5 = NULL;
  ;
  v4 = v2;
  v5 = NULL;
  v6 = v1;
  v7 = v4;
  return v7;
}

