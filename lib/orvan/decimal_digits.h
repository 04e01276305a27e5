// Decimal digits of unsigned integers, spelled in place two at a time: the
// printer and the C writer spell every element of a large table with them.
// (Not std::to_chars: its digit table would be exported from the libraries
// as a unique symbol of the standard library.) Internal to each library
// that includes it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvan {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^0 to 10^19, every power of ten below 2^64.
struct SmallPowersOfTen {
  uint64_t of[20];
  constexpr SmallPowersOfTen() : of() {
    of[0] = 1;
    for (int i = 1; i < 20; ++i) of[i] = of[i - 1] * 10;
  }
};
constexpr SmallPowersOfTen kSmallPowersOfTen;

// How many decimal digits n has: floor(log10(2) * bit length), which is the
// count or one less, corrected against the power of ten.
inline unsigned countDigits(uint64_t n) {
  unsigned guess = static_cast<unsigned>((64 - std::countl_zero(n | 1)) * 1233) >> 12;
  return guess + (n >= kSmallPowersOfTen.of[guess] ? 1 : 0) + (n == 0 ? 1 : 0);
}

// Spells n backwards from end, two digits at a time.
template <typename Unsigned>
void spellDigitsBackwards(char *end, Unsigned n) {
  while (n >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * n, 2);
  } else {
    *--end = static_cast<char>('0' + n);
  }
}

// The decimal digits of n at p, as std::to_chars writes them; values below
// 2^32 in 32-bit arithmetic. Returns the end.
inline char *spellDecimal(char *p, uint64_t n) {
  char *end = p + countDigits(n);
  if (n <= UINT32_MAX)
    spellDigitsBackwards(end, static_cast<uint32_t>(n));
  else
    spellDigitsBackwards(end, n);
  return end;
}

}  // namespace
}  // namespace orvan
