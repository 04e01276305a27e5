// Stub printers, to be filled in.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printFileOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printIncludeOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printVerbatimOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printGlobalOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printClassOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printFieldOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

}  // namespace vexil::emitc
