// The emitc dialect: operations that stand one to one for C constructs.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <variant>
#include <vector>

#include "vexil/dialects/function_op.h"
#include "vexil/dialects/ops.h"
#include "vexil/ir/builder.h"
#include "vexil/ir/region.h"

namespace vexil::emitc {

class EmitCDialect {
 public:
  static StringRef getDialectNamespace() { return "emitc"; }
};

// The C-expression answers of an operation class, from the Expr column of
// ops.def: NotExpr (not implemented), Pure (alwaysInline false,
// hasSideEffects false), Inline (true, false), Effects (false, true), Member
// (alwaysInline exactly when the result is an lvalue or an array).
enum class ExprKind : uint8_t { NotExpr, Pure, Inline, Effects, Member };

// The C-expression interface: the operations that can be written inside a C
// expression, and whether they must be (alwaysInline) and whether evaluating
// them has effects.
class CExpressionInterface : public OpState {
 public:
  using OpState::OpState;
  static ExprKind getExprKind(OpKind kind) { return kExprKinds[static_cast<size_t>(kind)]; }
  // Asked for every operation the emitter writes: inline here.
  static bool classof(const Operation *op) {
    return op && getExprKind(op->getKind()) != ExprKind::NotExpr;
  }
  bool alwaysInline() const {
    ExprKind kind = getExprKind(getOperation()->getKind());
    return kind == ExprKind::Inline || (kind == ExprKind::Member && memberAlwaysInline());
  }
  bool hasSideEffects() const;

 private:
  // The answers of each kind, the unregistered one last.
  static constexpr ExprKind kExprKinds[] = {
#define VEXIL_OP(NS, CLASS, NAME, MINOPS, MAXOPS, MINRES, MAXRES, MINREG, MAXREG, SUCC, TRAITS, \
                 EXPR, ...)                                                                     \
  ExprKind::EXPR,
#include "vexil/dialects/ops.def"
      ExprKind::NotExpr,
  };
  static_assert(std::size(kExprKinds) == static_cast<size_t>(OpKind::Unregistered) + 1,
                "one answer per kind");

  // A member access always inlines when it yields an lvalue or an array.
  bool memberAlwaysInline() const;
};

#define VEXIL_EMITC_SIMPLE_OP(CLASS)                                                         \
  class CLASS : public Op<CLASS, OpKind::emitc_##CLASS> {                                    \
   public:                                                                                   \
    using Op::Op;                                                                            \
    static void build(OpBuilder &b, OperationState &state, Type resultType,                  \
                      ArrayRef<Value> operands);                                             \
    static void build(OpBuilder &b, OperationState &state, Type resultType, Value operand) { \
      build(b, state, resultType, ArrayRef<Value>(operand));                                 \
    }                                                                                        \
    static void build(OpBuilder &b, OperationState &state, Type resultType, Value first,     \
                      Value second) {                                                        \
      Value operands[] = {first, second};                                                    \
      build(b, state, resultType, ArrayRef<Value>(operands));                                \
    }                                                                                        \
    static void build(OpBuilder &b, OperationState &state, Type resultType, Value first,     \
                      Value second, Value third) {                                           \
      Value operands[] = {first, second, third};                                             \
      build(b, state, resultType, ArrayRef<Value>(operands));                                \
    }                                                                                        \
    Value getResult() const { return op_->getResult(0); }                                    \
  };

// Operators with one, two or three operands and one result; the operands
// may be given one by one or as a list.
VEXIL_EMITC_SIMPLE_OP(AddOp)
VEXIL_EMITC_SIMPLE_OP(SubOp)
VEXIL_EMITC_SIMPLE_OP(MulOp)
VEXIL_EMITC_SIMPLE_OP(DivOp)
VEXIL_EMITC_SIMPLE_OP(RemOp)
VEXIL_EMITC_SIMPLE_OP(BitwiseAndOp)
VEXIL_EMITC_SIMPLE_OP(BitwiseOrOp)
VEXIL_EMITC_SIMPLE_OP(BitwiseXorOp)
VEXIL_EMITC_SIMPLE_OP(BitwiseLeftShiftOp)
VEXIL_EMITC_SIMPLE_OP(BitwiseRightShiftOp)
VEXIL_EMITC_SIMPLE_OP(LogicalAndOp)
VEXIL_EMITC_SIMPLE_OP(LogicalOrOp)
VEXIL_EMITC_SIMPLE_OP(BitwiseNotOp)
VEXIL_EMITC_SIMPLE_OP(LogicalNotOp)
VEXIL_EMITC_SIMPLE_OP(UnaryMinusOp)
VEXIL_EMITC_SIMPLE_OP(UnaryPlusOp)
VEXIL_EMITC_SIMPLE_OP(CastOp)
VEXIL_EMITC_SIMPLE_OP(ConditionalOp)
VEXIL_EMITC_SIMPLE_OP(AddressOfOp)
VEXIL_EMITC_SIMPLE_OP(DereferenceOp)
VEXIL_EMITC_SIMPLE_OP(LoadOp)
#undef VEXIL_EMITC_SIMPLE_OP

