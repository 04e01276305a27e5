// The grammar of attributes (docs/textual-form.md, Attributes): literals with their
// types, strings, arrays, symbol references, dense elements, type and unit
// attributes and the emitc opaque attribute.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "parser_impl.h"

namespace vexil::text {

namespace {
// A diagnostic shows at most this much of a literal.
std::string shortened(StringRef text) {
  constexpr size_t kMaxShown = 40;
  if (text.size() <= kMaxShown) return std::string(text);
  return std::string(text.substr(0, kMaxShown)) + "...";
}

bool isHexLiteral(StringRef text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return text.size() > 2 && text[0] == '0' && text[1] == 'x';
}

// Whether the literal has so many significant digits that it cannot fit in
// width bits; this keeps a huge literal from costing more than its length.
bool hasTooManyDigits(StringRef text, unsigned width) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  bool hex = isHexLiteral(text);
  if (hex) text.remove_prefix(2);
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  uint64_t maxDigits = hex ? (uint64_t(width) + 3) / 4 : uint64_t(width) * 30103 / 100000 + 2;
  return text.size() > maxDigits;
}

// A decimal literal of at most 18 digits for a width of at most 64 bits, the
// common case, read without APInt's arithmetic of any width. Returns false
// when the literal is not of that kind; else value is what
// APInt::parseInteger gives (nothing when it does not fit the range).
bool parseSmallDecimal(StringRef text, unsigned width, orvan::IntRange range,
                       std::optional<APInt> &value) {
  bool negative = !text.empty() && text[0] == '-';
  StringRef digits = negative ? text.substr(1) : text;
  if (width == 0 || width > 64 || digits.empty() || digits.size() > 18) return false;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  value.reset();
  if (negative && magnitude != 0) {
    // Magnitudes up to 2^(w-1) are negatable in w bits.
    if (range == orvan::IntRange::Unsigned || magnitude > uint64_t(1) << (width - 1)) return true;
    value = APInt(width, uint64_t(0) - magnitude);
    return true;
  }
  unsigned limit = range == orvan::IntRange::Signed ? width - 1 : width;
  if (limit < 64 && magnitude >> limit != 0) return true;
  value = APInt(width, magnitude);
  return true;
}

unsigned bitWidthOf(Type type) {
  if (auto t = dyn_cast<IntegerType>(type)) return t.getWidth();
  return 64;  // index
}

// Dense lists of millions of elements are read without a token or a string
// per element: a byte scanner finds the list's end and counts its elements,
// so that the type after it is known, and a second scan converts each
// element straight into packed storage. The scanner takes exactly the
// tokens the lexer would make in a list, and only lists that
// parseDenseElements accepts; anything else (a byte it does not expect,
// a blank between '-' and 'inf', nesting near the limit) is left to the
// token-by-token reading, which reports the error.
struct DenseScalar {
  Token::Kind kind;  // Integer, Float, BareIdentifier or Minus (-inf, -nan)
  StringRef text;
  // For a decimal number of at most 19 digits and a short exponent, its
  // magnitude is exactly digits * 10^exp10, read while it was scanned.
  bool decimal = false;
  uint64_t digits = 0;
  int32_t exp10 = 0;
};

// Where a scan stopped: after the list's ']', on the line it ends.
struct DenseScanEnd {
  const char *pos = nullptr;
  const char *lineStart = nullptr;
  uint32_t line = 0;
  uint64_t count = 0;
};

bool isDenseDigit(char c) { return c >= '0' && c <= '9'; }
bool isDenseHexDigit(char c) {
  return isDenseDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isDenseIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDenseIdentChar(char c) {
  return isDenseIdentStart(c) || isDenseDigit(c) || c == '$' || c == '.';
}

// The number that the eight decimal digits in x stand for, the first digit
// in the lowest byte.
uint64_t eightDigits(uint64_t x) {
  x -= 0x3030303030303030ull;
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
  return (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
}

constexpr uint64_t kPowersOfTen[9] = {1,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};

// Reads the decimal digits at p: the first byte after them is returned,
// their count added to `count` and their value appended to `value`
// (value * 10^n + digits, modulo 2^64: exact while count stays below 20).
// Eight bytes at a time where they are there: a byte is a digit when its
// high nibble is 3 and its low nibble plus 6 does not carry into the high
// one, and the digits before the first other byte are converted together.
__attribute__((always_inline)) inline const char *readDigits(const char *p, const char *end,
                                                             uint64_t &value, unsigned &count) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      uint64_t x;
      std::memcpy(&x, p, 8);
      uint64_t notDigit =
          ((x & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
          (((x & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull);
      unsigned n = notDigit ? unsigned(std::countr_zero(notDigit)) / 8 : 8;
      if (n != 0) {
        // Fewer than eight: the n digits moved to the top, below them
        // bytes that read as leading zeros.
        uint64_t digits =
            n == 8 ? eightDigits(x)
                   : eightDigits((x << (8 * (8 - n))) | (0x3030303030303030ull >> (8 * n)));
        value = value * kPowersOfTen[n] + digits;
        count += n;
        p += n;
      }
      if (n != 8) return p;
    }
  }
  while (p != end && isDenseDigit(*p)) {
    value = value * 10 + unsigned(*p - '0');
    ++count;
    ++p;
  }
  return p;
}

// Scans the number token at p (a digit, or '-' and a digit) as
// Lexer::lexNumber makes it: sets the scalar's kind (Integer or Float) and
// its decimal reading, and returns the token's end.
const char *scanNumber(const char *p, const char *end, DenseScalar &s) {
  if (*p == '-') ++p;
  s.kind = Token::Integer;
  s.decimal = false;
  if (p[0] == '0' && end - p > 2 && p[1] == 'x' && isDenseHexDigit(p[2])) {
    p += 2;
    while (p != end && isDenseHexDigit(*p)) ++p;
    return p;
  }
  uint64_t digits = 0;
  unsigned count = 0;
  p = readDigits(p, end, digits, count);
  int64_t exp10 = 0;
  if (end - p > 1 && *p == '.' && isDenseDigit(p[1])) {
    s.kind = Token::Float;
    unsigned integral = count;
    p = readDigits(p + 1, end, digits, count);
    exp10 = -int64_t(count - integral);
  }
  bool shortExponent = true;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    bool negative = q != end && *q == '-';
    if (q != end && (*q == '+' || *q == '-')) ++q;
    if (q != end && isDenseDigit(*q)) {
      s.kind = Token::Float;
      uint64_t exponent = 0;
      unsigned exponentDigits = 0;
      p = readDigits(q, end, exponent, exponentDigits);
      shortExponent = exponentDigits <= 9;
      exp10 += negative ? -int64_t(exponent) : int64_t(exponent);
    }
  }
  if (count <= 19 && shortExponent) {
    s.decimal = true;
    s.digits = digits;
    s.exp10 = static_cast<int32_t>(exp10);
  }
  return p;
}

// Scans the list whose '[' ends just before p, on the line that starts at
// lineStart, calling onScalar(scalar, line, lineStart) for each element;
// onScalar returns false to stop. depthRoom is how many levels of lists,
// the outermost one included, the nesting limit leaves. False when the
// scanner does not take the list or onScalar stopped; else `out` tells
// where the list ends.
template <typename OnScalar>
bool scanDenseList(const char *p, const char *end, const char *lineStart, uint32_t line,
                   unsigned depthRoom, OnScalar &&onScalar, DenseScanEnd &out) {
  if (depthRoom == 0) return false;
  unsigned depth = 1;
  uint64_t count = 0;
  bool needElement = true, mayClose = true;
  while (true) {
    // Blanks, line ends and comments, as the lexer skips them.
    while (p != end) {
      char c = *p;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++p;
      } else if (c == '\n') {
        ++p;
        ++line;
        lineStart = p;
      } else if (c == '/' && end - p > 1 && p[1] == '/') {
        while (p != end && *p != '\n') ++p;
      } else {
        break;
      }
    }
    if (p == end) return false;
    char c = *p;
    if (!needElement) {
      if (c == ',') {
        ++p;
        needElement = true;
        mayClose = false;
        continue;
      }
      if (c != ']') return false;
      ++p;
      if (--depth == 0) break;
      continue;
    }
    if (c == ']' && mayClose) {
      ++p;
      if (--depth == 0) break;
      needElement = false;
      continue;
    }
    if (c == '[') {
      if (++depth > depthRoom) return false;
      ++p;
      mayClose = true;
      continue;
    }
    DenseScalar scalar;
    const char *start = p;
    if (isDenseDigit(c) || (c == '-' && end - p > 1 && isDenseDigit(p[1]))) {
      p = scanNumber(p, end, scalar);
    } else {
      // inf, nan, true, false; -inf and -nan with the '-' just before.
      const char *word = c == '-' ? p + 1 : p;
      if (word == end || !isDenseIdentStart(*word)) return false;
      const char *wordEnd = word + 1;
      while (wordEnd != end && isDenseIdentChar(*wordEnd)) ++wordEnd;
      StringRef w(word, static_cast<size_t>(wordEnd - word));
      bool special = w == "inf" || w == "nan";
      if (!special && (c == '-' || (w != "true" && w != "false"))) return false;
      scalar.kind = c == '-' ? Token::Minus : Token::BareIdentifier;
      p = wordEnd;
    }
    scalar.text = StringRef(start, static_cast<size_t>(p - start));
    ++count;
    if (!onScalar(scalar, line, lineStart)) return false;
    needElement = false;
  }
  out.pos = p;
  out.lineStart = lineStart;
  out.line = line;
  out.count = count;
  return true;
}

constexpr double kDoublePowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#if defined(__x86_64__)
// Exact: 10^27 = 2^27 * 5^27 and 5^27 < 2^64.
constexpr long double kLongDoublePowersOfTen[28] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
#endif

uint64_t widthMask(unsigned width) {
  return width == 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

// The value parseIntegerFor gives for an element of 1 to 64 bits, where it
// is the common case: false for anything else, which parseIntegerFor then
// reads (and reports, when it does not fit).
bool readIntegerBits(const DenseScalar &s, unsigned width, orvan::IntRange range, uint64_t &bits) {
  if (s.kind == Token::BareIdentifier) {
    if (s.text != "true" && s.text != "false") return false;
    bits = s.text == "true" ? 1 : 0;
    return true;
  }
  if (s.kind != Token::Integer) return false;
  StringRef t = s.text;
  bool negative = t[0] == '-';
  if (negative) t.remove_prefix(1);
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
    base = 16;
    t.remove_prefix(2);
  }
  uint64_t magnitude = s.digits;
  if (!s.decimal) {
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  }
  uint64_t mask = widthMask(width);
  if (negative && magnitude != 0) {
    if (range == orvan::IntRange::Unsigned || magnitude > (uint64_t(1) << (width - 1)))
      return false;
    bits = (0 - magnitude) & mask;
    return true;
  }
  if (magnitude > (range == orvan::IntRange::Signed ? mask >> 1 : mask)) return false;
  bits = magnitude;
  return true;
}

// The bits of the f32 (width 32) or f64 nearest to digits * 10^exp10, as
// std::from_chars rounds (to nearest, ties to even), where one correctly
// rounded operation on exact operands gives them; false where it does not
// (the caller then asks std::from_chars).
//
// digits * 10^exp10 is one correctly rounded operation where both operands
// are exact in the format the operation is done in (a double: digits below
// 2^53 and |exp10| <= 22, since 5^22 < 2^53; an x87 long double: digits
// below 2^64 and |exp10| <= 27). The result r is then the value v rounded
// to nearest in that format. Rounding r again to the narrower target gives
// v rounded to the target unless a midpoint m between two neighbours of
// the target lies between v and r, ends included: m is exact in the wider
// format, so m strictly between would be nearer to v than r is; thus
// m == r, which is seen in r's bits and declined.
bool readDecimalFloatBits(uint64_t digits, int32_t exp10, unsigned width, uint64_t &bits) {
  if (digits == 0) {
    bits = 0;
    return true;
  }
  if constexpr (std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0) {
    if (digits < (uint64_t(1) << 53) && exp10 >= -22 && exp10 <= 22) {
      double d = static_cast<double>(digits);
      d = exp10 < 0 ? d / kDoublePowersOfTen[-exp10] : d * kDoublePowersOfTen[exp10];
      uint64_t b = std::bit_cast<uint64_t>(d);
      if (width == 64) {
        bits = b;
        return true;
      }
      // 10^-22 <= d < 2^53 * 10^22 is a normal float: the 29 bits a float
      // drops of a double are all that tell a midpoint.
      if ((b & ((uint64_t(1) << 29) - 1)) == (uint64_t(1) << 28)) return false;
      bits = std::bit_cast<uint32_t>(static_cast<float>(d));
      return true;
    }
  }
#if defined(__x86_64__)
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    if (exp10 >= -27 && exp10 <= 27) {
      long double power = kLongDoublePowersOfTen[exp10 < 0 ? -exp10 : exp10];
      long double r = static_cast<long double>(digits);
      r = exp10 < 0 ? r / power : r * power;
      uint64_t significand;  // the explicit 64 bits, lowest first
      std::memcpy(&significand, &r, 8);
      unsigned dropped = width == 64 ? 11 : 40;
      if ((significand & ((uint64_t(1) << dropped) - 1)) == (uint64_t(1) << (dropped - 1)))
        return false;
      if (width == 64) {
        bits = std::bit_cast<uint64_t>(static_cast<double>(r));
        return true;
      }
      float f = static_cast<float>(r);
      if (!std::isfinite(f)) return false;
      bits = std::bit_cast<uint32_t>(f);
      return true;
    }
  }
#endif
  return false;
}

// The bits parseFloatFor gives for an f32 (width 32) or f64 element, where
// they are the common case; false otherwise, as for integers.
bool readFloatBits(const DenseScalar &s, unsigned width, uint64_t &bits) {
  StringRef t = s.text;
  uint64_t sign = uint64_t(1) << (width - 1);
  bool negative = t[0] == '-';
  if (s.kind == Token::BareIdentifier || s.kind == Token::Minus) {
    if (negative) t.remove_prefix(1);
    unsigned fractionBits = width == 32 ? 23 : 52;
    uint64_t infinity = (widthMask(width) >> 1) & ~((uint64_t(1) << fractionBits) - 1);
    if (t == "inf")
      bits = infinity;
    else if (t == "nan")
      bits = infinity | (uint64_t(1) << (fractionBits - 1));
    else
      return false;
    if (negative) bits |= sign;
    return true;
  }
  if (s.kind == Token::Integer && isHexLiteral(t)) {
    if (negative) return false;
    uint64_t pattern = 0;
    auto [ptr, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), pattern, 16);
    if (ec != std::errc() || ptr != t.data() + t.size() || pattern > widthMask(width)) return false;
    bits = pattern;
    return true;
  }
  if (s.decimal && readDecimalFloatBits(s.digits, s.exp10, width, bits)) {
    if (negative) bits |= sign;
    return true;
  }
  if (negative) t.remove_prefix(1);
  const char *end = t.data() + t.size();
  if (width == 32) {
    float value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    bits = std::bit_cast<uint32_t>(value);
  } else {
    double value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    bits = std::bit_cast<uint64_t>(value);
  }
  if (negative) bits |= sign;
  return true;
}

