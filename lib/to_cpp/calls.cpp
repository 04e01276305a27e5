// The printers of calls (by symbol, opaque, and opaque member calls) and the
// comma-separated operand lists that other printers share.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

bool isArgumentSelector(Attribute attr) {
  auto integer = dyn_cast<IntegerAttr>(attr);
  return integer && integer.getType().isIndex();
}

// The receiver of a member call is written bare when it binds at least as
// tightly as member access (a name, an element or member access); an inlined
// expression of a looser operator, such as a pointer sum, gets parentheses so
// that the call applies to the whole.
LogicalResult emitReceiver(CppEmitter &emitter, Value receiver) {
  bool parenthesize = false;
  Operation *def = receiver.getDefiningOp();
  if (def && shouldBeInlined(def)) {
    Operation *root = def;
    if (auto expression = dyn_cast<ExpressionOp>(def))
      if (Operation *exprRoot = expression.getRootOp()) root = exprRoot;
    FailureOr<Precedence> precedence = getOperatorPrecedence(root);
    if (failed(precedence)) return failure();
    parenthesize = *precedence < Precedence::Access;
  }
  raw_indented_ostream &os = emitter.ostream();
  if (parenthesize) os << "(";
  if (failed(emitter.emitOperand(receiver, /*alreadyDelimited=*/false))) return failure();
  if (parenthesize) os << ")";
  return success();
}

// Everything of an opaque call after the receiver: callee, template
// arguments, arguments. Selectors index callOperands.
LogicalResult printOpaqueCallCommon(CppEmitter &emitter, Operation &op, StringRef callee,
                                    ArrayAttr templateArgs, ArrayAttr args,
                                    OperandRange callOperands) {
  raw_indented_ostream &os = emitter.ostream();
  os << callee;
  // An index in the template list is a number, never a selector.
  if (templateArgs) {
    os << "<";
    bool first = true;
    for (Attribute arg : templateArgs) {
      if (!first) os << ", ";
      first = false;
      if (failed(emitter.emitAttribute(op.getLoc(), arg))) return failure();
    }
    os << ">";
  }
  os << "(";
  if (!args) {
    bool first = true;
    for (Value operand : callOperands) {
      if (!first) os << ", ";
      first = false;
      if (failed(emitter.emitOperand(operand, /*alreadyDelimited=*/true))) return failure();
    }
  } else {
    bool first = true;
    for (Attribute arg : args) {
      if (!first) os << ", ";
      first = false;
      if (isArgumentSelector(arg)) {
        Value operand = callOperands[static_cast<size_t>(cast<IntegerAttr>(arg).getInt())];
        if (failed(emitter.emitOperand(operand, /*alreadyDelimited=*/false))) return failure();
      } else if (failed(emitter.emitAttribute(op.getLoc(), arg))) {
        return failure();
      }
    }
  }
  os << ")";
  return success();
}

}  // namespace

LogicalResult CppEmitter::emitOperands(Operation &op) {
  bool first = true;
  for (Value operand : op.getOperands()) {
    if (!first) out << ", ";
    first = false;
    if (failed(emitOperand(operand, /*alreadyDelimited=*/true))) return failure();
  }
  return success();
}

LogicalResult CppEmitter::emitOperandsAndAttributes(Operation &op, ArrayRef<StringRef> exclude) {
  if (failed(emitOperands(op))) return failure();
  auto isExcluded = [&](const NamedAttribute &attr) {
    for (StringRef name : exclude)
      if (name == attr.getName()) return true;
    return false;
  };
  bool first = true;
  for (const NamedAttribute &attr : op.getAttrs()) {
    if (isExcluded(attr)) continue;
    if (!first || op.getNumOperands() != 0) out << ", ";
    first = false;
    out << "/* " << attr.getName() << " */";
    if (failed(emitAttribute(op.getLoc(), attr.getValue()))) return failure();
  }
  return success();
}

LogicalResult printCallOperation(CppEmitter &emitter, Operation *op, StringRef callee) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitAssignPrefix(*op))) return failure();
  os << callee << "(";
  if (failed(emitter.emitOperands(*op))) return failure();
  os << ")";
  return success();
}

LogicalResult printCallOp(CppEmitter &emitter, Operation &op) {
  if (auto call = dyn_cast<CallOp>(&op)) return printCallOperation(emitter, &op, call.getCallee());
  if (auto call = dyn_cast<func::CallOp>(&op))
    return printCallOperation(emitter, &op, call.getCallee());
  return op.emitOpError("unable to find printer for op");
}

LogicalResult printCallOpaqueOp(CppEmitter &emitter, Operation &op) {
  auto call = cast<CallOpaqueOp>(&op);
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  return printOpaqueCallCommon(emitter, op, call.getCallee(), call.getTemplateArgs(),
                               call.getArgs(), op.getOperands());
}

LogicalResult printMemberCallOpaqueOp(CppEmitter &emitter, Operation &op) {
  auto call = cast<MemberCallOpaqueOp>(&op);
  OperandRange callOperands = call.getCallOperands();
  if (failed(emitter.emitAssignPrefix(op))) return failure();
  Value receiver = call.getReceiver();
  if (failed(emitReceiver(emitter, receiver))) return failure();
  // A receiver that names a pointer variable (an lvalue of a pointer) is
  // reached through the pointer as well.
  Type receiverType = receiver.getType();
  if (auto lvalue = dyn_cast<LValueType>(receiverType)) receiverType = lvalue.getValueType();
  emitter.ostream() << (isa<PointerType>(receiverType) ? "->" : ".");
  return printOpaqueCallCommon(emitter, op, call.getCallee(), call.getTemplateArgs(),
                               call.getArgs(), callOperands);
}

}  // namespace vexil::emitc
