// Integers of any width from 0 to 65535 bits: the values of integer attributes
// and the bit patterns of floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvan/string_ref.h"

namespace orvan {

class raw_ostream;

// Which values a literal may denote: signless integers accept either range,
// so "-1" and "255" both give the bits 0xFF in 8 bits.
enum class IntRange { Signed, Unsigned, Either };

// A fixed-width bit pattern, stored as 64-bit words from the least significant
// one. Bits above the width are always zero, so two values of the same width
// are equal exactly when their words are. Width 0 has no words and holds 0.
// Operations between two values require equal widths.
class APInt {
 public:
  static constexpr unsigned kMaxBitWidth = 65535;

  APInt() = default;
  // value is truncated to width; when isSigned and width > 64 it is
  // sign-extended rather than zero-extended.
  APInt(unsigned width, uint64_t value, bool isSigned = false);
  // words[0] is the least significant; missing words are zero, extra bits are
  // dropped.
  APInt(unsigned width, std::vector<uint64_t> words);

  static APInt getZero(unsigned width) { return APInt(width, 0); }
  static APInt getAllOnes(unsigned width) { return APInt(width, ~uint64_t(0), true); }
  static APInt getSignedMinValue(unsigned width);
  static APInt getSignedMaxValue(unsigned width);
  static APInt getOneBitSet(unsigned width, unsigned bit);

  unsigned getBitWidth() const { return width_; }
  size_t getNumWords() const { return words_.size(); }
  const std::vector<uint64_t> &getWords() const { return words_; }
  // The low 64 bits.
  uint64_t getZExtValue() const { return words_.empty() ? 0 : words_[0]; }
  // The low 64 bits read as signed: the signed value when the width is at
  // most 64.
  int64_t getSExtValue() const;

  bool isZero() const;
  bool isOne() const;
  // The top bit; false at width 0.
  bool isNegative() const { return width_ != 0 && getBit(width_ - 1); }
  // True at width 0, which has no zero bit.
  bool isAllOnes() const;
  // Whether the unsigned value fits in n bits.
  bool isIntN(unsigned n) const { return getActiveBits() <= n; }
  // Whether the signed value fits in n bits.
  bool isSignedIntN(unsigned n) const { return getSignificantBits() <= n; }

  bool getBit(unsigned bit) const { return (words_[bit / 64] >> (bit % 64)) & 1; }
  void setBit(unsigned bit) { words_[bit / 64] |= uint64_t(1) << (bit % 64); }
  void clearBit(unsigned bit) { words_[bit / 64] &= ~(uint64_t(1) << (bit % 64)); }

  unsigned countLeadingZeros() const;
  // The width when the value is zero.
  unsigned countTrailingZeros() const;
  unsigned popcount() const;
  // Bits needed for the unsigned value: width minus leading zeros.
  unsigned getActiveBits() const { return width_ - countLeadingZeros(); }
  // Bits needed for the signed value, sign bit included (1 for 0 and -1).
  unsigned getSignificantBits() const;

  APInt zext(unsigned width) const;
  APInt sext(unsigned width) const;
  APInt trunc(unsigned width) const;
  APInt zextOrTrunc(unsigned width) const;
  APInt sextOrTrunc(unsigned width) const;
  // numBits bits starting at bit position, as a value of width numBits.
  APInt extractBits(unsigned numBits, unsigned position) const;
  uint64_t extractBitsAsZExtValue(unsigned numBits, unsigned position) const;
  // Overwrites the bits at position with those of bits.
  void insertBits(const APInt &bits, unsigned position);

  // Shifts by the width or more give zero (or all sign bits for ashr).
  APInt shl(unsigned amount) const;
  APInt lshr(unsigned amount) const;
  APInt ashr(unsigned amount) const;

  // Arithmetic wraps modulo 2^width.
  APInt operator+(const APInt &rhs) const;
  APInt operator-(const APInt &rhs) const;
  APInt operator-() const;
  APInt operator~() const;
  APInt operator&(const APInt &rhs) const;
  APInt operator|(const APInt &rhs) const;
  APInt operator^(const APInt &rhs) const;

  // -1, 0 or 1 as the unsigned / signed values compare.
  int compareUnsigned(const APInt &rhs) const;
  int compareSigned(const APInt &rhs) const;
  bool ult(const APInt &rhs) const { return compareUnsigned(rhs) < 0; }
  bool ule(const APInt &rhs) const { return compareUnsigned(rhs) <= 0; }
  bool ugt(const APInt &rhs) const { return compareUnsigned(rhs) > 0; }
  bool uge(const APInt &rhs) const { return compareUnsigned(rhs) >= 0; }
  bool slt(const APInt &rhs) const { return compareSigned(rhs) < 0; }
  bool sle(const APInt &rhs) const { return compareSigned(rhs) <= 0; }
  bool sgt(const APInt &rhs) const { return compareSigned(rhs) > 0; }
  bool sge(const APInt &rhs) const { return compareSigned(rhs) >= 0; }

  // Same width and same bits.
  bool operator==(const APInt &rhs) const { return width_ == rhs.width_ && words_ == rhs.words_; }
  bool operator!=(const APInt &rhs) const { return !(*this == rhs); }
  size_t hash() const;

  // Digits in radix 2 to 36, upper-case letters above 9, no prefix and no
  // separators; when isSigned a negative value gets a leading "-". Width 1
  // read as signed holds 0 and -1.
  std::string toString(unsigned radix, bool isSigned) const;
  std::string toStringSigned() const { return toString(10, true); }
  std::string toStringUnsigned() const { return toString(10, false); }
  // The decimal text of toString(10, isSigned), written to os; values of up
  // to 64 bits, nearly all of them, go out without a string on the heap.
  void printDecimal(raw_ostream &os, bool isSigned) const;

  // Reads -?(0x[0-9a-fA-F]+|[0-9]+) into width bits. Empty when the text is
  // malformed or its value lies outside range: Signed [-2^(w-1), 2^(w-1)-1],
  // Unsigned [0, 2^w-1], Either the union of both. Width 0 holds only 0.
  static std::optional<APInt> parseInteger(StringRef literal, unsigned width, IntRange range);

 private:
  void clearUnusedBits();

  unsigned width_ = 0;
  std::vector<uint64_t> words_;
};

}  // namespace orvan

template <>
struct std::hash<orvan::APInt> {
  size_t operator()(const orvan::APInt &v) const { return v.hash(); }
};
