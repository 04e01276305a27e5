// What func.func and emitc.func have in common (a symbol name, a function
// type and a body whose entry arguments are the inputs), and what func.call
// and emitc.call have (a callee that names a function).
#pragma once

#include "vexil/dialects/ops.h"
#include "vexil/ir/builder.h"
#include "vexil/ir/region.h"

namespace vexil {

template <typename ConcreteOp, OpKind Kind>
class FunctionOpBase : public Op<ConcreteOp, Kind> {
 public:
  using Op<ConcreteOp, Kind>::Op;
  StringRef getSymName() const {
    auto a = this->op_->template getAttrOfType<StringAttr>(attr::kSymName);
    return a ? a.getValue() : StringRef();
  }
  // Null when absent or not a function type, in unverified IR.
  FunctionType getFunctionType() const {
    auto a = this->op_->template getAttrOfType<TypeAttr>(attr::kFunctionType);
    return a ? dyn_cast<FunctionType>(a.getValue()) : FunctionType();
  }
  Region &getBody() const { return this->op_->getRegion(0); }
  bool isDeclaration() const { return getBody().empty(); }
  // Appends the entry block whose arguments are the inputs.
  Block *addEntryBlock() {
    auto *block = new Block();
    for (Type t : getFunctionType().getInputs()) block->addArgument(t, this->getLoc());
    getBody().push_back(block);
    return block;
  }

 protected:
  // A function without body: the name, the type and an empty region.
  static void buildFunction(OpBuilder &b, OperationState &state, StringRef name,
                            FunctionType type) {
    state.addAttribute(attr::kSymName, b.getStringAttr(name));
    state.addAttribute(attr::kFunctionType, b.getTypeAttr(type));
    state.addRegion();
  }
};

template <typename ConcreteOp, OpKind Kind>
class SymbolCallOpBase : public Op<ConcreteOp, Kind> {
 public:
  using Op<ConcreteOp, Kind>::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef callee, ArrayRef<Type> results,
                    ArrayRef<Value> operands) {
    state.addAttribute(attr::kCallee, b.getSymbolRefAttr(callee));
    state.addTypes(results);
    state.addOperands(operands);
  }
  SymbolRefAttr getCalleeAttr() const {
    return this->op_->template getAttrOfType<SymbolRefAttr>(attr::kCallee);
  }
  // The callee's root name; empty when absent, in unverified IR.
  StringRef getCallee() const {
    SymbolRefAttr a = getCalleeAttr();
    return a ? a.getRootReference().getValue() : StringRef();
  }
};

}  // namespace vexil
