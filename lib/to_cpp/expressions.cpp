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

FailureOr<int> getOperatorPrecedence(Operation *op) {
  switch (op->getKind()) {
    case OpKind::emitc_AddressOfOp:
      return 15;
    case OpKind::emitc_AddOp:
      return 12;
    case OpKind::emitc_BitwiseAndOp:
      return 7;
    case OpKind::emitc_BitwiseLeftShiftOp:
      return 11;
    case OpKind::emitc_BitwiseNotOp:
      return 15;
    case OpKind::emitc_BitwiseOrOp:
      return 5;
    case OpKind::emitc_BitwiseRightShiftOp:
      return 11;
    case OpKind::emitc_BitwiseXorOp:
      return 6;
    case OpKind::emitc_CallOp:
    case OpKind::emitc_CallOpaqueOp:
      return 16;
    case OpKind::emitc_CastOp:
      return 15;
    case OpKind::emitc_CmpOp: {
      // eq, ne, lt, le, gt, ge, three_way: <=> binds tighter than the
      // relations, which bind tighter than the equalities.
      static constexpr int kCmpPrecedences[] = {8, 8, 9, 9, 9, 9, 10};
      int64_t predicate = CmpOp(op).getPredicate();
      if (predicate < 0 || predicate >= static_cast<int64_t>(std::size(kCmpPrecedences)))
        return op->emitError("unsupported cmp predicate");
      return kCmpPrecedences[predicate];
    }
    case OpKind::emitc_ConditionalOp:
      return 2;
    case OpKind::emitc_ConstantOp:
      // C reads "-1" as the unary minus of 1, and "(int64_t) 1" as a cast:
      // ranking them so keeps "-" and "-1" from running together into the
      // decrement "--1".
      return isWrittenWithMinus(ConstantOp(op).getValue()) ||
                     needsCastInExpression(ConstantOp(op).getValue())
                 ? 15
                 : 17;
    case OpKind::emitc_DereferenceOp:
      return 15;
    case OpKind::emitc_DivOp:
      return 13;
    case OpKind::emitc_LiteralOp:
      return LiteralOp(op).getValue().starts_with('-') ? 15 : 18;
    case OpKind::emitc_GetGlobalOp:
    case OpKind::emitc_GetFieldOp:
      return 18;
    case OpKind::emitc_LoadOp:
      return 16;
    case OpKind::emitc_LogicalAndOp:
      return 4;
    case OpKind::emitc_LogicalNotOp:
      return 15;
    case OpKind::emitc_LogicalOrOp:
      return 3;
    case OpKind::emitc_MemberOfPtrOp:
    case OpKind::emitc_MemberOp:
      return 17;
    case OpKind::emitc_MulOp:
    case OpKind::emitc_RemOp:
      return 13;
    case OpKind::emitc_SubOp:
      return 12;
    case OpKind::emitc_SubscriptOp:
      return 17;
    case OpKind::emitc_UnaryMinusOp:
    case OpKind::emitc_UnaryPlusOp:
      return 15;
    default:
      return op->emitError("unsupported operation");
  }
}

bool shouldBeInlined(Operation *op) {
  if (auto expr = dyn_cast<CExpressionInterface>(op)) {
    if (expr.alwaysInline()) return true;
    return isa<ExpressionOp>(op->getParentOp());
  }
  auto expression = dyn_cast<ExpressionOp>(op);
  if (!expression) return false;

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

LogicalResult CppEmitter::pushExpressionPrecedence(Operation &op, int precedence) {
  if (expressionPrecedences.size() >= kMaxExpressionDepth)
    return op.emitError("expression nesting exceeds ")
           << static_cast<uint64_t>(kMaxExpressionDepth) << " levels";
  expressionPrecedences.push_back(precedence);
  return success();
}

LogicalResult CppEmitter::emitOperand(Value value, bool alreadyDelimited) {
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

  Operation *def = value.getDefiningOp();
  if (def && shouldBeInlined(def)) {
    if (!isEmittingExpression()) return emitExpression(def);

    Operation *op = getExpressionRoot(def);
    FailureOr<int> precedence = getOperatorPrecedence(op);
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
  FailureOr<int> precedence = getOperatorPrecedence(op);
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
