// Expression bodies and loop conditions: what the emitter folds into one C
// expression must form a tree of C-expression operations whose root the
// yield returns.
//
// These checks run before the nested operations are visited, so a nested
// operation may still carry a null value or type; such cases are left to be
// reported at that operation.
#include "verifier_impl.h"

namespace vexil::verification {

LogicalResult Verifier::verifyExpression(Operation *op) {
  if (!isa<emitc::ExpressionOp>(op)) return success();
  Block &body = op->getRegion(0).front();
  if (body.getNumArguments() != op->getNumOperands())
    return op->emitOpError() << "body block has " << countOf(body.getNumArguments(), "argument")
                             << ", but the expression has "
                             << countOf(op->getNumOperands(), "operand");
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i)
    if (body.getArgument(i).getType() != op->getOperand(i).getType())
      return op->emitOpError() << "body block argument #" << i << " has type "
                               << body.getArgument(i).getType() << ", but operand #" << i
                               << " has type " << op->getOperand(i).getType();

  Operation &yield = body.back();
  if (!isa<emitc::YieldOp>(&yield))
    return yield.emitOpError() << "ends a block of 'emitc.expression', which must end in "
                                  "'emitc.yield'";

  for (Operation &inner : body) {
    if (&inner == &yield) break;
    if (!emitc::CExpressionInterface::classof(&inner))
      return inner.emitOpError() << "is not a C expression, so it cannot be inside "
                                    "'emitc.expression'";
    if (inner.getNumResults() != 1)
      return inner.emitOpError() << "inside 'emitc.expression' must have 1 result, found "
                                 << inner.getNumResults();
    uint64_t uses = 0;
    for (OpOperand &use : inner.getResult(0).getUses()) {
      if (use.getOwner()->getBlock() != &body)
        return inner.emitOpError() << "result is used outside its 'emitc.expression'";
      ++uses;
    }
    if (uses != 1)
      return inner.emitOpError() << "result must be used exactly once inside its "
                                    "'emitc.expression', found "
                                 << countOf(uses, "use");
  }

  if (yield.getNumOperands() != 1)
    return yield.emitOpError() << "must yield 1 value inside 'emitc.expression', found "
                               << yield.getNumOperands();
  Value root = yield.getOperand(0);
  if (!root || !root.getType()) return success();
  Operation *definer = root.getDefiningOp();
  if (!definer || definer->getBlock() != &body)
    return yield.emitOpError() << "must yield a value defined in the body of its "
                                  "'emitc.expression'";
  Type resultType = op->getResult(0).getType();
  if (root.getType() != resultType)
    return yield.emitOpError() << "yields " << root.getType()
                               << ", but the 'emitc.expression' has result type " << resultType;
  return success();
}

// The condition of a do-while loop is one expression and the yield of its
// value, so that it prints as the text between the parentheses of while.
LogicalResult Verifier::verifyDoCondition(Operation *op) {
  if (!isa<emitc::DoOp>(op)) return success();
  Block &block = op->getRegion(1).front();
  Operation &first = block.front();
  Operation &last = block.back();
  if (block.getNumOperations() != 2 || !isa<emitc::ExpressionOp>(&first) ||
      !isa<emitc::YieldOp>(&last))
    return op->emitOpError() << "condition region must hold one 'emitc.expression' followed by "
                                "'emitc.yield'";
  // A malformed expression is reported when it is visited.
  if (first.getNumResults() != 1 || !first.getResult(0).getType()) return success();
  Type type = first.getResult(0).getType();
  if (!type.isSignlessInteger(1))
    return op->emitOpError() << "condition must be i1, found " << type;
  if (last.getNumOperands() != 1 || last.getOperand(0) != first.getResult(0))
    return op->emitOpError() << "condition region must yield the result of its "
                                "'emitc.expression'";
  return success();
}

}  // namespace vexil::verification
