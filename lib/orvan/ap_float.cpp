// Float formats described by one table. Every conversion unpacks its source
// into an exact significand and binary exponent, then rounds that once into
// the target, so no conversion rounds twice.
#include "orvan/ap_float.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

namespace orvan {

namespace {

struct Layout {
  unsigned width;
  unsigned exponentBits;
  unsigned precision;    // significand bits, the leading one included
  bool explicitInteger;  // the leading bit is stored rather than implied (x87)

  // Stored significand bits.
  unsigned mantissaBits() const { return explicitInteger ? precision : precision - 1; }
  // Bits below the leading one.
  unsigned fractionBits() const { return precision - 1; }
  int bias() const { return (1 << (exponentBits - 1)) - 1; }
  uint64_t maxExponentField() const { return (uint64_t(1) << exponentBits) - 1; }
};

Layout layoutOf(FloatSemantics semantics) {
  switch (semantics) {
    case FloatSemantics::Half:
      return {16, 5, 11, false};
    case FloatSemantics::BFloat:
      return {16, 8, 8, false};
    case FloatSemantics::Single:
      return {32, 8, 24, false};
    case FloatSemantics::Double:
      return {64, 11, 53, false};
    case FloatSemantics::X87Extended:
      return {80, 15, 64, true};
    case FloatSemantics::Quad:
      return {128, 15, 113, false};
    case FloatSemantics::Float8E4M3:
      return {8, 4, 4, false};
    case FloatSemantics::Float8E5M2:
      return {8, 5, 3, false};
  }
  return {64, 11, 53, false};
}

// The precision and the range of leading-bit exponents of normal numbers.
struct Format {
  int precision;
  int minExponent;
  int maxExponent;
};

Format formatOf(const Layout &layout) {
  return {static_cast<int>(layout.precision), 1 - layout.bias(), layout.bias()};
}

// Every pattern and every significand fits in 128 bits: the widest format is
// 128 bits and long double splits into two 64-bit pieces. A fixed pair of
// words keeps the conversions free of allocation.
struct U128 {
  uint64_t lo = 0, hi = 0;

  static U128 ofAPInt(const APInt &v) {
    const std::vector<uint64_t> &w = v.getWords();
    return {w.empty() ? 0 : w[0], w.size() < 2 ? 0 : w[1]};
  }
  APInt toAPInt(unsigned width) const { return APInt(width, {lo, hi}); }
  static U128 lowMask(unsigned n) {
    if (n >= 128) return {~uint64_t(0), ~uint64_t(0)};
    if (n >= 64) return {~uint64_t(0), n == 64 ? 0 : ~uint64_t(0) >> (128 - n)};
    return {n == 0 ? 0 : ~uint64_t(0) >> (64 - n), 0};
  }

