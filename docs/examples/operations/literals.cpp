void literals() {
  bool v1 = true;
  int8_t v2 = -1;
  uint8_t v3 = 255;
  int64_t v4 = -9223372036854775807;
  _Float16 v5 = 5.00000e-01f16;
  __bf16 v6 = 5.0000e-01bf16;
  float v7 = 1.000000015e-01f;
  double v8 = 1.00000000000000006e-01;
  float v9 = NAN;
  double v10 = -INFINITY;
  Tensor<int32_t, 2, 2> v11 = {1, 2, 3, 4};
  Tensor<float, 3> v12 = {1.500000000e+00f, 1.500000000e+00f, 1.500000000e+00f};
  int32_t* v13 = nullptr;
  return;
}

