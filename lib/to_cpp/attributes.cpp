// Constant attributes as C/C++ literals: scalars, brace lists of dense
// elements, verbatim C text, symbol names and types.
#include <optional>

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

template <typename Fn>
void printBraceList(raw_ostream &os, int64_t count, Fn &&printElement) {
  os << "{";
  for (int64_t i = 0; i < count; ++i) {
    if (i) os << ", ";
    printElement(i);
  }
  os << "}";
}

}  // namespace

LogicalResult CppEmitter::emitAttribute(Location loc, Attribute attr) {
  return emitAttribute(loc, attr, Type());
}

LogicalResult CppEmitter::emitAttribute(Location loc, Attribute attr, Type initialisedType) {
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
    if (dense.getRawValues().empty() && dense.getNumElements() != 0)
      return vexil::emitError(loc, "cannot emit attribute: ") << attr;
    printBraceList(out, dense.getNumElements(),
                   [&](int64_t i) { printFloat(out, dense.getValue(i)); });
    return success();
  }
  if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    if (auto intType = dyn_cast<IntegerType>(intAttr.getType())) {
      printInt(out, intAttr.getValue(), intType.isUnsigned());
      return success();
    }
    if (isa<IndexType>(intAttr.getType())) {
      printInt(out, intAttr.getValue(), /*isUnsigned=*/false);
      return success();
    }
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