  bool isZero() const { return lo == 0 && hi == 0; }
  bool bit(unsigned i) const { return i < 64 ? (lo >> i) & 1 : i < 128 && ((hi >> (i - 64)) & 1); }
  void setBit(unsigned i) { (i < 64 ? lo : hi) |= uint64_t(1) << (i % 64); }
  unsigned activeBits() const {
    return hi != 0 ? 128u - static_cast<unsigned>(std::countl_zero(hi))
                   : 64u - static_cast<unsigned>(std::countl_zero(lo));
  }
  unsigned trailingZeros() const {
    return static_cast<unsigned>(lo != 0   ? std::countr_zero(lo)
                                 : hi != 0 ? 64 + std::countr_zero(hi)
                                           : 128);
  }
  U128 operator&(const U128 &m) const { return {lo & m.lo, hi & m.hi}; }
  U128 operator|(const U128 &m) const { return {lo | m.lo, hi | m.hi}; }
  U128 shl(unsigned n) const {
    if (n >= 128) return {};
    if (n >= 64) return {0, lo << (n - 64)};
    if (n == 0) return *this;
    return {lo << n, (hi << n) | (lo >> (64 - n))};
  }
  U128 lshr(unsigned n) const {
    if (n >= 128) return {};
    if (n >= 64) return {hi >> (n - 64), 0};
    if (n == 0) return *this;
    return {(lo >> n) | (hi << (64 - n)), hi >> n};
  }
  U128 plusOne() const { return {lo + 1, lo == ~uint64_t(0) ? hi + 1 : hi}; }
  // n bits starting at bit position.
  U128 field(unsigned n, unsigned position) const { return lshr(position) & lowMask(n); }
};

enum class Category { Zero, Finite, Infinity, NaN };

// A finite value is significand * 2^exponent with a nonzero significand. A
// NaN keeps its fraction bits left-justified in significand, so that payloads
// line up between formats of different widths.
struct Unpacked {
  Category category = Category::Zero;
  bool negative = false;
  U128 significand;
  int exponent = 0;
};

Unpacked unpack(FloatSemantics semantics, const APInt &pattern) {
  Layout layout = layoutOf(semantics);
  unsigned mantissaBits = layout.mantissaBits();
  unsigned fractionBits = layout.fractionBits();
  U128 bits = U128::ofAPInt(pattern);
  Unpacked u;
  u.negative = bits.bit(layout.width - 1);
  uint64_t exponentField = bits.field(layout.exponentBits, mantissaBits).lo;
  U128 mantissa = bits.field(mantissaBits, 0);
  if (exponentField == layout.maxExponentField()) {
    U128 fraction = mantissa.field(fractionBits, 0);
    // An x87 pattern without its integer bit here is a pseudo-infinity or a
    // pseudo-NaN, which the hardware treats as NaN.
    bool integerBit = !layout.explicitInteger || mantissa.bit(fractionBits);
    if (fraction.isZero() && integerBit) {
      u.category = Category::Infinity;
    } else {
      u.category = Category::NaN;
      u.significand = fraction.shl(128 - fractionBits);
    }
    return u;
  }
  U128 significand = mantissa;
  if (exponentField != 0 && !layout.explicitInteger) significand.setBit(fractionBits);
  if (significand.isZero()) return u;
  u.category = Category::Finite;
  u.significand = significand;
  // Subnormals share the exponent of the smallest normals.
  int biased = exponentField == 0 ? 1 : static_cast<int>(exponentField);
  u.exponent = biased - layout.bias() - static_cast<int>(fractionBits);
  return u;
}

// Rounds a finite value to nearest even in format. On return a finite value
// has a significand below 2^precision and is representable; otherwise it has
// become a zero or an infinity.
void roundTo(Unpacked &u, const Format &format) {
  if (u.category != Category::Finite) return;
  int precision = format.precision;
  int lead = u.exponent + static_cast<int>(u.significand.activeBits()) - 1;
  // The weight of the last kept bit; subnormals keep fewer bits.
  int quantum = std::max(lead, format.minExponent) - (precision - 1);
  int shift = quantum - u.exponent;
  U128 kept;
  if (shift > 0) {
    unsigned dropped = static_cast<unsigned>(shift);
    kept = u.significand.lshr(dropped);
    bool guard = u.significand.bit(dropped - 1);
    bool sticky = u.significand.trailingZeros() < dropped - 1;
    if (guard && (sticky || kept.bit(0))) kept = kept.plusOne();
    if (static_cast<int>(kept.activeBits()) > precision) {
      kept = kept.lshr(1);
      ++quantum;
    }
  } else {
    kept = u.significand.shl(static_cast<unsigned>(-shift));
  }
  if (kept.isZero()) {
    u.category = Category::Zero;
    return;
  }
  if (quantum + static_cast<int>(kept.activeBits()) - 1 > format.maxExponent) {
    u.category = Category::Infinity;
    return;
  }
  u.significand = kept;
  u.exponent = quantum;
}

APInt assemble(const Layout &layout, bool negative, uint64_t exponentField, U128 mantissa) {
  U128 bits =
      mantissa.field(layout.mantissaBits(), 0) | U128{exponentField, 0}.shl(layout.mantissaBits());
  if (negative) bits.setBit(layout.width - 1);
  return bits.toAPInt(layout.width);
}

APInt pack(FloatSemantics semantics, Unpacked u) {
  Layout layout = layoutOf(semantics);
  roundTo(u, formatOf(layout));
  unsigned fractionBits = layout.fractionBits();
  U128 mantissa;
  uint64_t exponentField = 0;
  switch (u.category) {
    case Category::Zero:
      break;
    case Category::Infinity:
      exponentField = layout.maxExponentField();
      if (layout.explicitInteger) mantissa.setBit(fractionBits);
      break;
    case Category::NaN:
      exponentField = layout.maxExponentField();
      mantissa = u.significand.lshr(128 - fractionBits);
      // Conversions give quiet NaNs, which also keeps a narrowed payload
      // from reading as infinity.
      mantissa.setBit(fractionBits - 1);
      if (layout.explicitInteger) mantissa.setBit(fractionBits);
      break;
    case Category::Finite:
      mantissa = u.significand;
      if (u.significand.activeBits() == layout.precision)
        exponentField =
            static_cast<uint64_t>(u.exponent + static_cast<int>(fractionBits) + layout.bias());
      break;
  }
  return assemble(layout, u.negative, exponentField, mantissa);
}

Unpacked unpackLongDouble(long double value) {
  Unpacked u;
  u.negative = std::signbit(value);
  if (std::isnan(value)) {
    u.category = Category::NaN;
    u.significand.setBit(127);
  } else if (std::isinf(value)) {
    u.category = Category::Infinity;
  } else if (value != 0) {
    // Scaling by powers of two and taking integer parts are exact, so two
    // 64-bit pieces hold any long double significand up to 128 bits.
    int exponent = 0;
    long double fraction = std::frexp(std::fabs(value), &exponent);
    long double high = std::ldexp(fraction, 64);
    long double highWord = std::floor(high);
    long double lowWord = std::floor(std::ldexp(high - highWord, 64));
    u.category = Category::Finite;
    u.significand = {static_cast<uint64_t>(lowWord), static_cast<uint64_t>(highWord)};
    u.exponent = exponent - 128;
  }
  return u;
}

long double packLongDouble(Unpacked u) {
  using Limits = std::numeric_limits<long double>;
  roundTo(u, Format{Limits::digits, Limits::min_exponent - 1, Limits::max_exponent - 1});
  long double sign = u.negative ? -1.0L : 1.0L;
  switch (u.category) {
    case Category::Zero:
      return std::copysign(0.0L, sign);
    case Category::Infinity:
      return std::copysign(Limits::infinity(), sign);
    case Category::NaN:
      return std::copysign(Limits::quiet_NaN(), sign);
    case Category::Finite:
      break;
  }
  // After rounding each word holds at most `digits` significant bits at a
  // weight the type can represent, so both terms and their sum are exact.
  long double magnitude = std::ldexp(static_cast<long double>(u.significand.hi), u.exponent + 64) +
                          std::ldexp(static_cast<long double>(u.significand.lo), u.exponent);
  return sign * magnitude;
}

// [+-]? was stripped by the caller: (digits[.digits]|.digits)([eE][+-]?digits)?
bool isDecimal(StringRef text) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

// The power of ten of the first nonzero digit, which is all it takes to tell
// an overflowing decimal from an underflowing one; the lowest value for zero.
long long decimalMagnitude(StringRef text) {
  size_t e = text.find_first_of("eE");
  StringRef mantissa = text.substr(0, e);
  long long exponent = 0;
  if (e != StringRef::npos) {
    StringRef digits = text.substr(e + 1);
    bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    if (negative) exponent = -exponent;
  }
  size_t point = std::min(mantissa.find('.'), mantissa.size());
  for (size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    long long place =
        i < point ? static_cast<long long>(point - 1 - i) : -static_cast<long long>(i - point);
    return place + exponent;
  }
  return std::numeric_limits<long long>::min();
}

// std::from_chars on long double reports subnormal results as out of range
// without a value, so those go through strtold, which rounds them; it reads
// the locale's decimal point.
long double parseTinyLongDouble(StringRef text) {
  std::string copy(text);
  const char *point = std::localeconv()->decimal_point;
  if (point && std::strcmp(point, ".") != 0) {
    size_t dot = copy.find('.');
    if (dot != std::string::npos) copy.replace(dot, 1, point);
  }
  int savedErrno = errno;
  long double value = std::strtold(copy.c_str(), nullptr);
  errno = savedErrno;
  return value;
}

template <typename T>
std::optional<T> parseDecimal(StringRef text) {
  T value{};
  const char *end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc()) {
    if (ptr != end) return std::nullopt;
    return value;
  }
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // from_chars leaves out-of-range results unset.
  if (decimalMagnitude(text) >= 0) return std::numeric_limits<T>::infinity();
  if constexpr (std::is_same_v<T, long double>) return parseTinyLongDouble(text);
  return T(0);
}

template <typename T>
std::string formatWith(T value, std::chars_format format, int precision) {
  char buf[192];
  auto r = std::to_chars(buf, buf + sizeof(buf), value, format, precision);
  return std::string(buf, r.ptr);
}

template <typename T>
std::string formatShortest(T value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, r.ptr);
}

