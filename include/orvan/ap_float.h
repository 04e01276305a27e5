// Floating-point values of the IR's float types, held exactly as bit patterns,
// with conversions and the two text forms: the C emitter's and the IR
// printer's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "orvan/ap_int.h"
#include "orvan/string_ref.h"

namespace orvan {

// All are binary formats with a sign bit, a biased exponent whose all-ones
// value means infinity or NaN, and round-to-nearest-even conversions.
// X87Extended stores its integer bit explicitly; Float8E4M3 has bias 7 and
// Float8E5M2 bias 15.
enum class FloatSemantics {
  Half,
  BFloat,
  Single,
  Double,
  X87Extended,
  Quad,
  Float8E4M3,
  Float8E5M2
};

// Storage width in bits: 16, 16, 32, 64, 80, 128, 8, 8.
unsigned getSemanticsWidth(FloatSemantics semantics);
// Significand bits, the implicit one included: 11, 8, 24, 53, 64, 113, 4, 3.
unsigned getSemanticsPrecision(FloatSemantics semantics);

class APFloat {
 public:
  // +0.0 as a double.
  APFloat() : APFloat(0.0) {}
  explicit APFloat(float value);
  explicit APFloat(double value);

  // Takes the bit pattern as is; bits of another width are zero-extended or
  // truncated to the semantics' width.
  static APFloat fromBits(FloatSemantics semantics, const APInt &bits);
  // Rounds to nearest even; too large magnitudes become infinities, NaNs
  // become quiet NaNs of the same sign.
  static APFloat fromDouble(FloatSemantics semantics, double value);
  static APFloat fromLongDouble(FloatSemantics semantics, long double value);
  // Reads [+-]?(digits[.digits]|.digits)([eE][+-]?digits)?, or "nan", "inf"
  // with an optional sign. Single reads the text straight into a float,
  // Double into a double, X87Extended and Quad into a long double (so Quad
  // literals carry at most long double precision), and the 16- and 8-bit
  // formats into a double that is then rounded. Values beyond the range
  // become infinities. Empty when the text is malformed.
  static std::optional<APFloat> fromString(FloatSemantics semantics, StringRef text);

  static APFloat getZero(FloatSemantics semantics, bool negative = false);
  static APFloat getInf(FloatSemantics semantics, bool negative = false);
  // The default quiet NaN: only the top fraction bit set.
  static APFloat getNaN(FloatSemantics semantics, bool negative = false);
  static APFloat getLargest(FloatSemantics semantics, bool negative = false);
  // The smallest subnormal.
  static APFloat getSmallest(FloatSemantics semantics, bool negative = false);
  static APFloat getSmallestNormalized(FloatSemantics semantics, bool negative = false);

  FloatSemantics getSemantics() const { return semantics_; }
  APInt bitcastToAPInt() const { return bits_; }

  bool isNaN() const;
  bool isInfinity() const;
  // The sign bit, for zeros and NaNs too.
  bool isNegative() const { return bits_.isNegative(); }
  bool isZero() const;
  bool isFinite() const { return !isNaN() && !isInfinity(); }
  bool isDenormal() const;

  // Exact when the semantics fit in the target type, rounded to nearest even
  // otherwise.
  double convertToDouble() const;
  float convertToFloat() const;
  long double convertToLongDouble() const;
  // Rounds to nearest even into another semantics.
  APFloat convert(FloatSemantics semantics) const;

  bool bitwiseIsEqual(const APFloat &rhs) const {
    return semantics_ == rhs.semantics_ && bits_ == rhs.bits_;
  }
  size_t hash() const;

  // The C emitter's text: what std::to_chars writes in scientific form with
  // 2 + precision*59/196 fraction digits (Half 5, BFloat 4, Single 9,
  // Double 17), e.g. "1.500000000e+00". Enough digits that the C compiler
  // reads back the same value. Half, BFloat and the 8-bit formats are written
  // through float, the 80- and 128-bit ones through long double. NaNs and
  // infinities give "nan", "inf" and "-inf".
  std::string toString() const;
  // The IR printer's text: the shortest decimal that fromString reads back to
  // these exact bits, always with a "." or an exponent ("2.0", "1e+10",
  // "-0.0"), or "nan", "inf", "-inf". Empty for any other NaN and for values
  // no decimal reads back to (a Quad beyond long double precision): the
  // caller then writes the bit pattern.
  std::string toShortestString() const;

 private:
  APFloat(FloatSemantics semantics, APInt bits) : semantics_(semantics), bits_(std::move(bits)) {}

  FloatSemantics semantics_;
  APInt bits_;
};

}  // namespace orvan

template <>
struct std::hash<orvan::APFloat> {
  size_t operator()(const orvan::APFloat &v) const { return v.hash(); }
};
