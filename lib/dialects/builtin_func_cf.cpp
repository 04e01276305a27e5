// The builtin, func and cf operations.
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/func.h"

namespace vexil {

// The region receives an empty block at once, so a new module already has a block to append to.
void ModuleOp::build(OpBuilder &, OperationState &state) {
  Region *body = state.addRegion();
  body->push_back(new Block());
}

// Creates the operation through a builder made from the location's context alone, with no
// insertion point given.
ModuleOp ModuleOp::create(Location loc) {
  OpBuilder b(loc.getContext());
  OperationState state(loc, kKind);
  build(b, state);
  return ModuleOp(b.create(state));
}

namespace func {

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
  // Successor order carries the meaning: the true destination is added first, the false one
  // second, each with its own arguments.
  state.addSuccessor(trueDest, trueArgs);
  state.addSuccessor(falseDest, falseArgs);
}

}  // namespace cf
}  // namespace vexil