// The IR lexer takes a literal for a float only with a point or an exponent.
std::string asFloatLiteral(std::string text) {
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

APFloat withSign(APFloat value, bool negative) {
  if (!negative) return value;
  APInt bits = value.bitcastToAPInt();
  bits.setBit(bits.getBitWidth() - 1);
  return APFloat::fromBits(value.getSemantics(), bits);
}

}  // namespace

unsigned getSemanticsWidth(FloatSemantics semantics) { return layoutOf(semantics).width; }

unsigned getSemanticsPrecision(FloatSemantics semantics) { return layoutOf(semantics).precision; }

APFloat::APFloat(float value)
    : semantics_(FloatSemantics::Single), bits_(32, std::bit_cast<uint32_t>(value)) {}

APFloat::APFloat(double value)
    : semantics_(FloatSemantics::Double), bits_(64, std::bit_cast<uint64_t>(value)) {}

APFloat APFloat::fromBits(FloatSemantics semantics, const APInt &bits) {
  return APFloat(semantics, bits.zextOrTrunc(getSemanticsWidth(semantics)));
}

APFloat APFloat::fromDouble(FloatSemantics semantics, double value) {
  return APFloat(semantics, pack(semantics, unpack(FloatSemantics::Double, APFloat(value).bits_)));
}

