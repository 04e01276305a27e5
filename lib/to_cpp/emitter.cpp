// The entry of the translation, the per-operation dispatch and the statement
// tail that ends what each printer wrote.
#include <optional>

#include "cpp_emitter.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

namespace vexil::emitc {
namespace {

// Directly in a module, a file or a class only declarations stand. A call
// with one result initialises the variable it declares; one without results
// is a bare statement, and one with several binds them with a std::tie
// assignment, a statement too: C has no place for either there. (With
// declarations at the top, several results there already fail for want of
// declared variables.)
LogicalResult checkDeclarationLevel(Operation &op, bool declareVariablesAtTop) {
  unsigned numResults = op.getNumResults();
  bool statement =
      numResults > 1 ? !declareVariablesAtTop : numResults == 0 && getOpRow(op.getKind()).call;
  if (!statement) return success();
  Operation *parent = op.getParentOp();
  if (!parent || !isa<ModuleOp, FileOp, ClassOp>(parent)) return success();
  return op.emitOpError() << (numResults == 0 ? "without results" : "with several results")
                          << " cannot be emitted outside a function body";
}

// Whether op starts a statement or a declaration of its own where it stands,
// which a line directive may precede: not the module and file containers,
// which have no text of their own, nor what is written into its users.
bool startsOwnText(Operation &op) {
  if (isa<ModuleOp>(&op) || isa<FileOp>(&op)) return false;
  if (auto expr = dyn_cast<CExpressionInterface>(&op); expr && expr.alwaysInline()) return false;
  return !(isa<ExpressionOp>(&op) && shouldBeInlined(&op));
}

}  // namespace

CppEmitter::CppEmitter(raw_ostream &os, bool declareVariablesAtTop, StringRef fileId)
    : out(os), declareVariablesAtTop(declareVariablesAtTop), fileId(fileId) {}

CppEmitter::CppEmitter(raw_ostream &os, const TranslateToCppOptions &options,
                       const LineCountingStream *lines)
    : CppEmitter(os, options.declareVariablesAtTop, options.fileId) {
  lineCounter = options.emitLineDirectives ? lines : nullptr;
  if (options.namesFromSource) names.keepSourceNames(isUsableSourceName);
}

LogicalResult CppEmitter::emitOperation(Operation &op, bool trailingSemicolon) {
  const OpRow &row = getOpRow(op.getKind());
  Printer printer = row.printer;
  if (!printer) return op.emitOpError("unable to find printer for op");
  if (failed(checkDeclarationLevel(op, declareVariablesAtTop))) return failure();
  if (lineCounter && !isEmittingExpression() && startsOwnText(op)) emitLineDirective(op.getLoc());
  // Printers of bodies call back here for each nested operation.
  if (op.getNumRegions() != 0) {
    if (regionDepth >= kMaxRegionDepth)
      return op.emitError("region nesting exceeds ")
             << static_cast<uint64_t>(kMaxRegionDepth) << " levels";
    ++regionDepth;
    LogicalResult printed = printer(*this, op);
    --regionDepth;
    if (failed(printed)) return failure();
  } else if (failed(printer(*this, op))) {
    return failure();
  }

  // An operation written into its user's expression ends no statement.
  if (auto expr = dyn_cast<CExpressionInterface>(&op); expr && expr.alwaysInline())
    return success();
  if (isEmittingExpression()) return success();
  if (isa<ExpressionOp>(&op) && shouldBeInlined(&op)) return success();

  // Outside function bodies only declarations stand, and a result that
  // reaches here was written as one ("int32_t v1 = 7" for a constant at
  // module level, a data member in a class): it needs its ";" there too.
  // With declarations at the top, a result there has no variable to be
  // assigned to: it either failed or wrote nothing.
  bool semicolon = trailingSemicolon ? row.end == StatementEnd::Semicolon
                                     : op.getNumResults() != 0 && !declareVariablesAtTop;
  out.endLine(semicolon ? StringRef(";\n", 2) : StringRef("\n", 1));
  return success();
}

LogicalResult printModuleOp(CppEmitter &emitter, Operation &op) {
  for (Operation &nested : ModuleOp(&op).getBodyRegion().getOps())
    if (failed(emitter.emitOperation(nested, /*trailingSemicolon=*/false))) return failure();
  return success();
}

LogicalResult translateVerifiedToCpp(Operation *op, raw_ostream &os, bool declareVariablesAtTop,
                                     StringRef fileId) {
  CppEmitter emitter(os, declareVariablesAtTop, fileId);
  return emitter.emitOperation(*op, /*trailingSemicolon=*/false);
}

LogicalResult translateVerifiedToCpp(Operation *op, raw_ostream &os,
                                     const TranslateToCppOptions &options) {
  // Line directives need to know which line the compiler counts: the text
  // goes through a stream that counts its line ends.
  std::optional<LineCountingStream> counter;
  if (options.emitLineDirectives) counter.emplace(os);
  raw_ostream &target = counter ? static_cast<raw_ostream &>(*counter) : os;
  if (options.emitHeaderComment) writeHeaderComment(target, op);
  CppEmitter emitter(target, options, counter ? &*counter : nullptr);
  if (options.namesFromSource) emitter.collectKnownNames(op);
  return emitter.emitOperation(*op, /*trailingSemicolon=*/false);
}

TopLevelCppWriter::TopLevelCppWriter(raw_ostream &os, bool declareVariablesAtTop, StringRef fileId)
    : emitter_(std::make_unique<CppEmitter>(os, declareVariablesAtTop, fileId)) {}

TopLevelCppWriter::~TopLevelCppWriter() = default;

LogicalResult TopLevelCppWriter::write(Operation &op) {
  return emitter_->emitModuleBodyOperation(op);
}

// The module's own statement end.
void TopLevelCppWriter::finish() {
  emitter_->ostream() << "\n";
  emitter_->ostream().flush();
}

// The emitter reads operands, regions and attributes as the verifier
// guarantees them; IR that was never verified (built with the builder and
// handed over directly) is verified first, so that it fails with the
// verifier's diagnostic instead of being read out of bounds.
LogicalResult translateToCpp(Operation *op, raw_ostream &os, bool declareVariablesAtTop,
                             StringRef fileId) {
  // Without an operation there is no context to report through.
  if (!op) return failure();
  if (failed(verify(op))) return failure();
  return translateVerifiedToCpp(op, os, declareVariablesAtTop, fileId);
}

LogicalResult translateToCpp(Operation *op, raw_ostream &os, const TranslateToCppOptions &options) {
  if (!op) return failure();
  if (failed(verify(op))) return failure();
  return translateVerifiedToCpp(op, os, options);
}

}  // namespace vexil::emitc
