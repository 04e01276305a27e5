// Divides v1 by 10 once and adds quotient and remainder, passed back as a tuple: 47 gives 4 + 7 =
// 11.
std::tuple<int32_t, int32_t> divmod(int32_t v1, int32_t v2) {
  int32_t v3 = v1 / v2;
  int32_t v4 = v1 % v2;
  return std::make_tuple(v3, v4);
}
int32_t digit_sum(int32_t v1) {
  int32_t v2 = 10;
  int32_t v3;
  int32_t v4;
  std::tie(v3, v4) = divmod(v1, v2);
  int32_t v5 = v3 + v4;
  return v5;
}