// How the elements of one element type are read in the fast cases.
struct ElementFormat {
  Type elementType;
  unsigned width = 0;
  size_t bytes = 0;
  orvan::IntRange range = orvan::IntRange::Either;
  bool fastInt = false, fastFloat = false;

  explicit ElementFormat(Type element) : elementType(element) {
    auto floatType = dyn_cast<FloatType>(element);
    width = floatType ? floatType.getWidth() : bitWidthOf(element);
    bytes = DenseElementsAttr::getStorageBytes(width);
    auto intType = dyn_cast<IntegerType>(element);
    range = !intType || intType.isSignless() ? orvan::IntRange::Either
            : intType.isSigned()             ? orvan::IntRange::Signed
                                             : orvan::IntRange::Unsigned;
    fastInt = !floatType && width >= 1 && width <= 64;
    fastFloat = floatType && (floatType.getSemantics() == orvan::FloatSemantics::Single ||
                              floatType.getSemantics() == orvan::FloatSemantics::Double);
  }
  // The element's bits, where the fast readers take it.
  bool read(const DenseScalar &s, uint64_t &bits) const {
    return (fastInt && readIntegerBits(s, width, range, bits)) ||
           (fastFloat && readFloatBits(s, width, bits));
  }
};

// The layout of nearly every big table, read in one tight loop: a flat list
// of exactly `count` numbers, each with an optional '-', separated by ','
// and blanks, which `read(p, bits)` converts to bits stored Bytes to an
// element, returning the number's end (null where it does not take it).
// False at anything else (a nested list, a comment, a word, a number the
// fast readers do not take, another count), which scanDenseList then reads
// from the start; p is just after the list's '['.
template <size_t Bytes, typename Read>
bool readFlatList(const char *p, const char *end, const char *lineStart, uint32_t line,
                  uint64_t count, uint8_t *out, Read &&read, DenseScanEnd &where) {
  auto skipBlanks = [&] {
    while (p != end) {
      char c = *p;
      if (c > ' ') break;  // nearly always: a number, ',' or ']'
      if (c == ' ' || c == '\t' || c == '\r') {
        ++p;
      } else if (c == '\n') {
        ++p;
        ++line;
        lineStart = p;
      } else {
        break;
      }
    }
  };
  if (count == 0) return false;
  for (uint64_t i = 0; i < count; ++i) {
    skipBlanks();
    if (p == end || !(isDenseDigit(*p) || (*p == '-' && end - p > 1 && isDenseDigit(p[1]))))
      return false;
    uint64_t bits = 0;
    p = read(p, bits);
    if (!p) return false;
    DenseElementsAttr::storeElementBits(out, Bytes, bits);
    out += Bytes;
    skipBlanks();
    if (p == end || *p != (i + 1 == count ? ']' : ',')) return false;
    ++p;
  }
  where.pos = p;
  where.lineStart = lineStart;
  where.line = line;
  where.count = count;
  return true;
}

