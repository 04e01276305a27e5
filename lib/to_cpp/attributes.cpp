// Constant attributes as C/C++ literals: scalars, brace lists of dense
// elements, verbatim C text, symbol names and types.
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#include "../orvan/decimal_digits.h"
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

bool isEmittableFloatType(Type type) {
  return isa<Float16Type, BFloat16Type, Float32Type, Float64Type>(type);
}

// Finite values keep every digit the format needs, so that the C compiler
// reads back the very same value; NaN and infinity have no literal and use
// the <math.h> macros, which carry no suffix.
void printFloat(raw_ostream &os, const APFloat &value) {
  if (value.isNaN()) {
    os << "NAN";
    return;
  }
  if (value.isInfinity()) {
    os << (value.isNegative() ? "-INFINITY" : "INFINITY");
    return;
  }
  os << value.toString();
  switch (value.getSemantics()) {
    case orvan::FloatSemantics::Half:
      os << "f16";
      break;
    case orvan::FloatSemantics::BFloat:
      os << "bf16";
      break;
    case orvan::FloatSemantics::Single:
      os << "f";
      break;
    default:
      break;
  }
}

// An unsigned value of 2^63 or more as a decimal literal fits no signed
// type, which compilers take as unsigned with a warning; the "u" suffix says
// so and changes nothing else, as the value is the same.
void printUnsigned(raw_ostream &os, const APInt &value) {
  value.printDecimal(os, /*isSigned=*/false);
  if (value.getBitWidth() >= 64 && value.getActiveBits() == 64) os << "u";
}

// No suffix or cast: the declaration or cast around the literal gives its C
// type (but for the "u" of printUnsigned).
void printInt(raw_ostream &os, const APInt &value, bool isUnsigned) {
  if (value.getBitWidth() == 1) {
    os << (value.isZero() ? "false" : "true");
    return;
  }
  if (isUnsigned) {
    printUnsigned(os, value);
    return;
  }
  // 9223372036854775808 fits no signed type: "-9223372036854775808" is the
  // negation of an unsigned literal, which compilers warn about (and C++
  // rejects in a brace list as narrowing).
  if (value.getBitWidth() == 64 && value == APInt::getSignedMinValue(64)) {
    os << "(-9223372036854775807 - 1)";
    return;
  }
  value.printDecimal(os, /*isSigned=*/true);
}

// Whether the C type that a brace list initialises holds its elements signed:
// the innermost element type of an array, a tensor or an lvalue of them.
// Nothing when the type does not tell (an opaque type, or no type at all).
std::optional<bool> isSignedElementType(Type type) {
  while (type) {
    if (auto lvalue = dyn_cast<LValueType>(type)) {
      type = lvalue.getValueType();
    } else if (auto array = dyn_cast<ArrayType>(type)) {
      type = array.getElementType();
    } else if (auto tensor = dyn_cast<TensorType>(type)) {
      type = tensor.getElementType();
    } else {
      break;
    }
  }
  if (!type) return std::nullopt;
  if (auto intType = dyn_cast<IntegerType>(type)) {
    if (intType.getWidth() == 1) return std::nullopt;
    return !intType.isUnsigned();
  }
  if (isa<SignedSizeTType, PtrDiffTType>(type)) return true;
  if (isa<IndexType, SizeTType>(type)) return false;
  return std::nullopt;
}

// An element of a brace list. C++ rejects a narrowing constant there, so
// the two texts that would narrow are written in forms that keep the value:
// an index of 2^63 or more as its unsigned value where it initialises a
// size_t, which cannot hold the negative number (a signed element type,
// ptrdiff_t or ssize_t, keeps the negative number instead), and the smallest
// 64-bit value as an expression (printInt).
void printBraceElement(raw_ostream &os, const APInt &value, bool isUnsigned, bool isIndex) {
  if (isIndex && value.isNegative()) {
    printUnsigned(os, value);
    return;
  }
  printInt(os, value, isUnsigned);
}

