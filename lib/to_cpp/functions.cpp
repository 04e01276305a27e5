// Stub printers, to be filled in.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printEmitCFuncOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printFuncFuncOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printDeclareFuncOp(CppEmitter &emitter, Operation &op) {
  (void)emitter;
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printFunctionArgs(CppEmitter &emitter, Operation *functionOp,
                                MutableArrayRef<BlockArgument> arguments) {
  (void)emitter;
  (void)arguments;
  return functionOp->emitOpError("unable to find printer for op");
}

LogicalResult printFunctionBody(CppEmitter &emitter, Operation *functionOp, BlockList &blocks) {
  (void)emitter;
  (void)blocks;
  return functionOp->emitOpError("unable to find printer for op");
}

}  // namespace vexil::emitc