// The elements of a list converted as they are scanned, for the element
// type and count the type read ahead gave; `matches` tells whether they
// stand for the list as the type read in turn has it.
struct GuessedDense {
  ElementFormat format;
  uint64_t expected;
  std::vector<uint8_t> data;
  uint64_t seen = 0;
  bool failed = false;

  GuessedDense(Type element, uint64_t count)
      : format(element), expected(count), data(static_cast<size_t>(count) * format.bytes) {}
  // Reads the list whose '[' ends just before p by readFlatList, where it
  // takes the list.
  bool takeFlat(const char *p, const char *end, const char *lineStart, uint32_t line,
                DenseScanEnd &where) {
    uint8_t *out = data.data();
    unsigned width = format.width;
    orvan::IntRange range = format.range;
    // A decimal integer of at most 19 digits in the element's range; a
    // hex one, a float or one too long leaves the byte after its digits
    // something else than a blank, ',' or ']', and readFlatList stops there.
    uint64_t mask = widthMask(width);
    uint64_t positiveLimit = range == orvan::IntRange::Signed ? mask >> 1 : mask;
    uint64_t negativeLimit = range == orvan::IntRange::Unsigned ? 0 : uint64_t(1) << (width - 1);
    auto readInt = [&](const char *q, uint64_t &bits) -> const char * {
      bool negative = *q == '-';
      q += negative;
      uint64_t magnitude = 0;
      unsigned count = 0;
      q = readDigits(q, end, magnitude, count);
      if (count > 19 || magnitude > (negative ? negativeLimit : positiveLimit)) return nullptr;
      bits = negative ? (0 - magnitude) & mask : magnitude;
      return q;
    };
    auto readFloat = [&](const char *q, uint64_t &bits) -> const char * {
      DenseScalar scalar;
      const char *start = q;
      q = scanNumber(q, end, scalar);
      scalar.text = StringRef(start, static_cast<size_t>(q - start));
      return readFloatBits(scalar, width, bits) ? q : nullptr;
    };
    bool read = false;
    if (format.fastFloat && width == 32)
      read = readFlatList<4>(p, end, lineStart, line, expected, out, readFloat, where);
    else if (format.fastFloat)
      read = readFlatList<8>(p, end, lineStart, line, expected, out, readFloat, where);
    else if (format.bytes == 1)
      read = readFlatList<1>(p, end, lineStart, line, expected, out, readInt, where);
    else if (format.bytes == 2)
      read = readFlatList<2>(p, end, lineStart, line, expected, out, readInt, where);
    else if (format.bytes == 4)
      read = readFlatList<4>(p, end, lineStart, line, expected, out, readInt, where);
    else if (format.bytes == 8)
      read = readFlatList<8>(p, end, lineStart, line, expected, out, readInt, where);
    if (read) seen = expected;
    return read;
  }
  void take(const DenseScalar &s) {
    uint64_t bits = 0;
    if (!failed && seen < expected && format.read(s, bits))
      DenseElementsAttr::storeElementBits(data.data() + seen * format.bytes, format.bytes, bits);
    else
      failed = true;
    ++seen;
  }
  bool matches(Type element, uint64_t count) const {
    return !failed && element == format.elementType && count == expected && seen == expected;
  }
};