// A splat, or one stored element per element: an attribute made by a
// builder with another count has no value for some elements.
bool hasEveryElement(DenseElementsAttr dense) {
  return dense.isSplat() || dense.getNumStoredElements() == uint64_t(dense.getNumElements());
}

template <typename Fn>
void printBraceList(raw_ostream &os, int64_t count, Fn &&printElement) {
  os << "{";
  for (int64_t i = 0; i < count; ++i) {
    if (i) os << ", ";
    printElement(i);
  }
  os << "}";
}

// Dense elements are written from their packed bits, each as one piece
// with its separator: integers of 1 to 64 bits and f32 / f64 elements are
// spelled here with the text printInt, printBraceElement and printFloat
// give; the others go through APInt and APFloat.
constexpr size_t kPieceRoom = 48;

char *spellWord(char *p, StringRef word) {
  std::memcpy(p, word.data(), word.size());
  return p + word.size();
}

using orvan::kDigitPairs;

// The eight digits of v < 10^8 at d, from four pairs of 32-bit arithmetic.
void spellEightDigits(char *d, uint32_t v) {
  uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(d, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(d + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(d + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(d + 6, kDigitPairs + 2 * (low % 100), 2);
}

// d.ddd...e+XX: the Precision digits of n (10^(Precision-1) <= n <
// 10^Precision; 10 for f32, 18 for f64), the point after the first, and the
// exponent with a sign and at least two digits. The digits after the second
// go in blocks of eight.
template <int Precision>
char *writeScientific(char *p, bool negative, uint64_t n, int exponent) {
  static_assert(Precision == 10 || Precision == 18);
  constexpr int kBlocks = (Precision - 2) / 8;
  if (negative) *p++ = '-';
  for (int block = kBlocks; block-- > 0;) {
    spellEightDigits(p + 3 + 8 * block, static_cast<uint32_t>(n % 100000000));
    n /= 100000000;
  }
  // The first two digits.
  p[0] = kDigitPairs[2 * n];
  p[1] = '.';
  p[2] = kDigitPairs[2 * n + 1];
  p += 1 + Precision;
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
  *p++ = static_cast<char>('0' + magnitude / 10 % 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  return p;
}

using orvan::spellDecimal;

// The texts of the 256 values of an 8-bit element, signed and unsigned: four
// bytes are copied and the pointer moves by the text's size.
struct ByteSpellings {
  struct Text {
    char bytes[4] = {};
    unsigned char size = 0;
  };
  Text of[2][256];
  constexpr ByteSpellings() : of() {
    for (int isUnsigned = 0; isUnsigned < 2; ++isUnsigned)
      for (int bits = 0; bits < 256; ++bits) {
        int value = isUnsigned || bits < 128 ? bits : bits - 256;
        Text &text = of[isUnsigned][bits];
        int size = 0;
        if (value < 0) text.bytes[size++] = '-';
        int magnitude = value < 0 ? -value : value;
        if (magnitude >= 100) text.bytes[size++] = static_cast<char>('0' + magnitude / 100);
        if (magnitude >= 10) text.bytes[size++] = static_cast<char>('0' + magnitude / 10 % 10);
        text.bytes[size++] = static_cast<char>('0' + magnitude % 10);
        text.size = static_cast<unsigned char>(size);
      }
  }
};
constexpr ByteSpellings kByteSpellings;

char *spellByteElement(char *p, uint64_t bits, bool isUnsigned) {
  const ByteSpellings::Text &text = kByteSpellings.of[isUnsigned ? 1 : 0][bits & 0xFF];
  std::memcpy(p, text.bytes, 4);
  return p + text.size;
}

// The text of printBraceElement for bits of an element of 1 to 64 bits.
char *spellIntElement(char *p, uint64_t bits, unsigned width, bool isUnsigned, bool isIndex) {
  bool negative = (bits >> (width - 1)) & 1;
  // A negative index goes out as its unsigned value (printBraceElement).
  bool asUnsigned = isUnsigned || (isIndex && negative);
  if (width == 1 && !(isIndex && negative)) return spellWord(p, bits ? "true" : "false");
  if (asUnsigned) {
    p = spellDecimal(p, bits);
    if (width == 64 && negative) *p++ = 'u';
    return p;
  }
  auto value = static_cast<int64_t>(bits << (64 - width)) >> (64 - width);
  if (width == 64 && value == INT64_MIN) return spellWord(p, "(-9223372036854775807 - 1)");
  if (value >= 0) return spellDecimal(p, static_cast<uint64_t>(value));
  *p++ = '-';
  return spellDecimal(p, 0 - static_cast<uint64_t>(value));
}

// 10^0 to 10^38, every power that fits in 128 bits.
struct PowersOfTen {
  unsigned __int128 of[39];
  constexpr PowersOfTen() : of() {
    of[0] = 1;
    for (int i = 1; i < 39; ++i) of[i] = of[i - 1] * 10;
  }
};
constexpr PowersOfTen kPowersOfTen;

int bitLength(unsigned __int128 v) {
  auto hi = static_cast<uint64_t>(v >> 64);
  if (hi) return 128 - std::countl_zero(hi);
  return 64 - std::countl_zero(static_cast<uint64_t>(v));
}

// What std::to_chars(value, std::chars_format::scientific, precision - 1)
// writes for the finite nonzero magnitude m * 2^e, for the magnitudes (by
// far the most common) whose exactly scaled value fits in 128 bits: the
// value times a power of ten is computed exactly and rounded to nearest,
// ties to even, as to_chars rounds. Nothing is written and false returned
// for the other magnitudes, which the caller gives to to_chars.
template <int Precision>
bool spellScientificWith(char *&out, bool negative, uint64_t m, int e) {
  constexpr int precision = Precision;
  using U128 = unsigned __int128;
  int bits = 64 - std::countl_zero(m);
  // 2^b <= value < 2^(b+1), so the decimal exponent is floor(b * log10(2))
  // or one more.
  int b = e + bits - 1;
  int estimate = (b * 78913) >> 18;
  const U128 low = kPowersOfTen.of[precision - 1], high = kPowersOfTen.of[precision];
  for (int exponent = estimate; exponent <= estimate + 1; ++exponent) {
    // value * 10^k as an integer part q and the remainder's place against
    // one half: below, at or above it.
    int k = precision - 1 - exponent;
    U128 q;
    int half;  // -1, 0, 1
    if (k >= 0) {
      if (k > 38 || bits + bitLength(kPowersOfTen.of[k]) > 128) return false;
      U128 scaled = U128(m) * kPowersOfTen.of[k];
      if (e >= 0) {
        // An integer: nothing to round.
        if (bitLength(scaled) + e > 128) return false;
        q = scaled << e;
        half = -1;
      } else {
        int shift = -e;
        if (shift >= 128) return false;
        q = scaled >> shift;
        U128 rest = scaled & ((U128(1) << shift) - 1);
        U128 halfway = U128(1) << (shift - 1);
        half = rest < halfway ? -1 : rest == halfway ? 0 : 1;
      }
    } else {
      if (e < 0 || -k > 38 || e + bits > 128) return false;
      U128 scaled = U128(m) << e;
      U128 divisor = kPowersOfTen.of[-k];
      q = scaled / divisor;
      U128 rest = scaled % divisor;
      half = rest * 2 < divisor ? -1 : rest * 2 == divisor ? 0 : 1;
    }
    if (q >= high) continue;
    if (q < low) return false;
    if (half > 0 || (half == 0 && (q & 1))) ++q;
    int shown = exponent;
    if (q == high) {
      q = low;
      ++shown;
    }
    out = writeScientific<Precision>(out, negative, static_cast<uint64_t>(q), shown);
    return true;
  }
  return false;
}

// spellScientificWith for the digit counts of f32 (10) and f64 (18); false
// for others, which to_chars writes.
bool spellScientific(char *&out, bool negative, uint64_t m, int e, int precision) {
  switch (precision) {
    case 10:
      return spellScientificWith<10>(out, negative, m, e);
    case 18:
      return spellScientificWith<18>(out, negative, m, e);
    default:
      return false;
  }
}

// The text of printFloat for the bits of an f32 (width 32) or f64 element,
// which has `digits` digits after the point.
char *spellFloatElement(char *p, uint64_t bits, unsigned width, int digits) {
  unsigned fractionBits = width == 32 ? 23 : 52;
  uint64_t exponentMask = width == 32 ? 0xFFull : 0x7FFull;
  if (((bits >> fractionBits) & exponentMask) == exponentMask) {
    if (bits & ((uint64_t(1) << fractionBits) - 1)) return spellWord(p, "NAN");
    return spellWord(p, (bits >> (width - 1)) & 1 ? "-INFINITY" : "INFINITY");
  }
  // The magnitude as m * 2^e.
  int exponentField = static_cast<int>((bits >> fractionBits) & exponentMask);
  uint64_t m = bits & ((uint64_t(1) << fractionBits) - 1);
  int bias = width == 32 ? 127 : 1023;
  int e = (exponentField == 0 ? 1 : exponentField) - bias - static_cast<int>(fractionBits);
  if (exponentField != 0) m |= uint64_t(1) << fractionBits;
  bool negative = (bits >> (width - 1)) & 1;
  if (width == 32) {
    if (m == 0 || !spellScientific(p, negative, m, e, digits + 1))
      p = std::to_chars(p, p + kPieceRoom, std::bit_cast<float>(static_cast<uint32_t>(bits)),
                        std::chars_format::scientific, digits)
              .ptr;
    *p++ = 'f';
    return p;
  }
  if (m != 0 && spellScientific(p, negative, m, e, digits + 1)) return p;
  return std::to_chars(p, p + kPieceRoom, std::bit_cast<double>(bits),
                       std::chars_format::scientific, digits)
      .ptr;
}

// The bits of element i of an attribute with every element (a splat
// answers its one value), read straight from the packed data.
class PackedElements {
 public:
  explicit PackedElements(DenseElementsAttr dense)
      : data_(dense.getRawData().data()),
        byteWidth_(dense.getElementByteWidth()),
        step_(dense.isSplat() ? 0 : byteWidth_) {}
  uint64_t operator[](int64_t i) const {
    return DenseElementsAttr::loadElementBits(data_ + static_cast<size_t>(i) * step_, byteWidth_);
  }

 private:
  const uint8_t *data_;
  size_t byteWidth_, step_;
};

// {e0, e1, ...}: spell(p, i) spells element i at p and returns the end.
// The elements go out in batches of a few kilobytes: they hold no line end,
// so the stream passes each batch on whole.
template <typename Spell>
void writeBraceList(raw_indented_ostream &os, int64_t count, Spell &&spell) {
  os << "{";
  char batch[4096];
  char *p = batch;
  for (int64_t i = 0; i < count; ++i) {
    if (batch + sizeof(batch) - p < static_cast<ptrdiff_t>(kPieceRoom + 2)) {
      os.write(batch, static_cast<size_t>(p - batch));
      p = batch;
    }
    if (i) {
      *p++ = ',';
      *p++ = ' ';
    }
    p = spell(p, i);
  }
  os.write(batch, static_cast<size_t>(p - batch));
  os << "}";
}

// n in decimal, in one piece that holds no line end: spelled from the
// back into a local array of the longest text's size.
void writeDecimal(raw_indented_ostream &out, uint64_t n) {
  if (n < 100) {
    out.writeNumberedInLine("", n, "");
    return;
  }
  char digits[20];
  char *start = digits + sizeof(digits);
  do {
    *--start = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.writeInLine(StringRef(start, static_cast<size_t>(digits + sizeof(digits) - start)));
}

}  // namespace

LogicalResult CppEmitter::emitAttribute(Location loc, Attribute attr) {
  return emitAttribute(loc, attr, Type());
}

LogicalResult CppEmitter::emitAttribute(Location loc, Attribute attr, Type initialisedType) {
  // Most constants are integers, small and not negative: their digits
  // alone, spelled straight into the output (what printInt writes for them
  // too). Asked first: the attribute classes exclude one another, so the
  // order of the questions changes no answer.
  if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    const APInt &value = intAttr.getValue();
    if (value.getBitWidth() > 1 && value.getBitWidth() <= 64 && !value.isNegative() &&
        isa<IntegerType, IndexType>(intAttr.getType())) {
      writeDecimal(out, value.getZExtValue());
      return success();
    }
    if (auto intType = dyn_cast<IntegerType>(intAttr.getType())) {
      printInt(out, intAttr.getValue(), intType.isUnsigned());
      return success();
    }
    if (isa<IndexType>(intAttr.getType())) {
      printInt(out, intAttr.getValue(), /*isUnsigned=*/false);
      return success();
    }
  }

  auto floatTypeError = [&] {
    return vexil::emitError(loc, "expected floating point attribute to be f16, bf16, f32 or f64");
  };

  if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    if (!isEmittableFloatType(floatAttr.getType())) return floatTypeError();
    printFloat(out, floatAttr.getValue());
    return success();
  }
  if (auto dense = dyn_cast<DenseFPElementsAttr>(attr)) {
    if (!isEmittableFloatType(dense.getElementType())) return floatTypeError();
    // Element by element: a splat holds one value for all of them.
    if (!hasEveryElement(dense)) return vexil::emitError(loc, "cannot emit attribute: ") << attr;
    unsigned width = dense.getElementBitWidth();
    if (dense.getSemantics() == orvan::FloatSemantics::Single ||
        dense.getSemantics() == orvan::FloatSemantics::Double) {
      PackedElements elements(dense);
      // The digits after the point that printFloat's text carries.
      int digits =
          2 + static_cast<int>(orvan::getSemanticsPrecision(dense.getSemantics())) * 59 / 196;
      writeBraceList(out, dense.getNumElements(), [&](char *p, int64_t i) {
        return spellFloatElement(p, elements[i], width, digits);
      });
      return success();
    }
    printBraceList(out, dense.getNumElements(),
                   [&](int64_t i) { printFloat(out, dense.getValue(i)); });
    return success();
  }
  if (auto dense = dyn_cast<DenseIntElementsAttr>(attr)) {
    Type elementType = dense.getElementType();
    if (isa<IntegerType, IndexType>(elementType)) {
      bool isUnsigned =
          isa<IntegerType>(elementType) && cast<IntegerType>(elementType).isUnsigned();
      bool isIndex = isa<IndexType>(elementType);
      // An index is signed in the IR; in a brace list it takes the sign of
      // the C element type it initialises, size_t when nothing says.
      if (isIndex && isSignedElementType(initialisedType).value_or(false)) isIndex = false;
      if (!hasEveryElement(dense)) return vexil::emitError(loc, "cannot emit attribute: ") << attr;
      unsigned width = dense.getElementBitWidth();
      if (width >= 1 && width <= 64) {
        PackedElements elements(dense);
        if (width == 8) {
          writeBraceList(out, dense.getNumElements(), [&](char *p, int64_t i) {
            return spellByteElement(p, elements[i], isUnsigned);
          });
          return success();
        }
        writeBraceList(out, dense.getNumElements(), [&](char *p, int64_t i) {
          return spellIntElement(p, elements[i], width, isUnsigned, isIndex);
        });
        return success();
      }
      printBraceList(out, dense.getNumElements(), [&](int64_t i) {
        printBraceElement(out, dense.getValue(i), isUnsigned, isIndex);
      });
      return success();
    }
  }
  if (auto opaque = dyn_cast<OpaqueAttr>(attr)) {
    out << opaque.getValue();
    return success();
  }
  if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    if (symbol.getNestedReferences().size() > 1)
      return vexil::emitError(loc, "attribute has more than 1 nested reference");
    out << symbol.getRootReference().getValue();
    return success();
  }
  if (auto typeAttr = dyn_cast<TypeAttr>(attr)) return emitType(loc, typeAttr.getValue());
  return vexil::emitError(loc, "cannot emit attribute: ") << attr;
}

}  // namespace vexil::emitc
