// Types and attributes in the notation of docs/textual-form.md (Types, Attributes); the
// diagnostics that append a type or an attribute use this text too.
#include <bit>
#include <charconv>
#include <cstring>

#include "../orvan/decimal_digits.h"
#include "lexer.h"
#include "orvan/casting.h"
#include "printing.h"
#include "vexil/ir/attributes.h"
#include "vexil/ir/types.h"

namespace vexil {
namespace text {

namespace {
// The bytes that a string writes as an escape.
inline constexpr struct EscapedBytes {
  bool of[256] = {};
  constexpr EscapedBytes() {
    for (int c = 0; c < 256; ++c) of[c] = c < 0x20 || c >= 0x7F || c == '\\' || c == '"';
  }
} kEscaped;
}  // namespace

void printEscapedString(raw_ostream &os, StringRef s) {
  static const char digits[] = "0123456789ABCDEF";
  // Most strings have nothing to escape: the opening quote and the text go
  // out as one piece.
  size_t first = 0;
  while (first < s.size() && !kEscaped.of[static_cast<unsigned char>(s[first])]) ++first;
  if (first == s.size()) {
    os.writePrefixed('"', s.data(), s.size());
    os << '"';
    return;
  }
  os << '"';
  size_t run = 0;  // start of the bytes not yet written
  for (size_t i = first; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kEscaped.of[c]) continue;
    os.write(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '\\':
        os << "\\\\";
        break;
      case '"':
        os << "\\\"";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\t':
        os << "\\t";
        break;
      default:
        os << '\\' << digits[c >> 4] << digits[c & 15];
        break;
    }
  }
  os.write(s.data() + run, s.size() - run);
  os << '"';
}

void printSymbolName(raw_ostream &os, StringRef name) {
  // Nearly every name is bare: the sigil and the name go out as one piece.
  const char *end = name.data() + name.size();
  if (!name.empty() && scanRun<kNameChar>(name.data(), end) == end) {
    os.writePrefixed('@', name.data(), name.size());
    return;
  }
  os << '@';
  printEscapedString(os, name);
}

void printAttributeName(raw_ostream &os, StringRef name) {
  if (isBareIdentifier(name))
    os << name;
  else
    printEscapedString(os, name);
}

void printFloatValue(raw_ostream &os, const orvan::APFloat &value) {
  std::string text = value.toShortestString();
  if (!text.empty()) {
    os << text;
    return;
  }
  unsigned width = orvan::getSemanticsWidth(value.getSemantics());
  std::string hex = value.bitcastToAPInt().toString(16, false);
  os << "0x";
  for (size_t i = hex.size(); i < (width + 3) / 4; ++i) os << '0';
  os << hex;
}

namespace {

void printShape(raw_ostream &os, ArrayRef<int64_t> shape) {
  for (int64_t d : shape) {
    if (d == kDynamic)
      os << '?';
    else
      os << d;
    os << 'x';
  }
}

void printTypeList(raw_ostream &os, ArrayRef<Type> types) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) os << ", ";
    types[i].print(os);
  }
}

StringRef floatKeyword(orvan::FloatSemantics s) {
  using orvan::FloatSemantics;
  switch (s) {
    case FloatSemantics::Half:
      return "f16";
    case FloatSemantics::BFloat:
      return "bf16";
    case FloatSemantics::Single:
      return "f32";
    case FloatSemantics::Double:
      return "f64";
    case FloatSemantics::X87Extended:
      return "f80";
    case FloatSemantics::Quad:
      return "f128";
    case FloatSemantics::Float8E4M3:
      return "f8E4M3";
    case FloatSemantics::Float8E5M2:
      return "f8E5M2";
  }
  return "f?";
}

}  // namespace

void printIntegerValue(raw_ostream &os, Type type, const APInt &value) {
  auto intType = dyn_cast<IntegerType>(type);
  IntegerType::Signedness signedness = intType ? intType.getSignedness() : IntegerType::Signless;
  if (intType && signedness == IntegerType::Signless && intType.getWidth() == 1) {
    os << (value.isZero() ? "false" : "true");
    return;
  }
  bool isSigned = signedness != IntegerType::Unsigned;
  // What printDecimal writes, for the values of a word or less without its
  // calls.
  if (value.getBitWidth() <= 64) {
    if (isSigned && value.isNegative())
      os.writeNumbered("-", 0 - static_cast<uint64_t>(value.getSExtValue()));
    else
      os.writeNumbered("", value.getZExtValue());
    return;
  }
  value.printDecimal(os, isSigned);
}