// The guess of a type read ahead: a static tensor or vector of integers,
// index or f32 / f64 (the types the fast readers take), of no more elements
// than `room` bytes of list can hold.
std::optional<GuessedDense> guessedDense(Type type, size_t room) {
  ArrayRef<int64_t> shape;
  Type element;
  if (auto t = dyn_cast<RankedTensorType>(type)) {
    shape = t.getShape();
    element = t.getElementType();
  } else if (auto v = dyn_cast<VectorType>(type)) {
    shape = v.getShape();
    element = v.getElementType();
  }
  if (!element) return std::nullopt;
  ElementFormat format(element);
  if (!format.fastInt && !format.fastFloat) return std::nullopt;
  uint64_t count = 1;
  for (int64_t d : shape) {
    if (d < 0 || (d != 0 && count > room / uint64_t(d))) return std::nullopt;
    count *= uint64_t(d);
  }
  // Each element takes at least a byte and a separator.
  if (count > room / 2 + 1) return std::nullopt;
  return GuessedDense(element, count);
}
}  // namespace

// attribute ::= literal (':' type)? | 'true' | 'false' | string | '[' ... ']'
//             | symbol-ref | 'dense' '<' ... '>' ':' type | 'unit'
//             | '#emitc.opaque' '<' string '>' | type
Attribute Parser::parseAttribute() {
  NestingGuard guard(*this, cur_);
  if (guard.failed()) return Attribute();
  switch (cur_.kind) {
    case Token::Integer:
    case Token::Float:
    case Token::Minus:
      return parseNumberAttr();
    case Token::String: {
      Attribute a = StringAttr::get(ctx_, Lexer::decodeString(cur_.spelling));
      consume();
      return a;
    }
    case Token::LSquare:
      return parseArrayAttr();
    case Token::AtId:
      return parseSymbolRefAttr();
    case Token::Hash:
      return parseOpaqueAttr();
    case Token::BareIdentifier: {
      StringRef kw = cur_.spelling;
      if (kw == "true" || kw == "false") {
        consume();
        return IntegerAttr::get(IntegerType::get(ctx_, 1), kw == "true" ? 1 : 0);
      }
      if (kw == "unit") {
        consume();
        return UnitAttr::get(ctx_);
      }
      if (kw == "nan" || kw == "inf") return parseNumberAttr();
      if (kw == "dense") return parseDenseAttr();
      break;
    }
    case Token::Exclaim:
    case Token::LParen:
      break;
    default:
      emitExpected("attribute");
      return Attribute();
  }
  Type type = parseType();
  return type ? TypeAttr::get(type) : Attribute();
}

