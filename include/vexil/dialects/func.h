// The func dialect: functions, calls and returns.
#pragma once

#include "vexil/dialects/function_op.h"

namespace vexil::func {

class FuncDialect {
 public:
  static StringRef getDialectNamespace() { return "func"; }
};

class FuncOp : public FunctionOpBase<FuncOp, OpKind::func_FuncOp> {
 public:
  using FunctionOpBase::FunctionOpBase;
  // A function without body; add the entry block with addEntryBlock.
  static void build(OpBuilder &b, OperationState &state, StringRef name, FunctionType type) {
    buildFunction(b, state, name, type);
  }
};

class CallOp : public SymbolCallOpBase<CallOp, OpKind::func_CallOp> {
 public:
  using SymbolCallOpBase::SymbolCallOpBase;
};

class ReturnOp : public Op<ReturnOp, OpKind::func_ReturnOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, ArrayRef<Value> operands = {});
};

}  // namespace vexil::func
