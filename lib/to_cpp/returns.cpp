// Return statements: emitc.return with its optional value, and func.return,
// whose several values make the tuple of a function with several results.
#include "cpp_emitter.h"

namespace vexil::emitc {

LogicalResult printEmitCReturnOp(CppEmitter &emitter, Operation &op) {
  emitter.ostream() << "return";
  Value operand = ReturnOp(&op).getOperand();
  if (!operand) return success();
  emitter.ostream() << " ";
  return emitter.emitOperand(operand, /*alreadyDelimited=*/false);
}

LogicalResult printFuncReturnOp(CppEmitter &emitter, Operation &op) {
  raw_indented_ostream &os = emitter.ostream();
  os << "return";
  switch (op.getNumOperands()) {
    case 0:
      return success();
    case 1:
      os << " ";
      return emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false);
    default:
      os << " std::make_tuple(";
      if (failed(emitter.emitOperandsAndAttributes(op, /*exclude=*/{}))) return failure();
      os << ")";
      return success();
  }
}

}  // namespace vexil::emitc
