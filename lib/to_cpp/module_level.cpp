// What shapes the output file rather than computing values: file selection,
// includes, verbatim text, global variables, classes and their fields.
#include <variant>

#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// A declarator with its optional initialiser and its own ";": globals and
// fields end themselves, as they stand where the tail adds only "\n".
LogicalResult emitDeclarationWithInitialValue(CppEmitter &emitter, Operation &op, Type type,
                                              StringRef name, Attribute initialValue) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitVariableDeclaration(op.getLoc(), type, name))) return failure();
  if (initialValue) {
    os << " = ";
    if (failed(emitter.emitAttribute(op.getLoc(), initialValue, type))) return failure();
  }
  os << ";";
  return success();
}

}  // namespace

LogicalResult printFileOp(CppEmitter &emitter, Operation &op) {
  FileOp file(&op);
  // An empty id selects no file: the output is then what lies outside files.
  StringRef fileId = emitter.getFileId();
  if (fileId.empty() || file.getId() != fileId) return success();
  for (Operation &nested : *file.getBody())
    if (failed(emitter.emitOperation(nested, /*trailingSemicolon=*/false))) return failure();
  return success();
}

LogicalResult printIncludeOp(CppEmitter &emitter, Operation &op) {
  IncludeOp include(&op);
  raw_indented_ostream &os = emitter.ostream();
  os << "#include ";
  if (include.getIsStandardInclude())
    os << "<" << include.getInclude() << ">";
  else
    os << "\"" << include.getInclude() << "\"";
  return success();
}

LogicalResult printVerbatimOp(CppEmitter &emitter, Operation &op) {
  VerbatimOp verbatim(&op);
  FailureOr<std::vector<VerbatimOp::ReplacementItem>> items = verbatim.parseFormatString();
  if (failed(items)) return failure();

  // The verifier gives every placeholder its argument.
  OperandRange args = verbatim.getFmtArgs();
  size_t nextArg = 0;
  for (const VerbatimOp::ReplacementItem &item : *items) {
    if (const StringRef *text = std::get_if<StringRef>(&item)) {
      emitter.ostream() << *text;
      continue;
    }
    if (failed(emitter.emitOperand(args[nextArg++], /*alreadyDelimited=*/false))) return failure();
  }
  return success();
}

LogicalResult printGlobalOp(CppEmitter &emitter, Operation &op) {
  GlobalOp global(&op);
  raw_indented_ostream &os = emitter.ostream();
  // C allows one storage class: extern wins over static.
  if (global.getExternSpecifier())
    os << "extern ";
  else if (global.getStaticSpecifier())
    os << "static ";
  if (global.getConstSpecifier()) os << "const ";
  return emitDeclarationWithInitialValue(emitter, op, global.getType(), global.getSymName(),
                                         global.getInitialValue());
}

LogicalResult printClassOp(CppEmitter &emitter, Operation &op) {
  ClassOp classOp(&op);
  raw_indented_ostream &os = emitter.ostream();
  os << getClassTypeKeyword(classOp.getClassType()) << " " << classOp.getSymName();
  if (classOp.getFinalSpecifier()) os << " final";
  os << " {\n";
  // Members of a class are private by default; those of a struct are public
  // already.
  if (classOp.getClassType() == ClassType::Class) os << " public:\n";
  os.indent();
  for (Operation &nested : *classOp.getBody())
    if (failed(emitter.emitOperation(nested, /*trailingSemicolon=*/false))) return failure();
  os.unindent() << "};";
  return success();
}

LogicalResult printFieldOp(CppEmitter &emitter, Operation &op) {
  FieldOp field(&op);
  return emitDeclarationWithInitialValue(emitter, op, field.getType(), field.getSymName(),
                                         field.getInitialValue());
}

}  // namespace vexil::emitc
