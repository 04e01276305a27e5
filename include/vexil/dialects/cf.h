// The cf dialect: branches between the blocks of a function.
#pragma once

#include "vexil/dialects/ops.h"
#include "vexil/ir/builder.h"
#include "vexil/ir/region.h"

namespace vexil::cf {

class ControlFlowDialect {
 public:
  static StringRef getDialectNamespace() { return "cf"; }
};

// Has a single successor, so both accessors use index 0.
class BranchOp : public Op<BranchOp, OpKind::cf_BranchOp> {
 public:
  using Op::Op;
  // The args are the values passed along the edge to dest, read back through getDestOperands; the
  // default passes none.
  static void build(OpBuilder &b, OperationState &state, Block *dest, ArrayRef<Value> args = {});
  Block *getDest() const { return op_->getSuccessor(0); }
  OperandRange getDestOperands() const { return op_->getSuccessorOperands(0); }
};

class CondBranchOp : public Op<CondBranchOp, OpKind::cf_CondBranchOp> {
 public:
  using Op::Op;
  // The accessors below rely on a fixed order: the condition is operand 0, trueDest is successor 0
  // and falseDest is successor 1.
  static void build(OpBuilder &b, OperationState &state, Value condition, Block *trueDest,
                    ArrayRef<Value> trueArgs, Block *falseDest, ArrayRef<Value> falseArgs);
  Value getCondition() const { return op_->getOperand(0); }
  Block *getTrueDest() const { return op_->getSuccessor(0); }
  Block *getFalseDest() const { return op_->getSuccessor(1); }
  // The index here selects a successor, not an operand: 0 means the values for the true edge,
  // although operand 0 is the condition.
  OperandRange getTrueDestOperands() const { return op_->getSuccessorOperands(0); }
  OperandRange getFalseDestOperands() const { return op_->getSuccessorOperands(1); }
};

}  // namespace vexil::cf
