/* Built as C and as C++ on every target, with the prelude before it as the
 * compile tests put it, and run: every name the translator's output takes
 * from the prelude is there and means the same on 32- and 64-bit, little-
 * and big-endian targets. Prints one line per failed check and "prelude ok"
 * when none failed. */
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    failures++;
  }
}

/* The fixed-width types have their widths and signedness on every target. */
static void check_integers(void) {
  check(sizeof(int8_t) == 1 && sizeof(int16_t) == 2 && sizeof(int32_t) == 4 && sizeof(int64_t) == 8,
        "signed fixed-width sizes");
  check(sizeof(uint8_t) == 1 && sizeof(uint16_t) == 2 && sizeof(uint32_t) == 4 && sizeof(uint64_t) == 8,
        "unsigned fixed-width sizes");
  check((int8_t)-1 < 0 && (int64_t)-1 < 0 && (uint64_t)-1 > 0, "signedness of the fixed-width types");
  check(INT64_MIN < 0 && UINT64_MAX == (uint64_t)-1 && INT64_MAX == (int64_t)(UINT64_MAX >> 1),
        "64-bit limits");
  /* size_t and ptrdiff_t are as wide as a pointer (32 or 64 bits); ssize_t is
   * signed and as wide as size_t. */
  check(sizeof(size_t) == sizeof(void *) && sizeof(ptrdiff_t) == sizeof(void *), "size_t and ptrdiff_t width");
  check(sizeof(ssize_t) == sizeof(size_t) && (ssize_t)-1 < 0 && (size_t)-1 > 0, "ssize_t");
  check(SIZE_MAX >= 4294967295u, "size_t holds 32 bits");
  /* 64-bit arithmetic is exact and wraps as C says, whatever long is. */
  {
    uint64_t x = 4294967295u;
    check(x * x == 18446744065119617025u, "64-bit product");
    check((uint64_t)(UINT64_MAX + (uint64_t)3) == 2, "64-bit unsigned wrap");
    check((int64_t)(x << 31) == 9223372034707292160, "64-bit shift");
  }
}

/* Byte order shows only through memory, which the output never reads as
 * another type: the prelude must not assume either order. */
static void check_byte_order(void) {
  uint32_t word = 0x01020304u;
  unsigned char bytes[4];
  memcpy(bytes, &word, sizeof bytes);
  check((bytes[0] == 1 && bytes[3] == 4) || (bytes[0] == 4 && bytes[3] == 1), "byte order is big or little");
}

static void check_floats(void) {
  double nan = NAN;
  float inf = INFINITY;
  check(nan != nan, "NAN is a NaN");
  check(inf > 3.4028234663852886e38f && -inf < -3.4028234663852886e38f, "INFINITY is infinite");
  check(sizeof(float) == 4 && sizeof(double) == 8, "float and double sizes");
}

static void check_bool(void) {
  bool yes = true;
  bool no = false;
  check(yes && !no && (int)yes == 1 && (bool)2 == true, "bool");
}

#ifdef __cplusplus
/* Tensor: row-major, an aggregate that brace lists initialise, of any rank. */
static void check_tensor() {
  Tensor<int64_t, 2, 3> t = {1, 2, 3, 4, 5, 6};
  check(t(1, 2) == 6 && t(0, 1) == 2 && t[4] == 5, "Tensor row-major indexing");
  t(1, 0) = INT64_MIN;
  check(t[3] == INT64_MIN, "Tensor element of 64 bits");
  Tensor<uint8_t> scalar = {7};
  check(scalar() == 7 && Tensor<uint8_t>::rank == 0, "Tensor of rank 0");
  Tensor<float, 0, 4> empty = {};
  check(Tensor<float, 0, 4>::count == 0 && sizeof(empty.elements) == sizeof(float), "Tensor without elements");
  Tensor<double, 2, 2, 2> cube = {0, 1, 2, 3, 4, 5, 6, 7};
  check(cube(1, 1, 0) == 6 && cube(size_t{1}, int32_t{0}, uint8_t{1}) == 5, "Tensor of rank 3");
}

static void check_tuple() {
  int32_t a = 0;
  uint64_t b = 0;
  std::tie(a, b) = std::make_tuple(int32_t{-3}, UINT64_MAX);
  check(a == -3 && b == UINT64_MAX, "std::tie and std::make_tuple");
  std::tuple<int8_t, double> pair = std::make_tuple(int8_t{5}, 2.5);
  check(std::get<0>(pair) == 5 && std::get<1>(pair) == 2.5, "std::tuple");
}
#endif

int main(void) {
  check_integers();
  check_byte_order();
  check_floats();
  check_bool();
#ifdef __cplusplus
  check_tensor();
  check_tuple();
#endif
  if (failures == 0) printf("prelude ok\n");
  return failures != 0;
}
