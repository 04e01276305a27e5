// The builtin, func and cf operations.
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/func.h"

namespace vexil {

void ModuleOp::build(OpBuilder &, OperationState &state) {
  Region *body = state.addRegion();
  body->push_back(new Block());
}

ModuleOp ModuleOp::create(Location loc) {
  OpBuilder b(loc.getContext());
  OperationState state(loc, kKind);
  build(b, state);
  return ModuleOp(b.create(state));
}

namespace func {

void CallOp::build(OpBuilder &b, OperationState &state, StringRef callee, ArrayRef<Type> results,
                   ArrayRef<Value> operands) {
  state.addAttribute(attr::kCallee, b.getSymbolRefAttr(callee));
  state.addTypes(results);
  state.addOperands(operands);
}

SymbolRefAttr CallOp::getCalleeAttr() const {
  return op_->getAttrOfType<SymbolRefAttr>(attr::kCallee);
}

StringRef CallOp::getCallee() const {
  SymbolRefAttr a = getCalleeAttr();
  return a ? a.getRootReference().getValue() : StringRef();
}

void ReturnOp::build(OpBuilder &, OperationState &state, ArrayRef<Value> operands) {
  state.addOperands(operands);
}

}  // namespace func

namespace cf {

void BranchOp::build(OpBuilder &, OperationState &state, Block *dest, ArrayRef<Value> args) {
  state.addSuccessor(dest, args);
}

void CondBranchOp::build(OpBuilder &, OperationState &state, Value condition, Block *trueDest,
                         ArrayRef<Value> trueArgs, Block *falseDest, ArrayRef<Value> falseArgs) {
  state.addOperands({&condition, 1});
  state.addSuccessor(trueDest, trueArgs);
  state.addSuccessor(falseDest, falseArgs);
}

}  // namespace cf
}  // namespace vexil
