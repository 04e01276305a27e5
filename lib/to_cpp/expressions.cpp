// Which operations are written inside the C expression of their user, and the
// parentheses that C precedence then asks for.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// Whether the literal text of a constant starts with "-".
bool isWrittenWithMinus(Attribute value) {
  if (auto integer = dyn_cast_or_null<IntegerAttr>(value)) {
    auto intType = dyn_cast<IntegerType>(integer.getType());
    bool isSigned = isa<IndexType>(integer.getType()) ||
                    (intType && !intType.isUnsigned() && intType.getWidth() != 1);
    return isSigned && integer.getValue().isNegative();
  }
  if (auto floating = dyn_cast_or_null<FloatAttr>(value))
    return !floating.getValue().isNaN() && floating.getValue().isNegative();
  if (auto opaque = dyn_cast_or_null<OpaqueAttr>(value)) return opaque.getValue().starts_with('-');
  return false;
}

// An expression stands for its root; an expression without a root keeps
// itself, which has no precedence and so is reported.
Operation *getExpressionRoot(Operation *op) {
  if (auto expression = dyn_cast<ExpressionOp>(op))
    if (Operation *root = expression.getRootOp()) return root;
  return op;
}

}  // namespace

// C reads "-1" as the unary minus of 1, and "(int64_t) 1" as a cast: ranking
// them so keeps "-" and "-1" from running together into the decrement "--1".
FailureOr<Precedence> getConstantPrecedence(Operation &op) {
  Attribute value = ConstantOp(&op).getValue();
  return isWrittenWithMinus(value) || needsCastInExpression(value) ? Precedence::Prefix
                                                                   : Precedence::Access;
}

FailureOr<Precedence> getLiteralPrecedence(Operation &op) {
  return LiteralOp(&op).getValue().starts_with('-') ? Precedence::Prefix : Precedence::Primary;
}

bool shouldInlineExpression(ExpressionOp expression) {
  Operation *op = expression;

  auto root = dyn_cast<CExpressionInterface>(expression.getRootOp());
  if (root && root.alwaysInline()) return true;
  if (expression.getDoNotInline()) return false;

  if (op->getNumResults() != 1) return false;
  Value result = op->getResult(0);
  if (!result.hasOneUse()) return false;
  Operation *user = result.getUses().begin()->getOwner();
  // Expressions fold only into statement-like users, never into another
  // expression-forming operation.
  if (isa<ExpressionOp>(user) || isa<CExpressionInterface>(user)) return false;
  if (!expression.hasSideEffects()) return true;

  // Moving an evaluation with effects is sound only past nothing.
  if (op->getNextNode() != user) return false;
  if (isa<ReturnOp, IfOp, SwitchOp>(user)) return true;
  if (auto assign = dyn_cast<AssignOp>(user))
    return assign.getValue() == result &&
           isa_and_nonnull<VariableOp>(assign.getVar().getDefiningOp());
  return false;
}

LogicalResult CppEmitter::pushExpressionPrecedence(Operation &op, Precedence precedence) {
  if (expressionPrecedences.size() >= kMaxExpressionDepth)
    return op.emitError("expression nesting exceeds ")
           << static_cast<uint64_t>(kMaxExpressionDepth) << " levels";
  expressionPrecedences.push_back(precedence);
  return success();
}

LogicalResult CppEmitter::emitOperandInFull(Value value, bool alreadyDelimited) {
  // An argument of an expression's body stands for the expression's operand
  // at the same position. Following it is a loop, bounded because malformed
  // IR may feed a body argument back to its own expression.
  for (size_t steps = 0;; ++steps) {
    auto arg = dyn_cast<BlockArgument>(value);
    if (!arg) break;
    auto expression = dyn_cast<ExpressionOp>(arg.getOwner()->getParentOp());
    if (!expression || arg.getArgNumber() >= expression->getNumOperands()) break;
    if (steps >= kMaxExpressionDepth)
      return expression.emitError("expression nesting exceeds ")
             << static_cast<uint64_t>(kMaxExpressionDepth) << " levels";
    value = expression->getOperand(arg.getArgNumber());
    alreadyDelimited = false;
  }

  auto result = dyn_cast<OpResult>(value);
  if (!result) {
    out << getOrCreateName(value);
    return success();
  }
  // A result that has a name was declared, so it is not written into its
  // users: the lookup, which the name needs anyway, answers first, and only
  // a result without a name (one written into its users, or one used before
  // its declaration) asks whether it is inlined. (emitOperand answered the
  // "v" names; a result reaches here with another name, with none, or as
  // what an expression's body argument stands for.)
  if (std::optional<EmittedName> name = findName(value)) {
    out << *name;
    return success();
  }
  Operation *def = result.getOwner();
  if (shouldBeInlined(def)) {
    if (!isEmittingExpression()) return emitExpression(def);

    Operation *op = getExpressionRoot(def);
    FailureOr<Precedence> precedence = getOperatorPrecedence(op);
    if (failed(precedence)) return failure();
    // Equal precedence is parenthesized too: whether a tie may go without
    // depends on associativity and on the operand's side, which we do not
    // track.
    bool parenthesize = !alreadyDelimited && expressionPrecedences.back() >= *precedence;
    if (parenthesize) out << "(";
    if (failed(pushExpressionPrecedence(*op, *precedence))) return failure();
    if (failed(emitOperation(*op, /*trailingSemicolon=*/false))) return failure();
    if (parenthesize) out << ")";
    expressionPrecedences.pop_back();
    return success();
  }

  out << getOrCreateName(value);
  return success();
}

LogicalResult CppEmitter::emitExpression(Operation *op) {
  op = getExpressionRoot(op);
  FailureOr<Precedence> precedence = getOperatorPrecedence(op);
  if (failed(precedence)) return failure();
  if (failed(pushExpressionPrecedence(*op, *precedence))) return failure();
  if (failed(emitOperation(*op, /*trailingSemicolon=*/false))) return failure();
  expressionPrecedences.pop_back();
  return success();
}

LogicalResult printExpressionOp(CppEmitter &emitter, Operation &op) {
  // An inlined expression is written where its user writes the operand.
  if (shouldBeInlined(&op)) return success();
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  return emitter.emitExpression(&op);
}

}  // namespace vexil::emitc
