// The C/C++ spelling of IR types. A type without a C form is an error at the
// caller's location.
#include "cpp_emitter.h"

namespace vexil::emitc {

Type getArrayElementType(ArrayType type, std::vector<int64_t> &extents) {
  Type element = type;
  while (auto array = dyn_cast<ArrayType>(element)) {
    extents.insert(extents.end(), array.getShape().begin(), array.getShape().end());
    element = array.getElementType();
  }
  return element;
}

LogicalResult CppEmitter::emitType(Location loc, Type type) {
  if (auto intType = dyn_cast<IntegerType>(type)) {
    switch (unsigned width = intType.getWidth()) {
      case 1:
        out << "bool";
        return success();
      case 8:
      case 16:
      case 32:
      case 64: {
        // One piece per name: a type is written for nearly every value.
        static constexpr StringRef kNames[2][4] = {{"int8_t", "int16_t", "int32_t", "int64_t"},
                                                   {"uint8_t", "uint16_t", "uint32_t", "uint64_t"}};
        unsigned index = width == 8 ? 0 : width == 16 ? 1 : width == 32 ? 2 : 3;
        out << kNames[intType.isUnsigned() ? 1 : 0][index];
        return success();
      }
      default:
        return vexil::emitError(loc, "cannot emit integer type ") << type;
    }
  }
  if (auto floatType = dyn_cast<FloatType>(type)) {
    switch (floatType.getWidth()) {
      case 64:
        out << "double";
        return success();
      case 32:
        out << "float";
        return success();
      case 16:
        if (isa<Float16Type>(type)) {
          out << "_Float16";
          return success();
        }
        if (isa<BFloat16Type>(type)) {
          out << "__bf16";
          return success();
        }
        return vexil::emitError(loc, "cannot emit float type ") << type;
      default:
        return vexil::emitError(loc, "cannot emit float type ") << type;
    }
  }
  if (isa<IndexType, SizeTType>(type)) {
    out << "size_t";
    return success();
  }
  if (isa<SignedSizeTType>(type)) {
    out << "ssize_t";
    return success();
  }
  if (isa<PtrDiffTType>(type)) {
    out << "ptrdiff_t";
    return success();
  }
  if (auto tensorType = dyn_cast<TensorType>(type)) {
    if (!tensorType.hasRank()) return vexil::emitError(loc, "cannot emit unranked tensor type");
    if (!tensorType.hasStaticShape())
      return vexil::emitError(loc, "cannot emit tensor type with non static shape");
    out << "Tensor<";
    if (isa<ArrayType>(tensorType.getElementType()))
      return vexil::emitError(loc, "cannot emit tensor of array type ") << type;
    if (failed(emitType(loc, tensorType.getElementType()))) return failure();
    for (int64_t extent : tensorType.getShape()) out << ", " << extent;
    out << ">";
    return success();
  }
  if (auto tupleType = dyn_cast<TupleType>(type)) return emitTupleType(loc, tupleType.getTypes());
  if (auto opaqueType = dyn_cast<OpaqueType>(type)) {
    out << opaqueType.getValue();
    return success();
  }
  if (auto arrayType = dyn_cast<ArrayType>(type)) {
    std::vector<int64_t> extents;
    if (failed(emitType(loc, getArrayElementType(arrayType, extents)))) return failure();
    for (int64_t extent : extents) out << "[" << extent << "]";
    return success();
  }
  if (auto lvalueType = dyn_cast<LValueType>(type)) return emitType(loc, lvalueType.getValueType());
  if (auto pointerType = dyn_cast<PointerType>(type)) {
    // "T[2]*" is no C declarator; a pointer to an array would need the name
    // inside parentheses.
    if (isa<ArrayType>(pointerType.getPointee()))
      return vexil::emitError(loc, "cannot emit pointer to array type ") << type;
    if (failed(emitType(loc, pointerType.getPointee()))) return failure();
    out << "*";
    return success();
  }
  return vexil::emitError(loc, "cannot emit type ") << type;
}

LogicalResult CppEmitter::emitTupleType(Location loc, ArrayRef<Type> types) {
  for (Type type : types)
    if (isa<ArrayType>(type)) return vexil::emitError(loc, "cannot emit tuple of array type");
  out << "std::tuple<";
  bool first = true;
  for (Type type : types) {
    if (!first) out << ", ";
    first = false;
    if (failed(emitType(loc, type))) return failure();
  }
  out << ">";
  return success();
}

LogicalResult CppEmitter::emitTypeList(Location loc, ArrayRef<Type> types) {
  switch (types.size()) {
    case 0:
      out << "void";
      return success();
    case 1:
      return emitType(loc, types.front());
    default:
      return emitTupleType(loc, types);
  }
}

}  // namespace vexil::emitc
