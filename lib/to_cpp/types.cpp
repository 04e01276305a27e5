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

// A type is written for nearly every value, and a function names few
// types: the text of each is spelled once and kept in a small table indexed
// by the type's address (types are unique in their context, which outlives
// the emitter); emitType answers from there.
LogicalResult CppEmitter::emitNewType(Location loc, Type type, bool blank) {
  std::string text;
  orvan::raw_string_ostream textStream(text);
  if (failed(spellType(textStream, loc, type))) {
    out << text;
    return failure();
  }
  // Text with a line end goes out in the pieces it was spelled in, as the
  // stream drops blanks at the end of a line only within one piece.
  if (text.find('\n') != std::string::npos) {
    if (failed(spellType(out, loc, type))) return failure();
    if (blank) out.writeInLine(" ");
    return success();
  }
  text += ' ';
  out.writeInLine(blank ? StringRef(text) : StringRef(text.data(), text.size() - 1));
  if (type) {
    // The newest text takes the pair's first slot, and the one there the
    // second.
    size_t pair = typeSpellingPair(type);
    std::swap(typeSpellings[pair], typeSpellings[pair + 1]);
    typeSpellings[pair].type = type.getImpl();
    text += 'v';
    typeSpellings[pair].declaration.assign(kDeclarationPad, ' ');
    typeSpellings[pair].declaration += text;
  }
  return success();
}

LogicalResult CppEmitter::emitTupleType(Location loc, ArrayRef<Type> types) {
  return spellTupleType(out, loc, types);
}

LogicalResult CppEmitter::spellType(raw_ostream &os, Location loc, Type type) {
  if (auto intType = dyn_cast<IntegerType>(type)) {
    switch (unsigned width = intType.getWidth()) {
      case 1:
        os << "bool";
        return success();
      case 8:
      case 16:
      case 32:
      case 64: {
        // One piece per name: a type is written for nearly every value.
        static constexpr StringRef kNames[2][4] = {{"int8_t", "int16_t", "int32_t", "int64_t"},
                                                   {"uint8_t", "uint16_t", "uint32_t", "uint64_t"}};
        unsigned index = width == 8 ? 0 : width == 16 ? 1 : width == 32 ? 2 : 3;
        os << kNames[intType.isUnsigned() ? 1 : 0][index];
        return success();
      }
      default:
        return vexil::emitError(loc, "cannot emit integer type ") << type;
    }
  }
  if (auto floatType = dyn_cast<FloatType>(type)) {
    switch (floatType.getWidth()) {
      case 64:
        os << "double";
        return success();
      case 32:
        os << "float";
        return success();
      case 16:
        if (isa<Float16Type>(type)) {
          os << "_Float16";
          return success();
        }
        if (isa<BFloat16Type>(type)) {
          os << "__bf16";
          return success();
        }
        return vexil::emitError(loc, "cannot emit float type ") << type;
      default:
        return vexil::emitError(loc, "cannot emit float type ") << type;
    }
  }
  if (isa<IndexType, SizeTType>(type)) {
    os << "size_t";
    return success();
  }
  if (isa<SignedSizeTType>(type)) {
    os << "ssize_t";
    return success();
  }
  if (isa<PtrDiffTType>(type)) {
    os << "ptrdiff_t";
    return success();
  }
  if (auto tensorType = dyn_cast<TensorType>(type)) {
    if (!tensorType.hasRank()) return vexil::emitError(loc, "cannot emit unranked tensor type");
    if (!tensorType.hasStaticShape())
      return vexil::emitError(loc, "cannot emit tensor type with non static shape");
    os << "Tensor<";
    if (isa<ArrayType>(tensorType.getElementType()))
      return vexil::emitError(loc, "cannot emit tensor of array type ") << type;
    if (failed(spellType(os, loc, tensorType.getElementType()))) return failure();
    for (int64_t extent : tensorType.getShape()) os << ", " << extent;
    os << ">";
    return success();
  }
  if (auto tupleType = dyn_cast<TupleType>(type))
    return spellTupleType(os, loc, tupleType.getTypes());
  if (auto opaqueType = dyn_cast<OpaqueType>(type)) {
    os << opaqueType.getValue();
    return success();
  }
  if (auto arrayType = dyn_cast<ArrayType>(type)) {
    std::vector<int64_t> extents;
    if (failed(spellType(os, loc, getArrayElementType(arrayType, extents)))) return failure();
    for (int64_t extent : extents) os << "[" << extent << "]";
    return success();
  }
  if (auto lvalueType = dyn_cast<LValueType>(type))
    return spellType(os, loc, lvalueType.getValueType());
  if (auto pointerType = dyn_cast<PointerType>(type)) {
    // "T[2]*" is no C declarator; a pointer to an array would need the name
    // inside parentheses.
    if (isa<ArrayType>(pointerType.getPointee()))
      return vexil::emitError(loc, "cannot emit pointer to array type ") << type;
    if (failed(spellType(os, loc, pointerType.getPointee()))) return failure();
    os << "*";
    return success();
  }
  return vexil::emitError(loc, "cannot emit type ") << type;
}

LogicalResult CppEmitter::spellTupleType(raw_ostream &os, Location loc, ArrayRef<Type> types) {
  for (Type type : types)
    if (isa<ArrayType>(type)) return vexil::emitError(loc, "cannot emit tuple of array type");
  os << "std::tuple<";
  bool first = true;
  for (Type type : types) {
    if (!first) os << ", ";
    first = false;
    if (failed(spellType(os, loc, type))) return failure();
  }
  os << ">";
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
