// Stub printers, to be filled in.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printAddressOfOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printDereferenceOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printSubscriptOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printMemberOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printMemberOfPtrOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printGetGlobalOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printGetFieldOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

}  // namespace vexil::emitc
