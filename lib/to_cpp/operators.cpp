// The printers of the C operators: the two-operand operators and comparisons,
// the unary operators, the conditional operator and the cast. Grouping
// parentheses come from emitOperand; these printers write only the operators.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// A comparison's C operator, with a blank on each side, and level, indexed
// by the predicate number: eq, ne, lt, le, gt, ge, three_way. <=> binds
// tighter than the relations, which bind tighter than the equalities.
struct Comparison {
  StringRef text;
  Precedence precedence;
};
constexpr Comparison kComparisons[] = {
    {" == ", Precedence::Equality},  {" != ", Precedence::Equality},
    {" < ", Precedence::Relational}, {" <= ", Precedence::Relational},
    {" > ", Precedence::Relational}, {" >= ", Precedence::Relational},
    {" <=> ", Precedence::ThreeWay},
};

// The comparison of a predicate. The verifier admits only the seven; the
// check keeps IR that skipped it from reading past the table.
const Comparison *findComparison(Operation &op) {
  int64_t predicate = CmpOp(&op).getPredicate();
  if (getCmpPredicateName(predicate).empty()) {
    op.emitError("unsupported cmp predicate");
    return nullptr;
  }
  return &kComparisons[predicate];
}

}  // namespace

LogicalResult printBinaryOperation(CppEmitter &emitter, Operation *op, StringRef operatorText) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitAssignPrefix(*op))) return failure();
  if (failed(emitter.emitOperand(op->getOperand(0), /*alreadyDelimited=*/false))) return failure();
  os.writeInLine(operatorText);
  return emitter.emitOperand(op->getOperand(1), /*alreadyDelimited=*/false);
}

FailureOr<Precedence> getCmpPrecedence(Operation &op) {
  const Comparison *comparison = findComparison(op);
  if (!comparison) return failure();
  return comparison->precedence;
}

// The operator text comes from the class's row; a comparison's from its
// predicate.
LogicalResult printBinaryOp(CppEmitter &emitter, Operation &op) {
  if (isa<CmpOp>(&op)) {
    const Comparison *comparison = findComparison(op);
    if (!comparison) return failure();
    return printBinaryOperation(emitter, &op, comparison->text);
  }
  return printBinaryOperation(emitter, &op, getOpRow(op.getKind()).operatorText);
}

LogicalResult printUnaryOp(CppEmitter &emitter, Operation &op) {
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  emitter.ostream().writeInLine(getOpRow(op.getKind()).operatorText);
  return emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false);
}

LogicalResult printConditionalOp(CppEmitter &emitter, Operation &op) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  if (failed(emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false))) return failure();
  os << " ? ";
  if (failed(emitter.emitOperand(op.getOperand(1), /*alreadyDelimited=*/false))) return failure();
  os << " : ";
  return emitter.emitOperand(op.getOperand(2), /*alreadyDelimited=*/false);
}

LogicalResult printCastOp(CppEmitter &emitter, Operation &op) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  os.writeInLine("(");
  if (failed(emitter.emitType(op.getLoc(), op.getResult(0).getType()))) return failure();
  os.writeInLine(") ");
  return emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false);
}

}  // namespace vexil::emitc