enum class CmpPredicate : int64_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5, three_way = 6 };
// "eq", "ne", ..., "three_way"; empty for a value outside the seven. And the
// predicate of such a name.
StringRef getCmpPredicateName(int64_t predicate);
std::optional<int64_t> lookupCmpPredicate(StringRef name);
// The predicate as the textual form may write it: a name of the seven or any
// integer, stored as a 64-bit integer. Null for another name; any other
// attribute is returned as it is.
Attribute readCmpPredicateSpelling(Context *ctx, Attribute written);

class CmpOp : public Op<CmpOp, OpKind::emitc_CmpOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, CmpPredicate predicate,
                    Value lhs, Value rhs);
  // The stored predicate number; may lie outside the seven in unverified IR.
  int64_t getPredicate() const;
  Value getResult() const { return op_->getResult(0); }
};

class ConstantOp : public Op<ConstantOp, OpKind::emitc_ConstantOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, Attribute value);
  Attribute getValue() const { return op_->getAttr(attr::kValue); }
  Value getResult() const { return op_->getResult(0); }
};

class LiteralOp : public Op<LiteralOp, OpKind::emitc_LiteralOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, StringRef value);
  StringRef getValue() const;
  Value getResult() const { return op_->getResult(0); }
};

class SubscriptOp : public Op<SubscriptOp, OpKind::emitc_SubscriptOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, Value value,
                    ArrayRef<Value> indices);
  Value getValue() const { return op_->getOperand(0); }
  OperandRange getIndices() const { return op_->getOperandGroup(1); }
  Value getResult() const { return op_->getResult(0); }
};

// `.member` and `->member`: one operand, the member's name, one result.
template <typename ConcreteOp, OpKind Kind>
class MemberAccessOp : public Op<ConcreteOp, Kind> {
 public:
  using Op<ConcreteOp, Kind>::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, StringRef member,
                    Value operand) {
    state.addTypes({&resultType, 1});
    state.addOperands({&operand, 1});
    state.addAttribute(attr::kMember, b.getStringAttr(member));
  }
  StringRef getMember() const {
    auto a = this->op_->template getAttrOfType<StringAttr>(attr::kMember);
    return a ? a.getValue() : StringRef();
  }
  Value getOperand() const { return this->op_->getOperand(0); }
  Value getResult() const { return this->op_->getResult(0); }
};

class MemberOp : public MemberAccessOp<MemberOp, OpKind::emitc_MemberOp> {
 public:
  using MemberAccessOp::MemberAccessOp;
};

class MemberOfPtrOp : public MemberAccessOp<MemberOfPtrOp, OpKind::emitc_MemberOfPtrOp> {
 public:
  using MemberAccessOp::MemberAccessOp;
};

class GetGlobalOp : public Op<GetGlobalOp, OpKind::emitc_GetGlobalOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, StringRef name);
  StringRef getName() const;
  SymbolRefAttr getNameAttr() const;
  Value getResult() const { return op_->getResult(0); }
};

class GetFieldOp : public Op<GetFieldOp, OpKind::emitc_GetFieldOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, StringRef fieldName);
  StringRef getFieldName() const;
  SymbolRefAttr getFieldNameAttr() const;
  Value getResult() const { return op_->getResult(0); }
};

class CallOp : public SymbolCallOpBase<CallOp, OpKind::emitc_CallOp> {
 public:
  using SymbolCallOpBase::SymbolCallOpBase;
};

