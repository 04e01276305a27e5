// Stub printers, to be filled in.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printConstantOp(CppEmitter &emitter, Operation *op, Attribute value) {
  (void)emitter;
  (void)value;
  return op->emitOpError("unable to find printer for op");
}

LogicalResult printEmitCConstantOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printVariableOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printLiteralOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printLoadOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printAssignOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

}  // namespace vexil::emitc
