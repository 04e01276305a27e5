// Stub printers, to be filled in.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printIfOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printForOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printDoOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printSwitchOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult emitSwitchCase(CppEmitter &emitter, raw_indented_ostream &os, Region &region) {
  (void)emitter;
  (void)os;
  (void)region;
  return failure();
}

}  // namespace vexil::emitc