// scalar ::= integer | float | '-'? ('inf' | 'nan') | 'true' | 'false'
LogicalResult Parser::parseScalar(Scalar &out, StringRef what) {
  out.tok = cur_;
  if (cur_.is(Token::Integer) || cur_.is(Token::Float)) {
    out.text = std::string(cur_.spelling);
    consume();
    return success();
  }
  if (cur_.is(Token::Minus)) {
    consume();
    if (!cur_.isKeyword("inf") && !cur_.isKeyword("nan"))
      return emitExpected("'inf' or 'nan' after '-'");
    out.text = cur_.isKeyword("inf") ? "-inf" : "-nan";
    consume();
    return success();
  }
  if (cur_.isKeyword("inf") || cur_.isKeyword("nan") || cur_.isKeyword("true") ||
      cur_.isKeyword("false")) {
    out.text = std::string(cur_.spelling);
    consume();
    return success();
  }
  return emitExpected(what);
}

// A literal's value in an integer or index type (signless and index take
// either range). Reports its own errors.
std::optional<APInt> Parser::parseIntegerFor(const Scalar &s, Type type) {
  unsigned width = bitWidthOf(type);
  if (s.text == "true" || s.text == "false") return APInt(width, s.text == "true" ? 1 : 0);
  if (!s.tok.is(Token::Integer)) {
    emitError(s.tok) << "expected integer literal for " << type << ", found '" << shortened(s.text)
                     << "'";
    return std::nullopt;
  }
  auto intType = dyn_cast<IntegerType>(type);
  orvan::IntRange range = !intType || intType.isSignless() ? orvan::IntRange::Either
                          : intType.isSigned()             ? orvan::IntRange::Signed
                                                           : orvan::IntRange::Unsigned;
  std::optional<APInt> value;
  if (!hasTooManyDigits(s.text, width) && !parseSmallDecimal(s.text, width, range, value))
    value = APInt::parseInteger(s.text, width, range);
  if (!value) emitError(s.tok) << "integer " << shortened(s.text) << " does not fit in " << type;
  return value;
}