APFloat APFloat::fromLongDouble(FloatSemantics semantics, long double value) {
  return APFloat(semantics, pack(semantics, unpackLongDouble(value)));
}

std::optional<APFloat> APFloat::fromString(FloatSemantics semantics, StringRef text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == "nan") return getNaN(semantics, negative);
  if (text == "inf") return getInf(semantics, negative);
  if (!isDecimal(text)) return std::nullopt;
  // The sign is applied after parsing; rounding to nearest is symmetric.
  switch (semantics) {
    case FloatSemantics::Single:
      if (auto value = parseDecimal<float>(text)) return withSign(APFloat(*value), negative);
      return std::nullopt;
    case FloatSemantics::X87Extended:
    case FloatSemantics::Quad:
      if (auto value = parseDecimal<long double>(text))
        return withSign(fromLongDouble(semantics, *value), negative);
      return std::nullopt;
    default:
      if (auto value = parseDecimal<double>(text))
        return withSign(fromDouble(semantics, *value), negative);
      return std::nullopt;
  }
}

APFloat APFloat::getZero(FloatSemantics semantics, bool negative) {
  return withSign(APFloat(semantics, APInt(getSemanticsWidth(semantics), 0)), negative);
}

APFloat APFloat::getInf(FloatSemantics semantics, bool negative) {
  Unpacked u;
  u.category = Category::Infinity;
  u.negative = negative;
  return APFloat(semantics, pack(semantics, u));
}

APFloat APFloat::getNaN(FloatSemantics semantics, bool negative) {
  Unpacked u;
  u.category = Category::NaN;
  u.negative = negative;
  return APFloat(semantics, pack(semantics, u));
}