// Shared accessors of the two opaque calls.
class CallOpaqueOp : public Op<CallOpaqueOp, OpKind::emitc_CallOpaqueOp> {
 public:
  using Op::Op;
  // Null arrays are left out of the operation.
  static void build(OpBuilder &b, OperationState &state, StringRef callee, ArrayRef<Type> results,
                    ArrayRef<Value> operands, ArrayAttr args = {}, ArrayAttr templateArgs = {});
  StringRef getCallee() const;
  // Null when absent; an empty array is present.
  ArrayAttr getArgs() const { return op_->getAttrOfType<ArrayAttr>(attr::kArgs); }
  ArrayAttr getTemplateArgs() const { return op_->getAttrOfType<ArrayAttr>(attr::kTemplateArgs); }
};

class MemberCallOpaqueOp : public Op<MemberCallOpaqueOp, OpKind::emitc_MemberCallOpaqueOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef callee, ArrayRef<Type> results,
                    Value receiver, ArrayRef<Value> operands, ArrayAttr args = {},
                    ArrayAttr templateArgs = {});
  StringRef getCallee() const;
  ArrayAttr getArgs() const { return op_->getAttrOfType<ArrayAttr>(attr::kArgs); }
  ArrayAttr getTemplateArgs() const { return op_->getAttrOfType<ArrayAttr>(attr::kTemplateArgs); }
  Value getReceiver() const { return op_->getOperand(0); }
  OperandRange getCallOperands() const { return op_->getOperandGroup(1); }
};

class VariableOp : public Op<VariableOp, OpKind::emitc_VariableOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Type resultType, Attribute value);
  Attribute getValue() const { return op_->getAttr(attr::kValue); }
  Value getResult() const { return op_->getResult(0); }
};

class AssignOp : public Op<AssignOp, OpKind::emitc_AssignOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Value var, Value value);
  Value getVar() const { return op_->getOperand(0); }
  Value getValue() const { return op_->getOperand(1); }
};

class YieldOp : public Op<YieldOp, OpKind::emitc_YieldOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Value result = Value());
  // The yielded value, or null.
  Value getResult() const { return op_->getNumOperands() ? op_->getOperand(0) : Value(); }
};

class ExpressionOp : public Op<ExpressionOp, OpKind::emitc_ExpressionOp> {
 public:
  using Op::Op;
  // Makes the body block with one argument per operand.
  static void build(OpBuilder &b, OperationState &state, Type resultType, ArrayRef<Value> operands,
                    bool doNotInline = false);
  Block *getBodyBlock() const;
  // The yield at the end of the body, or null in malformed IR.
  Operation *getYieldOp() const;
  // The operation whose result the body yields, or null.
  Operation *getRootOp() const;
  bool getDoNotInline() const { return op_->hasAttr(attr::kDoNotInline); }
  // True when an operation of the body (the yield excluded) has side effects.
  bool hasSideEffects() const;
  Value getResult() const { return op_->getResult(0); }
};

class IfOp : public Op<IfOp, OpKind::emitc_IfOp> {
 public:
  using Op::Op;
  // Makes the then block, and the else block when withElse.
  static void build(OpBuilder &b, OperationState &state, Value condition, bool withElse);
  Value getCondition() const { return op_->getOperand(0); }
  Region &getThenRegion() const { return op_->getRegion(0); }
  Region &getElseRegion() const { return op_->getRegion(1); }
};

class ForOp : public Op<ForOp, OpKind::emitc_ForOp> {
 public:
  using Op::Op;
  // Makes the body block with the induction variable.
  static void build(OpBuilder &b, OperationState &state, Value lower, Value upper, Value step);
  Value getLowerBound() const { return op_->getOperand(0); }
  Value getUpperBound() const { return op_->getOperand(1); }
  Value getStep() const { return op_->getOperand(2); }
  Region &getRegion() const { return op_->getRegion(0); }
  Block *getBody() const { return &op_->getRegion(0).front(); }
  Value getInductionVar() const { return getBody()->getArgument(0); }
};

class DoOp : public Op<DoOp, OpKind::emitc_DoOp> {
 public:
  using Op::Op;
  // Makes an empty body block and an empty condition block.
  static void build(OpBuilder &b, OperationState &state);
  Region &getBodyRegion() const { return op_->getRegion(0); }
  Region &getConditionRegion() const { return op_->getRegion(1); }
};