Attribute Parser::readPlainIntegerAttr(StringRef spelling, Type type) {
  if (!isa<IntegerType>(type) && !isa<IndexType>(type)) return Attribute();
  unsigned width = bitWidthOf(type);
  auto intType = dyn_cast<IntegerType>(type);
  orvan::IntRange range = !intType || intType.isSignless() ? orvan::IntRange::Either
                          : intType.isSigned()             ? orvan::IntRange::Signed
                                                           : orvan::IntRange::Unsigned;
  std::optional<APInt> value;
  if (hasTooManyDigits(spelling, width) || !parseSmallDecimal(spelling, width, range, value) ||
      !value)
    return Attribute();
  return IntegerAttr::get(type, *value);
}

Attribute Parser::buildIntegerAttr(const Scalar &s, Type type) {
  std::optional<APInt> value = parseIntegerFor(s, type);
  if (!value) return Attribute();
  return IntegerAttr::get(type, *value);
}

// A literal's value in a float type: a decimal, nan / inf, or a hex bit
// pattern. Reports its own errors.
std::optional<APFloat> Parser::parseFloatFor(const Scalar &s, FloatType type) {
  if (s.text == "true" || s.text == "false") {
    emitError(s.tok) << "expected float literal for " << Type(type) << ", found '" << s.text << "'";
    return std::nullopt;
  }
  orvan::FloatSemantics sem = type.getSemantics();
  if (s.tok.is(Token::Integer) && isHexLiteral(s.text)) {
    unsigned width = orvan::getSemanticsWidth(sem);
    std::optional<APInt> bits;
    if (s.text[0] != '-' && !hasTooManyDigits(s.text, width))
      bits = APInt::parseInteger(s.text, width, orvan::IntRange::Unsigned);
    if (!bits) {
      emitError(s.tok) << "bit pattern " << shortened(s.text) << " does not fit in " << Type(type);
      return std::nullopt;
    }
    return APFloat::fromBits(sem, *bits);
  }
  std::optional<APFloat> value = APFloat::fromString(sem, s.text);
  if (!value) {
    emitError(s.tok) << "invalid float literal '" << shortened(s.text) << "'";
    return value;
  }
  // A finite literal too large for the type is an error, as an integer
  // that does not fit is, rather than a silent infinity.
  StringRef digits = s.text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits = digits.substr(1);
  if (value->isInfinity() && digits != "inf") {
    emitError(s.tok) << "float " << shortened(s.text) << " does not fit in " << Type(type);
    return std::nullopt;
  }
  return value;
}

Attribute Parser::buildFloatAttr(const Scalar &s, Type type) {
  std::optional<APFloat> value = parseFloatFor(s, cast<FloatType>(type));
  if (!value) return Attribute();
  return FloatAttr::get(type, *value);
}

// number-attr ::= scalar (':' type)?   -- i64 for integers, f64 for floats
Attribute Parser::parseNumberAttr() {
  Scalar s;
  if (failed(parseScalar(s, "number"))) return Attribute();
  Type type;
  Token typeTok = cur_;
  if (consumeIf(Token::Colon)) {
    typeTok = cur_;
    type = parseType();
    if (!type) return Attribute();
  } else if (s.tok.is(Token::Integer)) {
    type = IntegerType::get(ctx_, 64);
  } else {
    type = FloatType::get(ctx_, orvan::FloatSemantics::Double);
  }
  if (isa<IntegerType>(type) || isa<IndexType>(type)) return buildIntegerAttr(s, type);
  if (isa<FloatType>(type)) return buildFloatAttr(s, type);
  emitError(typeTok) << "expected integer, index or float type for literal, found " << type;
  return Attribute();
}

// array-attr ::= '[' (attribute (',' attribute)*)? ']'
Attribute Parser::parseArrayAttr() {
  consume();  // '['
  std::vector<Attribute> elements;
  if (!consumeIf(Token::RSquare)) {
    while (true) {
      Attribute a = parseAttribute();
      if (!a) return Attribute();
      elements.push_back(a);
      if (consumeIf(Token::Comma)) continue;
      if (failed(expect(Token::RSquare, "']' to end array"))) return Attribute();
      break;
    }
  }
  return ArrayAttr::get(ctx_, elements);
}

std::string Parser::getSymbolName(const Token &tok) {
  StringRef body = tok.spelling.substr(1);
  if (!body.empty() && body[0] == '"') return Lexer::decodeString(body);
  return std::string(body);
}

// symbol-ref ::= @name ('::' @name)*
Attribute Parser::parseSymbolRefAttr() {
  std::string root = getSymbolName(cur_);
  consume();
  std::vector<std::string> nested;
  while (consumeIf(Token::ColonColon)) {
    if (!cur_.is(Token::AtId)) {
      emitExpected("symbol name after '::'");
      return Attribute();
    }
    nested.push_back(getSymbolName(cur_));
    consume();
  }
  std::vector<StringRef> refs(nested.begin(), nested.end());
  return SymbolRefAttr::get(ctx_, root, refs);
}

