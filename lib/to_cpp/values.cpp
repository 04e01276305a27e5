// The printers of operations that create and move values without computing:
// constants, variables, literals, loads and assignments.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// C cannot assign a brace list to an array, so an array declared at the top
// of its function gets its initial value element by element where the
// variable op stands (which may be inside a loop, and then runs each time).
LogicalResult assignArrayElements(CppEmitter &emitter, OpResult result,
                                  DenseElementsAttr elements) {
  if (!emitter.hasValueName(result))
    return result.getOwner()->emitOpError(
        "result variable for the operation has not been declared");
  std::vector<int64_t> extents;
  getArrayElementType(cast<ArrayType>(result.getType()), extents);
  EmittedName name = emitter.getOrCreateName(result);
  Location loc = result.getOwner()->getLoc();
  raw_indented_ostream &os = emitter.ostream();
  std::vector<int64_t> index(extents.size(), 0);
  for (int64_t i = 0; i < elements.getNumElements(); ++i) {
    if (i) os << ";\n";
    os << name;
    for (int64_t d : index) os << "[" << d << "]";
    os << " = ";
    Attribute element;
    if (auto ints = dyn_cast<DenseIntElementsAttr>(elements))
      element = IntegerAttr::get(ints.getElementType(), ints.getValue(i));
    else
      element = FloatAttr::get(elements.getElementType(),
                               cast<DenseFPElementsAttr>(elements).getValue(i));
    if (failed(emitter.emitAttribute(loc, element))) return failure();
    // Advance the row-major index.
    for (size_t d = index.size(); d-- > 0;) {
      if (++index[d] < extents[d]) break;
      index[d] = 0;
    }
  }
  return success();
}

// An empty opaque value means "no initial value".
bool isEmptyOpaque(Attribute value) {
  auto opaque = dyn_cast_or_null<OpaqueAttr>(value);
  return opaque && opaque.getValue().empty();
}

}  // namespace

bool needsCastInExpression(Attribute value) {
  auto integer = dyn_cast_or_null<IntegerAttr>(value);
  if (!integer) return false;
  Type type = integer.getType();
  if (isa<IndexType>(type)) return true;
  auto intType = dyn_cast<IntegerType>(type);
  return intType &&
         (intType.getWidth() == 64 || (intType.getWidth() == 32 && intType.isUnsigned()));
}

LogicalResult printConstantOp(CppEmitter &emitter, Operation *op, Attribute value) {
  OpResult result = op->getResult(0);
  if (emitter.shouldDeclareVariablesAtTop()) {
    // The declaration at the top of the function already says everything.
    if (isEmptyOpaque(value)) return success();
    if (auto elements = dyn_cast_or_null<DenseElementsAttr>(value);
        elements && isa<ArrayType>(result.getType()))
      return assignArrayElements(emitter, result, elements);
    if (failed(emitter.emitVariableAssignment(result))) return failure();
    return emitter.emitAttribute(op->getLoc(), value, result.getType());
  }
  if (isEmptyOpaque(value))
    return emitter.emitVariableDeclaration(result, /*trailingSemicolon=*/false);
  if (failed(emitter.emitAssignPrefix(*op))) return failure();
  return emitter.emitAttribute(op->getLoc(), value, result.getType());
}

LogicalResult printEmitCConstantOp(CppEmitter &emitter, Operation &op) {
  Attribute value = cast<ConstantOp>(&op).getValue();
  if (emitter.isEmittingExpression() && shouldBeInlined(&op)) {
    if (needsCastInExpression(value)) {
      emitter.ostream() << "(";
      if (failed(emitter.emitType(op.getLoc(), op.getResult(0).getType()))) return failure();
      emitter.ostream() << ") ";
    }
    return emitter.emitAttribute(op.getLoc(), value);
  }
  return printConstantOp(emitter, &op, value);
}

LogicalResult printVariableOp(CppEmitter &emitter, Operation &op) {
  return printConstantOp(emitter, &op, cast<VariableOp>(&op).getValue());
}

LogicalResult printLiteralOp(CppEmitter &emitter, Operation &op) {
  // A literal has no statement of its own; its text is written at each use.
  if (emitter.isEmittingExpression() && shouldBeInlined(&op))
    emitter.ostream() << cast<LiteralOp>(&op).getValue();
  return success();
}

LogicalResult printLoadOp(CppEmitter &emitter, Operation &op) {
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  return emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false);
}

LogicalResult printAssignOp(CppEmitter &emitter, Operation &op) {
  if (failed(emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false))) return failure();
  emitter.ostream() << " = ";
  return emitter.emitOperand(op.getOperand(1), /*alreadyDelimited=*/false);
}

}  // namespace vexil::emitc
