// The printers of storage access: address-of, dereference, subscript, member
// access, globals and fields. Most of them have no statement of their own:
// their text is written at each use, inside the user's expression.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// True when the access is being written as part of its user's expression.
bool isWrittenInline(CppEmitter &emitter, Operation &op) {
  return emitter.isEmittingExpression() && shouldBeInlined(&op);
}

// The value that an argument of an expression's body stands for: the
// expression's operand at the same position, followed outward; any other
// value is itself. Bounded, as malformed IR may feed a body argument back to
// its own expression.
Value getValueBehindExpressionArgument(Value value) {
  for (size_t steps = 0; steps < kMaxExpressionDepth; ++steps) {
    auto arg = dyn_cast<BlockArgument>(value);
    if (!arg) break;
    auto expression = dyn_cast_or_null<ExpressionOp>(arg.getOwner()->getParentOp());
    if (!expression || arg.getArgNumber() >= expression->getNumOperands()) break;
    value = expression->getOperand(arg.getArgNumber());
  }
  return value;
}

// True when value is a constant global, or an element of one however many
// subscripts deep, also when reached through the arguments of expression
// bodies.
bool isConstGlobalAccess(Operation &from, Value value) {
  value = getValueBehindExpressionArgument(value);
  while (auto subscript = dyn_cast_or_null<SubscriptOp>(value.getDefiningOp()))
    value = getValueBehindExpressionArgument(subscript.getValue());
  auto getGlobal = dyn_cast_or_null<GetGlobalOp>(value.getDefiningOp());
  if (!getGlobal || !getGlobal.getNameAttr()) return false;
  auto global = dyn_cast_or_null<GlobalOp>(
      SymbolTable::lookupNearestSymbolFrom(&from, getGlobal.getNameAttr()));
  return global && global.getConstSpecifier();
}

LogicalResult emitMemberAccess(CppEmitter &emitter, Value base, StringRef accessor,
                               StringRef member) {
  if (failed(emitter.emitOperand(base, /*alreadyDelimited=*/false))) return failure();
  emitter.ostream() << accessor << member;
  return success();
}

}  // namespace

LogicalResult printAddressOfOp(CppEmitter &emitter, Operation &op) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  Value operand = op.getOperand(0);
  // The address of a constant global is a pointer to const; the IR states a
  // non-constant pointer type, so the cast makes the C say the same.
  if (isConstGlobalAccess(op, operand)) {
    os << "(";
    if (failed(emitter.emitType(op.getLoc(), op.getResult(0).getType()))) return failure();
    os << ")(&";
    if (failed(emitter.emitOperand(operand, /*alreadyDelimited=*/false))) return failure();
    os << ")";
    return success();
  }
  os << "&";
  return emitter.emitOperand(operand, /*alreadyDelimited=*/false);
}

LogicalResult printDereferenceOp(CppEmitter &emitter, Operation &op) {
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  emitter.ostream() << "*";
  return emitter.emitOperand(op.getOperand(0), /*alreadyDelimited=*/false);
}

LogicalResult printSubscriptOp(CppEmitter &emitter, Operation &op) {
  if (!isWrittenInline(emitter, op)) return success();
  auto subscript = cast<SubscriptOp>(&op);
  if (failed(emitter.emitOperand(subscript.getValue(), /*alreadyDelimited=*/false)))
    return failure();
  raw_indented_ostream &os = emitter.ostream();
  for (Value index : subscript.getIndices()) {
    os << "[";
    if (failed(emitter.emitOperand(index, /*alreadyDelimited=*/true))) return failure();
    os << "]";
  }
  return success();
}

LogicalResult printMemberOp(CppEmitter &emitter, Operation &op) {
  auto member = cast<MemberOp>(&op);
  // A member that names storage is written at each use; one of any other
  // type is a value copied into a variable of its own.
  if (isa<LValueType, ArrayType>(op.getResult(0).getType())) {
    if (!isWrittenInline(emitter, op)) return success();
  } else if (failed(emitter.emitAssignPrefix(op))) {
    return failure();
  }
  return emitMemberAccess(emitter, member.getOperand(), ".", member.getMember());
}

LogicalResult printMemberOfPtrOp(CppEmitter &emitter, Operation &op) {
  if (!isWrittenInline(emitter, op)) return success();
  auto member = cast<MemberOfPtrOp>(&op);
  return emitMemberAccess(emitter, member.getOperand(), "->", member.getMember());
}

LogicalResult printGetGlobalOp(CppEmitter &emitter, Operation &op) {
  if (isWrittenInline(emitter, op)) emitter.ostream() << cast<GetGlobalOp>(&op).getName();
  return success();
}

LogicalResult printGetFieldOp(CppEmitter &emitter, Operation &op) {
  if (isWrittenInline(emitter, op)) emitter.ostream() << cast<GetFieldOp>(&op).getFieldName();
  return success();
}

}  // namespace vexil::emitc