APFloat APFloat::getLargest(FloatSemantics semantics, bool negative) {
  Layout layout = layoutOf(semantics);
  return APFloat(semantics,
                 assemble(layout, negative, layout.maxExponentField() - 1, U128::lowMask(128)));
}

APFloat APFloat::getSmallest(FloatSemantics semantics, bool negative) {
  Layout layout = layoutOf(semantics);
  return APFloat(semantics, assemble(layout, negative, 0, U128{1, 0}));
}

APFloat APFloat::getSmallestNormalized(FloatSemantics semantics, bool negative) {
  Layout layout = layoutOf(semantics);
  U128 mantissa;
  if (layout.explicitInteger) mantissa.setBit(layout.fractionBits());
  return APFloat(semantics, assemble(layout, negative, 1, mantissa));
}

bool APFloat::isNaN() const { return unpack(semantics_, bits_).category == Category::NaN; }

bool APFloat::isInfinity() const {
  return unpack(semantics_, bits_).category == Category::Infinity;
}

bool APFloat::isZero() const { return unpack(semantics_, bits_).category == Category::Zero; }

bool APFloat::isDenormal() const {
  Layout layout = layoutOf(semantics_);
  U128 bits = U128::ofAPInt(bits_);
  return bits.field(layout.exponentBits, layout.mantissaBits()).isZero() &&
         !bits.field(layout.mantissaBits(), 0).isZero();
}

double APFloat::convertToDouble() const {
  return std::bit_cast<double>(
      pack(FloatSemantics::Double, unpack(semantics_, bits_)).getZExtValue());
}

float APFloat::convertToFloat() const {
  return std::bit_cast<float>(static_cast<uint32_t>(
      pack(FloatSemantics::Single, unpack(semantics_, bits_)).getZExtValue()));
}

long double APFloat::convertToLongDouble() const {
  return packLongDouble(unpack(semantics_, bits_));
}

APFloat APFloat::convert(FloatSemantics semantics) const {
  return APFloat(semantics, pack(semantics, unpack(semantics_, bits_)));
}

size_t APFloat::hash() const { return bits_.hash() * 31 + static_cast<size_t>(semantics_); }

std::string APFloat::toString() const {
  if (isNaN()) return "nan";
  if (isInfinity()) return isNegative() ? "-inf" : "inf";
  int digits = 2 + static_cast<int>(getSemanticsPrecision(semantics_)) * 59 / 196;
  switch (semantics_) {
    case FloatSemantics::Double:
      return formatWith(convertToDouble(), std::chars_format::scientific, digits);
    case FloatSemantics::X87Extended:
    case FloatSemantics::Quad:
      return formatWith(convertToLongDouble(), std::chars_format::scientific, digits);
    default:
      // Single and every narrower format convert to float exactly.
      return formatWith(convertToFloat(), std::chars_format::scientific, digits);
  }
}

std::string APFloat::toShortestString() const {
  if (isNaN()) return bitwiseIsEqual(getNaN(semantics_)) ? "nan" : "";
  if (isInfinity()) return isNegative() ? "-inf" : "inf";
  // Shortest float and double text reads back exactly by construction.
  if (semantics_ == FloatSemantics::Single) return asFloatLiteral(formatShortest(convertToFloat()));
  if (semantics_ == FloatSemantics::Double)
    return asFloatLiteral(formatShortest(convertToDouble()));
  // Other formats have no shortest writer of their own: try ever more digits
  // of a type that holds the value exactly, until one reads back.
  auto search = [this](auto value) -> std::string {
    using T = decltype(value);
    for (int digits = 1; digits <= std::numeric_limits<T>::max_digits10; ++digits) {
      std::string text = formatWith(value, std::chars_format::general, digits);
      std::optional<APFloat> back = fromString(semantics_, text);
      if (back && back->bitwiseIsEqual(*this)) return asFloatLiteral(std::move(text));
    }
    return "";
  };
  if (semantics_ == FloatSemantics::X87Extended || semantics_ == FloatSemantics::Quad)
    return search(convertToLongDouble());
  return search(convertToFloat());
}

}  // namespace orvan
