// Returns 0.5, which reaches v7 through v4; v6 starts without a value and must be assigned before
// it is read.
float values() {
  int32_t v1 = 42;
  float v2 = 5.000000000e-01f;
  Tensor<int32_t, 3> v3 = {1, 2, 3};
  float v4 = 0.000000000e+00f;
  int32_t* v5 = NULL;
  int32_t v6;
  v4 = v2;
  v5 = NULL;
  v6 = v1;
  float v7 = v4;
  return v7;
}