class SwitchOp : public Op<SwitchOp, OpKind::emitc_SwitchOp> {
 public:
  using Op::Op;
  // Makes the default region and one region per case, each with one block.
  static void build(OpBuilder &b, OperationState &state, Value arg, ArrayRef<int64_t> cases);
  Value getArg() const { return op_->getOperand(0); }
  // The case values; integers that do not fit 64 bits are truncated.
  std::vector<int64_t> getCases() const;
  Region &getDefaultRegion() const { return op_->getRegion(0); }
  unsigned getNumCases() const { return op_->getNumRegions() - 1; }
  Region &getCaseRegion(unsigned i) const { return op_->getRegion(i + 1); }
};

class FuncOp : public FunctionOpBase<FuncOp, OpKind::emitc_FuncOp> {
 public:
  using FunctionOpBase::FunctionOpBase;
  static void build(OpBuilder &b, OperationState &state, StringRef name, FunctionType type,
                    ArrayAttr specifiers = {});
  // Null when absent.
  ArrayAttr getSpecifiers() const { return op_->getAttrOfType<ArrayAttr>(attr::kSpecifiers); }
};

class DeclareFuncOp : public Op<DeclareFuncOp, OpKind::emitc_DeclareFuncOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef funcName);
  // The reference to the declared emitc.func, held under sym_name.
  SymbolRefAttr getSymName() const { return op_->getAttrOfType<SymbolRefAttr>(attr::kSymName); }
};

class ReturnOp : public Op<ReturnOp, OpKind::emitc_ReturnOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, Value operand = Value());
  Value getOperand() const { return op_->getNumOperands() ? op_->getOperand(0) : Value(); }
};

class FileOp : public Op<FileOp, OpKind::emitc_FileOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef id);
  StringRef getId() const;
  Block *getBody() const { return &op_->getRegion(0).front(); }
};

class IncludeOp : public Op<IncludeOp, OpKind::emitc_IncludeOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef include, bool isStandard);
  StringRef getInclude() const;
  bool getIsStandardInclude() const { return op_->hasAttr(attr::kIsStandardInclude); }
};

class VerbatimOp : public Op<VerbatimOp, OpKind::emitc_VerbatimOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef value,
                    ArrayRef<Value> fmtArgs = {});
  StringRef getValue() const;
  OperandRange getFmtArgs() const { return op_->getOperands(); }
  struct Placeholder {};
  using ReplacementItem = std::variant<StringRef, Placeholder>;
  // Splits the text into runs and "{}" placeholders; "{{" is one "{". Any
  // other "{" fails, with an error on the operation.
  FailureOr<std::vector<ReplacementItem>> parseFormatString() const;
};

// Splits a verbatim format string; on failure returns the byte offset of the
// offending "{" in errorOffset.
bool splitVerbatimFormat(StringRef text, std::vector<VerbatimOp::ReplacementItem> &items,
                         size_t &errorOffset);

class GlobalOp : public Op<GlobalOp, OpKind::emitc_GlobalOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef name, Type type,
                    Attribute initialValue = {}, bool isExtern = false, bool isStatic = false,
                    bool isConst = false);
  StringRef getSymName() const;
  Type getType() const;
  // Null when absent.
  Attribute getInitialValue() const { return op_->getAttr(attr::kInitialValue); }
  bool getExternSpecifier() const { return op_->hasAttr(attr::kExternSpecifier); }
  bool getStaticSpecifier() const { return op_->hasAttr(attr::kStaticSpecifier); }
  bool getConstSpecifier() const { return op_->hasAttr(attr::kConstSpecifier); }
};

enum class ClassType : uint32_t { Class = 0, Struct = 1 };
// "class" or "struct", and the class type of such a keyword.
StringRef getClassTypeKeyword(ClassType type);
std::optional<ClassType> lookupClassType(StringRef name);

class ClassOp : public Op<ClassOp, OpKind::emitc_ClassOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef name,
                    ClassType type = ClassType::Class, bool isFinal = false);
  StringRef getSymName() const;
  // From class_type, given as "class" / "struct" or as 0 / 1; Class when
  // absent.
  ClassType getClassType() const;
  bool getFinalSpecifier() const { return op_->hasAttr(attr::kFinalSpecifier); }
  Block *getBody() const { return &op_->getRegion(0).front(); }
};

class FieldOp : public Op<FieldOp, OpKind::emitc_FieldOp> {
 public:
  using Op::Op;
  static void build(OpBuilder &b, OperationState &state, StringRef name, Type type,
                    Attribute initialValue = {});
  StringRef getSymName() const;
  Type getType() const;
  Attribute getInitialValue() const { return op_->getAttr(attr::kInitialValue); }
};

}  // namespace vexil::emitc