namespace {
// The elements of a dense attribute are read from their packed bits. Those
// of up to 64 bits and f32 / f64 elements are spelled here, into a piece
// that goes out in one write, with the text printIntegerValue and
// printFloatValue give; the others go through APInt and APFloat.
constexpr size_t kElementRoom = 40;

using orvan::spellDecimal;

// Spells element bits of width 1 to 64 at p, returns the end.
char *spellIntegerBits(char *p, uint64_t bits, unsigned width, bool isSigned, bool isBool) {
  if (isBool) {
    const char *word = bits ? "true" : "false";
    size_t n = bits ? 4 : 5;
    std::memcpy(p, word, n);
    return p + n;
  }
  if (isSigned) {
    auto value = static_cast<int64_t>(bits << (64 - width)) >> (64 - width);
    if (value >= 0) return spellDecimal(p, static_cast<uint64_t>(value));
    *p++ = '-';
    // The magnitude in unsigned arithmetic, which holds that of INT64_MIN.
    return spellDecimal(p, uint64_t{0} - static_cast<uint64_t>(value));
  }
  return spellDecimal(p, bits);
}

// Spells the bits of an f32 (width 32) or f64 element at p, returns the end.
char *spellFloatBits(char *p, uint64_t bits, unsigned width) {
  unsigned fractionBits = width == 32 ? 23 : 52;
  uint64_t exponentMask = width == 32 ? 0xFFull : 0x7FFull;
  uint64_t fraction = bits & ((uint64_t(1) << fractionBits) - 1);
  bool allOnes = ((bits >> fractionBits) & exponentMask) == exponentMask;
  bool negative = (bits >> (width - 1)) & 1;
  if (allOnes && fraction == 0) {
    const char *word = negative ? "-inf" : "inf";
    size_t n = negative ? 4 : 3;
    std::memcpy(p, word, n);
    return p + n;
  }
  if (allOnes) {
    // Only the default NaN has a name; any other keeps its bit pattern.
    if (!negative && fraction == uint64_t(1) << (fractionBits - 1)) {
      std::memcpy(p, "nan", 3);
      return p + 3;
    }
    static const char digits[] = "0123456789ABCDEF";
    *p++ = '0';
    *p++ = 'x';
    for (unsigned shift = width; shift != 0; shift -= 4) *p++ = digits[(bits >> (shift - 4)) & 15];
    return p;
  }
  char *start = p;
  if (width == 32)
    p = std::to_chars(p, p + kElementRoom, std::bit_cast<float>(static_cast<uint32_t>(bits))).ptr;
  else
    p = std::to_chars(p, p + kElementRoom, std::bit_cast<double>(bits)).ptr;
  // The lexer takes a literal for a float only with a point or an exponent.
  for (char *c = start; c != p; ++c)
    if (*c == '.' || *c == 'e') return p;
  std::memcpy(p, ".0", 2);
  return p + 2;
}

}  // namespace

void printDenseElementsWithoutType(raw_ostream &os, DenseElementsAttr a) {
  Type element = a.getElementType();
  size_t stored = a.getNumStoredElements();
  unsigned width = a.getElementBitWidth();
  bool isInt = isa<DenseIntElementsAttr>(a);
  auto floats = dyn_cast<DenseFPElementsAttr>(a);
  bool fastFloat = floats && (floats.getSemantics() == orvan::FloatSemantics::Single ||
                              floats.getSemantics() == orvan::FloatSemantics::Double);
  bool fastInt = isInt && width >= 1 && width <= 64;
  auto intType = dyn_cast<IntegerType>(element);
  bool isSigned = !(intType && intType.isUnsigned());
  bool isBool = element.isSignlessInteger(1);
  const uint8_t *raw = a.getRawData().data();
  size_t byteWidth = a.getElementByteWidth();
  auto printOne = [&](size_t i, bool comma) {
    if (fastInt || fastFloat) {
      char piece[kElementRoom + 2];
      char *p = piece;
      if (comma) {
        *p++ = ',';
        *p++ = ' ';
      }
      uint64_t bits = DenseElementsAttr::loadElementBits(raw + i * byteWidth, byteWidth);
      p = fastInt ? spellIntegerBits(p, bits, width, isSigned, isBool)
                  : spellFloatBits(p, bits, width);
      os.write(piece, static_cast<size_t>(p - piece));
      return;
    }
    if (comma) os << ", ";
    if (isInt)
      printIntegerValue(os, element, cast<DenseIntElementsAttr>(a).getValue(int64_t(i)));
    else
      printFloatValue(os, floats.getValue(int64_t(i)));
  };
  os << "dense<";
  if (a.isSplat()) {
    printOne(0, false);
  } else {
    os << '[';
    for (size_t i = 0; i < stored; ++i) printOne(i, i != 0);
    os << ']';
  }
  os << '>';
}

namespace {
void printDenseElements(raw_ostream &os, DenseElementsAttr a) {
  printDenseElementsWithoutType(os, a);
  os << " : " << a.getType();
}
}  // namespace
}  // namespace text

