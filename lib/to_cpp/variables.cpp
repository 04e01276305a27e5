// Result bindings: what stands before an operation's value in its statement
// (a declaration, an assignment, a std::tie list or nothing), and C
// declarators.
#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

bool isAlwaysInlined(Operation *op) {
  auto expr = dyn_cast<CExpressionInterface>(op);
  return expr && expr.alwaysInline();
}

}  // namespace

LogicalResult CppEmitter::emitAssignPrefixInFull(Operation &op) {
  // Inside an expression the value is part of its user's text.
  if (isEmittingExpression()) return success();
  switch (op.getNumResults()) {
    case 0:
      return success();
    case 1:
      if (declareVariablesAtTop) return emitVariableAssignment(op.getResult(0));
      return declareResult(op.getResult(0), " = ");
    default:
      break;
  }
  if (declareVariablesAtTop) {
    // An undeclared result would be assigned to a variable that no line
    // declares: the C text would not compile although we reported success.
    for (OpResult result : op.getResults())
      if (!hasValueName(result))
        return op.emitOpError("result variable for the operation has not been declared");
  } else {
    for (OpResult result : op.getResults())
      if (failed(emitVariableDeclaration(result, /*trailingSemicolon=*/true))) return failure();
  }
  out << "std::tie(";
  bool first = true;
  for (OpResult result : op.getResults()) {
    if (!first) out << ", ";
    first = false;
    out << getOrCreateName(result);
  }
  out << ") = ";
  return success();
}

LogicalResult CppEmitter::emitVariableAssignment(OpResult result) {
  std::optional<EmittedName> name = findName(result);
  if (!name)
    return result.getOwner()->emitOpError(
        "result variable for the operation has not been declared");
  writeNameThen(out, *name, " = ");
  return success();
}

namespace {
void writeDeclaredName(raw_indented_ostream &out, StringRef name, StringRef suffix) {
  out << name;
  out.writeInLine(suffix);
}
void writeDeclaredName(raw_indented_ostream &out, const EmittedName &name, StringRef suffix) {
  writeNameThen(out, name, suffix);
}

// The type, the declared name and suffix (no line end); C puts array
// extents after the name, not after the element type.
template <typename Name>
[[gnu::always_inline]] inline LogicalResult emitDeclarator(CppEmitter &emitter, Location loc,
                                                           Type type, const Name &name,
                                                           StringRef suffix) {
  raw_indented_ostream &out = emitter.ostream();
  if (auto arrayType = dyn_cast<ArrayType>(type)) {
    std::vector<int64_t> extents;
    if (failed(emitter.emitTypeAndBlank(loc, getArrayElementType(arrayType, extents))))
      return failure();
    out << name;
    for (int64_t extent : extents) out << "[" << extent << "]";
    out.writeInLine(suffix);
    return success();
  }
  if (failed(emitter.emitTypeAndBlank(loc, type))) return failure();
  writeDeclaredName(out, name, suffix);
  return success();
}
}  // namespace

LogicalResult CppEmitter::declareResult(OpResult result, StringRef suffix) {
  // Nearly every declaration: a result held in a variable, a "v" name and
  // a type written before, which go out as one piece, the type's text and
  // the "v" kept together. Only this case is handled here, so that the
  // function stays small enough to need no frame of its own.
  if (declareResultQuickly(result, suffix)) return success();
  return declareResultInFull(result, suffix);
}

LogicalResult CppEmitter::declareResultInFull(OpResult result, StringRef suffix) {
  Operation *owner = result.getOwner();
  // Such a result is written at each use and never held in a variable.
  if (isAlwaysInlined(owner)) {
    out.writeInLine(suffix);
    return success();
  }
  Type type = result.getType();
  std::optional<EmittedName> name = createName(result);
  if (!name) return owner->emitError("result variable for the operation already declared");
  return emitDeclarator(*this, owner->getLoc(), type, *name, suffix);
}

LogicalResult CppEmitter::emitVariableDeclaration(OpResult result, bool trailingSemicolon) {
  // Such a result is written at each use and never held in a variable.
  if (isAlwaysInlined(result.getOwner())) return success();
  if (failed(declareResult(result, ""))) return failure();
  if (trailingSemicolon) out.endLine(";\n");
  return success();
}

LogicalResult CppEmitter::emitVariableDeclaration(Location loc, Type type, StringRef name) {
  return emitDeclarator(*this, loc, type, name, "");
}

LogicalResult CppEmitter::emitVariableDeclaration(Location loc, Type type,
                                                  const EmittedName &name) {
  return emitDeclarator(*this, loc, type, name, "");
}

}  // namespace vexil::emitc