// opaque-attr ::= '#' 'emitc.opaque' '<' string '>'
Attribute Parser::parseOpaqueAttr() {
  consume();  // '#'
  if (!cur_.is(Token::BareIdentifier)) {
    emitExpected("attribute name after '#'");
    return Attribute();
  }
  if (cur_.spelling != "emitc.opaque") {
    {
      InFlightDiagnostic d = emitError(cur_);
      d << "unknown attribute '#" << cur_.spelling << "'";
    }
    noteClosest(cur_, cur_.spelling, {"emitc.opaque"}, "#");
    return Attribute();
  }
  consume();
  if (failed(expect(Token::Less, "'<' after '#emitc.opaque'"))) return Attribute();
  if (!cur_.is(Token::String)) {
    emitExpected("string in '#emitc.opaque'");
    return Attribute();
  }
  std::string text = Lexer::decodeString(cur_.spelling);
  consume();
  if (failed(expect(Token::Greater, "'>' to end '#emitc.opaque'"))) return Attribute();
  return emitc::OpaqueAttr::get(ctx_, text);
}

// dense-list ::= '[' ((dense-list | scalar) (',' (dense-list | scalar))*)? ']'
LogicalResult Parser::parseDenseElements(std::vector<Scalar> &out) {
  NestingGuard guard(*this, cur_);
  if (guard.failed()) return failure();
  consume();  // '['
  if (consumeIf(Token::RSquare)) return success();
  while (true) {
    if (cur_.is(Token::LSquare)) {
      if (failed(parseDenseElements(out))) return failure();
    } else {
      out.emplace_back();
      if (failed(parseScalar(out.back(), "dense element"))) return failure();
    }
    if (consumeIf(Token::Comma)) continue;
    return expect(Token::RSquare, "']' to end dense elements");
  }
}

// dense-attr ::= 'dense' '<' (scalar | dense-list) '>' ':' type
// A lone scalar is a splat; a list must hold one element per element of the
// shape, nested or flat. Where the short form implies the type (the
// initial value of an array global), `: type` may be left out.
Attribute Parser::parseDenseAttr(Type implied) {
  Token denseTok = cur_;
  consume();
  if (failed(expect(Token::Less, "'<' after 'dense'"))) return Attribute();
  std::vector<Scalar> elements;
  bool splat = !cur_.is(Token::LSquare);
  // A list the scanner takes goes straight into packed storage, in the
  // scan that finds its end or in a second one once the type is known; its
  // elements are not kept as scalars.
  bool packed = false;
  std::optional<GuessedDense> guess;
  Lexer::State listStart = lexer_.getState();
  uint64_t numScanned = 0;
  if (splat) {
    elements.emplace_back();
    if (failed(parseScalar(elements.back(), "dense element"))) return Attribute();
  } else {
    DenseScanEnd listEnd;
    unsigned depthRoom = kMaxNestingDepth > depth_ + 1 ? kMaxNestingDepth - depth_ - 1 : 0;
    // The type read ahead lets the one scan that finds the list's end also
    // convert its elements; what it guessed is checked against the type
    // read in turn below, and the list read again where they differ.
    Type guessed = peekDenseType(cur_, listStart);
    if (!guessed) guessed = implied;
    auto shaped =
        guessed ? guessedDense(guessed, static_cast<size_t>(lexer_.getBufferEnd() - listStart.pos))
                : std::optional<GuessedDense>();
    if (shaped) {
      auto convert = [&](const DenseScalar &s, uint32_t, const char *) {
        shaped->take(s);
        return true;
      };
      packed = (depthRoom != 0 && shaped->takeFlat(listStart.pos, lexer_.getBufferEnd(),
                                                   listStart.lineStart, listStart.line, listEnd)) ||
               scanDenseList(listStart.pos, lexer_.getBufferEnd(), listStart.lineStart,
                             listStart.line, depthRoom, convert, listEnd);
    } else {
      auto count = [](const DenseScalar &, uint32_t, const char *) { return true; };
      packed = scanDenseList(listStart.pos, lexer_.getBufferEnd(), listStart.lineStart,
                             listStart.line, depthRoom, count, listEnd);
    }
    if (packed && shaped) guess = std::move(shaped);
    shaped.reset();
    if (packed) {
      numScanned = listEnd.count;
      // Past the list, as if its tokens had been consumed.
      lexer_.setState({listEnd.pos, listEnd.lineStart, listEnd.line});
      consume();
    } else if (failed(parseDenseElements(elements))) {
      return Attribute();
    }
  }
  if (failed(expect(Token::Greater, "'>' to end dense elements"))) return Attribute();
  Token typeTok = cur_;
  Type type = implied;
  if (!implied || cur_.is(Token::Colon)) {
    if (failed(expect(Token::Colon, "':' and a type after dense elements"))) return Attribute();
    typeTok = cur_;
    type = parseType();
    if (!type) return Attribute();
  }

  ArrayRef<int64_t> shape;
  Type elementType;
  if (auto t = dyn_cast<RankedTensorType>(type)) {
    shape = t.getShape();
    elementType = t.getElementType();
  } else if (auto v = dyn_cast<VectorType>(type)) {
    shape = v.getShape();
    elementType = v.getElementType();
  }
  bool isStatic = static_cast<bool>(elementType);
  for (int64_t d : shape) isStatic &= d != kDynamic;
  if (!isStatic) {
    emitError(typeTok)
        << "expected a tensor or vector type of static shape for dense elements, found " << type;
    return Attribute();
  }
  bool isInt = isa<IntegerType>(elementType) || isa<IndexType>(elementType);
  if (!isInt && !isa<FloatType>(elementType)) {
    emitError(typeTok) << "dense elements of type " << elementType << " are not supported";
    return Attribute();
  }
  uint64_t count = 1;
  for (int64_t d : shape) {
    if (d != 0 && count > uint64_t(INT64_MAX) / uint64_t(d)) {
      emitError(typeTok) << type << " has too many elements";
      return Attribute();
    }
    count *= uint64_t(d);
  }
  uint64_t found = packed ? numScanned : static_cast<uint64_t>(elements.size());
  if (!splat && found != count) {
    emitError(denseTok) << "expected " << count << " dense elements for " << type << ", found "
                        << found;
    return Attribute();
  }
  if (packed && guess && guess->matches(elementType, count))
    return isInt ? Attribute(DenseIntElementsAttr::getFromRawData(type, std::move(guess->data)))
                 : Attribute(DenseFPElementsAttr::getFromRawData(type, std::move(guess->data)));
  if (packed) {
    guess.reset();
    return buildPackedDense(listStart, type, elementType, count);
  }

  if (isInt) {
    std::vector<APInt> values;
    values.reserve(elements.size());
    for (const Scalar &s : elements) {
      std::optional<APInt> v = parseIntegerFor(s, elementType);
      if (!v) return Attribute();
      values.push_back(std::move(*v));
    }
    return DenseIntElementsAttr::get(type, std::move(values));
  }
  std::vector<APFloat> values;
  values.reserve(elements.size());
  for (const Scalar &s : elements) {
    std::optional<APFloat> v = parseFloatFor(s, cast<FloatType>(elementType));
    if (!v) return Attribute();
    values.push_back(*v);
  }
  return DenseFPElementsAttr::get(type, std::move(values));
}