void Type::print(raw_ostream &os) const {
  using namespace text;
  if (!impl_) {
    os << "<<null type>>";
    return;
  }
  switch (getKind()) {
    case TypeKind::Integer: {
      auto t = cast<IntegerType>(*this);
      os << (t.isSigned() ? "si" : t.isUnsigned() ? "ui" : "i") << t.getWidth();
      return;
    }
    case TypeKind::Index:
      os << "index";
      return;
    case TypeKind::Float:
      os << floatKeyword(cast<FloatType>(*this).getSemantics());
      return;
    case TypeKind::None:
      os << "none";
      return;
    case TypeKind::RankedTensor: {
      auto t = cast<RankedTensorType>(*this);
      os << "tensor<";
      printShape(os, t.getShape());
      os << t.getElementType() << '>';
      return;
    }
    case TypeKind::UnrankedTensor:
      os << "tensor<*x" << cast<UnrankedTensorType>(*this).getElementType() << '>';
      return;
    case TypeKind::Vector: {
      auto t = cast<VectorType>(*this);
      os << "vector<";
      printShape(os, t.getShape());
      os << t.getElementType() << '>';
      return;
    }
    case TypeKind::Complex:
      os << "complex<" << cast<ComplexType>(*this).getElementType() << '>';
      return;
    case TypeKind::Tuple:
      os << "tuple<";
      printTypeList(os, cast<TupleType>(*this).getTypes());
      os << '>';
      return;
    case TypeKind::Function: {
      auto t = cast<FunctionType>(*this);
      os << '(';
      printTypeList(os, t.getInputs());
      os << ") -> ";
      ArrayRef<Type> results = t.getResults();
      // A lone result goes bare unless it is itself a function type, whose
      // own arrow would otherwise be read as part of this one.
      if (results.size() == 1 && !isa<FunctionType>(results[0])) {
        results[0].print(os);
      } else {
        os << '(';
        printTypeList(os, results);
        os << ')';
      }
      return;
    }
    case TypeKind::EmitCOpaque:
      os << "!emitc.opaque<";
      printEscapedString(os, cast<emitc::OpaqueType>(*this).getValue());
      os << '>';
      return;
    case TypeKind::EmitCPointer:
      os << "!emitc.ptr<" << cast<emitc::PointerType>(*this).getPointee() << '>';
      return;
    case TypeKind::EmitCArray: {
      auto t = cast<emitc::ArrayType>(*this);
      os << "!emitc.array<";
      printShape(os, t.getShape());
      os << t.getElementType() << '>';
      return;
    }
    case TypeKind::EmitCLValue:
      os << "!emitc.lvalue<" << cast<emitc::LValueType>(*this).getValueType() << '>';
      return;
    case TypeKind::EmitCSizeT:
      os << "!emitc.size_t";
      return;
    case TypeKind::EmitCSignedSizeT:
      os << "!emitc.ssize_t";
      return;
    case TypeKind::EmitCPtrDiffT:
      os << "!emitc.ptrdiff_t";
      return;
  }
}

void Attribute::print(raw_ostream &os) const {
  using namespace text;
  if (!impl_) {
    os << "<<null attribute>>";
    return;
  }
  switch (getKind()) {
    case AttrKind::Integer: {
      auto a = cast<IntegerAttr>(*this);
      printIntegerValue(os, a.getType(), a.getValue());
      if (!a.getType().isSignlessInteger(1)) os << " : " << a.getType();
      return;
    }
    case AttrKind::Float: {
      auto a = cast<FloatAttr>(*this);
      printFloatValue(os, a.getValue());
      os << " : " << a.getType();
      return;
    }
    case AttrKind::String:
      printEscapedString(os, cast<StringAttr>(*this).getValue());
      return;
    case AttrKind::Array: {
      auto a = cast<ArrayAttr>(*this);
      os << '[';
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) os << ", ";
        a[i].print(os);
      }
      os << ']';
      return;
    }
    case AttrKind::SymbolRef: {
      auto a = cast<SymbolRefAttr>(*this);
      printSymbolName(os, a.getRootReference().getValue());
      for (StringAttr nested : a.getNestedReferences()) {
        os << "::";
        printSymbolName(os, nested.getValue());
      }
      return;
    }
    case AttrKind::Type:
      cast<TypeAttr>(*this).getValue().print(os);
      return;
    case AttrKind::Unit:
      os << "unit";
      return;
    case AttrKind::DenseInt:
    case AttrKind::DenseFloat:
      // Flat element lists: they read back whatever the rank.
      printDenseElements(os, cast<DenseElementsAttr>(*this));
      return;
    case AttrKind::EmitCOpaque:
      os << "#emitc.opaque<";
      printEscapedString(os, cast<emitc::OpaqueAttr>(*this).getValue());
      os << '>';
      return;
  }
}

}  // namespace vexil
