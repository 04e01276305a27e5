// The func dialect: functions, calls and returns.
#pragma once

#include "vexil/ir/builder.h"
#include "vexil/ir/region.h"

namespace vexil::func {

class FuncDialect {
 public:
  static StringRef getDialectNamespace() { return "func"; }
};

class FuncOp : public Op<FuncOp, OpKind::func_FuncOp> {
 public:
  using Op::Op;
  // A function without body; add the entry block with addEntryBlock.
  static void build(OpBuilder &b, OperationState &state, StringRef name, FunctionType type);
  StringRef getSymName() const;
  FunctionType getFunctionType() const;
  Region &getBody() const { return op_->getRegion(0); }
  bool isDeclaration() const { return getBody().empty(); }
  // Appends the entry block whose arguments are the inputs.
  Block *addEntryBlock();
};

class CallOp : public Op<CallOp, OpKind::func_CallOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef callee, ArrayRef<Type> results,
                    ArrayRef<Value> operands);
  StringRef getCallee() const;
  SymbolRefAttr getCalleeAttr() const;
};

class ReturnOp : public Op<ReturnOp, OpKind::func_ReturnOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, ArrayRef<Value> operands = {});
};

}  // namespace vexil::func
