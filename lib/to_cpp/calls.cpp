// Stub printers, to be filled in.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printCallOperation(CppEmitter &emitter, Operation *op, StringRef callee) {
  (void)emitter;
  (void)callee;
  return op->emitOpError("unable to find printer for op");
}

LogicalResult printCallOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printCallOpaqueOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printMemberCallOpaqueOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult CppEmitter::emitOperands(Operation &op) { return op.emitOpError("unable to find printer for op"); }

LogicalResult CppEmitter::emitOperandsAndAttributes(Operation &op, ArrayRef<StringRef> exclude) {
  (void)exclude;
  return op.emitOpError("unable to find printer for op");
}

}  // namespace vexil::emitc
