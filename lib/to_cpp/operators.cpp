// The printers of the C operators: the two-operand operators and comparisons,
// the unary operators, the conditional operator and the cast. Grouping
// parentheses come from emitOperand; these printers write only the operators.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

struct OperatorText {
  OpKind kind;
  const char *text;
};

constexpr OperatorText kBinaryOperators[] = {
    {OpKind::emitc_AddOp, "+"},
    {OpKind::emitc_SubOp, "-"},
    {OpKind::emitc_MulOp, "*"},
    {OpKind::emitc_DivOp, "/"},
    {OpKind::emitc_RemOp, "%"},
    {OpKind::emitc_BitwiseAndOp, "&"},
    {OpKind::emitc_BitwiseOrOp, "|"},
    {OpKind::emitc_BitwiseXorOp, "^"},
    {OpKind::emitc_BitwiseLeftShiftOp, "<<"},
    {OpKind::emitc_BitwiseRightShiftOp, ">>"},
    {OpKind::emitc_LogicalAndOp, "&&"},
    {OpKind::emitc_LogicalOrOp, "||"},
};

constexpr OperatorText kUnaryOperators[] = {
    {OpKind::emitc_BitwiseNotOp, "~"},
    {OpKind::emitc_LogicalNotOp, "!"},
    {OpKind::emitc_UnaryMinusOp, "-"},
    {OpKind::emitc_UnaryPlusOp, "+"},
};

// Indexed by the predicate number: eq, ne, lt, le, gt, ge, three_way.
constexpr const char *kCmpOperators[] = {"==", "!=", "<", "<=", ">", ">=", "<=>"};

template <size_t N>
const char *findOperatorText(const OperatorText (&table)[N], OpKind kind) {
  for (const OperatorText &entry : table)
    if (entry.kind == kind) return entry.text;
  return nullptr;
}

}  // namespace

LogicalResult printBinaryOperation(CppEmitter &emitter, Operation *op, StringRef operatorText) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitAssignPrefix(*op))) return failure();
  if (failed(emitter.emitOperand(op->getOperand(0), /*alreadyDelimited=*/false))) return failure();
  os << " " << operatorText << " ";
  return emitter.emitOperand(op->getOperand(1), /*alreadyDelimited=*/false);
}

LogicalResult printBinaryOp(CppEmitter &emitter, Operation &op) {
  if (auto cmp = dyn_cast<CmpOp>(&op)) {
    // Unverified IR may hold any number; an unchecked index would read past
    // the table.
    int64_t predicate = cmp.getPredicate();
    if (predicate < 0 || predicate >= static_cast<int64_t>(std::size(kCmpOperators)))
      return op.emitError("unsupported cmp predicate");
    return printBinaryOperation(emitter, &op, kCmpOperators[predicate]);
  }
  const char *text = findOperatorText(kBinaryOperators, op.getKind());
  if (!text) return op.emitOpError("unable to find printer for op");
  return printBinaryOperation(emitter, &op, text);
}

LogicalResult printUnaryOp(CppEmitter &emitter, Operation &op) {
  const char *text = findOperatorText(kUnaryOperators, op.getKind());
  if (!text) return op.emitOpError("unable to find printer for op");
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  emitter.ostream() << text;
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
  os << "(";
  if (failed(emitter.emitType(op.getLoc(), op.getResult(0).getType()))) return failure();
  os << ") ";
  return emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false);
}

}  // namespace vexil::emitc