Type Parser::peekDenseType(Token listOpen, Lexer::State listStart) {
  // A list holds no '>' but in a comment: the first one ends it, or the
  // guess is wrong and found out.
  const char *end = lexer_.getBufferEnd();
  const void *close = std::memchr(listStart.pos, '>', static_cast<size_t>(end - listStart.pos));
  if (!close) return Type();
  bool savedReported = errorReported_, savedDropped = lastErrorDropped_;
  uint32_t savedLine = errorLine_;
  unsigned savedBraces = braceDepth_;
  // Errors while an error is reported are dropped: none of this is shown.
  errorReported_ = true;
  lexer_.setState({static_cast<const char *>(close), listStart.lineStart, listStart.line});
  lexer_.lexInto(cur_);
  Type type;
  if (consumeIf(Token::Greater) && consumeIf(Token::Colon)) type = parseType();
  errorReported_ = savedReported;
  lastErrorDropped_ = savedDropped;
  errorLine_ = savedLine;
  braceDepth_ = savedBraces;
  lexer_.setState(listStart);
  cur_ = listOpen;
  return type;
}

Attribute Parser::buildPackedDense(Lexer::State start, Type type, Type elementType,
                                   uint64_t count) {
  auto floatType = dyn_cast<FloatType>(elementType);
  ElementFormat format(elementType);
  size_t bytes = format.bytes;
  std::vector<uint8_t> data(static_cast<size_t>(count) * bytes);
  uint8_t *out = data.data();
  auto convert = [&](const DenseScalar &s, uint32_t line, const char *lineStart) {
    uint64_t bits = 0;
    if (format.read(s, bits)) {
      DenseElementsAttr::storeElementBits(out, bytes, bits);
      out += bytes;
      return true;
    }
    // The parser's own reading, which reports a value that does not fit at
    // the element's token.
    Scalar scalar;
    scalar.tok.kind = s.kind;
    scalar.tok.spelling = s.text;
    scalar.tok.line = line;
    scalar.tok.column = static_cast<uint32_t>(s.text.data() - lineStart) + 1;
    scalar.text = std::string(s.text);
    if (floatType) {
      std::optional<APFloat> value = parseFloatFor(scalar, floatType);
      if (!value) return false;
      DenseElementsAttr::storeElementValue(out, bytes, value->bitcastToAPInt());
    } else {
      std::optional<APInt> value = parseIntegerFor(scalar, elementType);
      if (!value) return false;
      DenseElementsAttr::storeElementValue(out, bytes, *value);
    }
    out += bytes;
    return true;
  };
  DenseScanEnd end;
  if (!scanDenseList(start.pos, lexer_.getBufferEnd(), start.lineStart, start.line,
                     kMaxNestingDepth, convert, end))
    return Attribute();
  if (floatType) return DenseFPElementsAttr::getFromRawData(type, std::move(data));
  return DenseIntElementsAttr::getFromRawData(type, std::move(data));
}

}  // namespace vexil::text
