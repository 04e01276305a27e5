// The printers of operations that create and move values without computing:
// constants, variables, literals, loads and assignments.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// An empty opaque value means "no initial value".
bool isEmptyOpaque(Attribute value) {
  auto opaque = dyn_cast_or_null<OpaqueAttr>(value);
  return opaque && opaque.getValue().empty();
}

}  // namespace

LogicalResult printConstantOp(CppEmitter &emitter, Operation *op, Attribute value) {
  OpResult result = op->getResult(0);
  if (emitter.shouldDeclareVariablesAtTop()) {
    // The declaration at the top of the function already says everything.
    if (isEmptyOpaque(value)) return success();
    if (failed(emitter.emitVariableAssignment(result))) return failure();
    return emitter.emitAttribute(op->getLoc(), value);
  }
  if (isEmptyOpaque(value))
    return emitter.emitVariableDeclaration(result, /*trailingSemicolon=*/false);
  if (failed(emitter.emitAssignPrefix(*op))) return failure();
  return emitter.emitAttribute(op->getLoc(), value);
}

LogicalResult printEmitCConstantOp(CppEmitter &emitter, Operation &op) {
  Attribute value = cast<ConstantOp>(&op).getValue();
  if (emitter.isEmittingExpression() && shouldBeInlined(&op))
    return emitter.emitAttribute(op.getLoc(), value);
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
