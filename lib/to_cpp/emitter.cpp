// The entry of the translation, the per-operation dispatch and the statement
// tail that ends what each printer wrote.
#include <array>
#include <optional>
#include <utility>

#include "cpp_emitter.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

namespace vexil::emitc {
namespace {

constexpr size_t kNumOpKinds = static_cast<size_t>(OpKind::Unregistered) + 1;

// Every class with a printer. Classes left out (emitc.yield, unregistered
// operations) fall to "unable to find printer for op".
constexpr std::pair<OpKind, Printer> kPrinters[] = {
    {OpKind::builtin_ModuleOp, printModuleOp},
    {OpKind::cf_BranchOp, printBranchOp},
    {OpKind::cf_CondBranchOp, printCondBranchOp},
    {OpKind::emitc_AddOp, printBinaryOp},
    {OpKind::emitc_SubOp, printBinaryOp},
    {OpKind::emitc_MulOp, printBinaryOp},
    {OpKind::emitc_DivOp, printBinaryOp},
    {OpKind::emitc_RemOp, printBinaryOp},
    {OpKind::emitc_BitwiseAndOp, printBinaryOp},
    {OpKind::emitc_BitwiseOrOp, printBinaryOp},
    {OpKind::emitc_BitwiseXorOp, printBinaryOp},
    {OpKind::emitc_BitwiseLeftShiftOp, printBinaryOp},
    {OpKind::emitc_BitwiseRightShiftOp, printBinaryOp},
    {OpKind::emitc_LogicalAndOp, printBinaryOp},
    {OpKind::emitc_LogicalOrOp, printBinaryOp},
    {OpKind::emitc_CmpOp, printBinaryOp},
    {OpKind::emitc_BitwiseNotOp, printUnaryOp},
    {OpKind::emitc_LogicalNotOp, printUnaryOp},
    {OpKind::emitc_UnaryMinusOp, printUnaryOp},
    {OpKind::emitc_UnaryPlusOp, printUnaryOp},
    {OpKind::emitc_ConditionalOp, printConditionalOp},
    {OpKind::emitc_CastOp, printCastOp},
    {OpKind::emitc_CallOp, printCallOp},
    {OpKind::emitc_CallOpaqueOp, printCallOpaqueOp},
    {OpKind::emitc_MemberCallOpaqueOp, printMemberCallOpaqueOp},
    {OpKind::func_CallOp, printCallOp},
    {OpKind::emitc_AssignOp, printAssignOp},
    {OpKind::emitc_ConstantOp, printEmitCConstantOp},
    {OpKind::emitc_LiteralOp, printLiteralOp},
    {OpKind::emitc_LoadOp, printLoadOp},
    {OpKind::emitc_VariableOp, printVariableOp},
    {OpKind::emitc_AddressOfOp, printAddressOfOp},
    {OpKind::emitc_DereferenceOp, printDereferenceOp},
    {OpKind::emitc_SubscriptOp, printSubscriptOp},
    {OpKind::emitc_MemberOp, printMemberOp},
    {OpKind::emitc_MemberOfPtrOp, printMemberOfPtrOp},
    {OpKind::emitc_GetFieldOp, printGetFieldOp},
    {OpKind::emitc_GetGlobalOp, printGetGlobalOp},
    {OpKind::emitc_ExpressionOp, printExpressionOp},
    {OpKind::emitc_IfOp, printIfOp},
    {OpKind::emitc_ForOp, printForOp},
    {OpKind::emitc_DoOp, printDoOp},
    {OpKind::emitc_SwitchOp, printSwitchOp},
    {OpKind::emitc_FuncOp, printEmitCFuncOp},
    {OpKind::func_FuncOp, printFuncFuncOp},
    {OpKind::emitc_DeclareFuncOp, printDeclareFuncOp},
    {OpKind::emitc_ReturnOp, printEmitCReturnOp},
    {OpKind::func_ReturnOp, printFuncReturnOp},
    {OpKind::emitc_FileOp, printFileOp},
    {OpKind::emitc_IncludeOp, printIncludeOp},
    {OpKind::emitc_VerbatimOp, printVerbatimOp},
    {OpKind::emitc_GlobalOp, printGlobalOp},
    {OpKind::emitc_ClassOp, printClassOp},
    {OpKind::emitc_FieldOp, printFieldOp},
};

constexpr std::array<Printer, kNumOpKinds> makePrinterTable() {
  std::array<Printer, kNumOpKinds> table{};
  for (const auto &[kind, printer] : kPrinters) table[static_cast<size_t>(kind)] = printer;
  return table;
}

constexpr std::array<Printer, kNumOpKinds> kPrinterTable = makePrinterTable();

// These statements end their own text ("}", ");" or nothing of C's) and take
// a bare line end, wherever they stand.
bool endsWithoutSemicolon(const Operation &op) {
  switch (op.getKind()) {
    case OpKind::cf_CondBranchOp:
    case OpKind::emitc_DeclareFuncOp:
    case OpKind::emitc_DoOp:
    case OpKind::emitc_FileOp:
    case OpKind::emitc_ForOp:
    case OpKind::emitc_IfOp:
    case OpKind::emitc_IncludeOp:
    case OpKind::emitc_SwitchOp:
    case OpKind::emitc_VerbatimOp:
    // Declarations that write their own ";" (a global or a class declared in
    // a function body would otherwise end in ";;").
    case OpKind::emitc_ClassOp:
    case OpKind::emitc_FieldOp:
    case OpKind::emitc_GlobalOp:
      return true;
    default:
      return false;
  }
}

bool isCall(const Operation &op) {
  switch (op.getKind()) {
    case OpKind::emitc_CallOp:
    case OpKind::emitc_CallOpaqueOp:
    case OpKind::emitc_MemberCallOpaqueOp:
    case OpKind::func_CallOp:
      return true;
    default:
      return false;
  }
}

// Directly in a module, a file or a class only declarations stand. A call
// with one result initialises the variable it declares; one without results
// is a bare statement, and one with several binds them with a std::tie
// assignment, a statement too: C has no place for either there. (With
// declarations at the top, several results there already fail for want of
// declared variables.)
LogicalResult checkDeclarationLevel(Operation &op, bool declareVariablesAtTop) {
  unsigned numResults = op.getNumResults();
  bool statement = numResults > 1 ? !declareVariablesAtTop : numResults == 0 && isCall(op);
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

Printer getPrinter(OpKind kind) {
  size_t index = static_cast<size_t>(kind);
  return index < kNumOpKinds ? kPrinterTable[index] : nullptr;
}

CppEmitter::CppEmitter(raw_ostream &os, bool declareVariablesAtTop, StringRef fileId)
    : out(os),
      declareVariablesAtTop(declareVariablesAtTop),
      fileId(fileId),
      outermostValueScope(valueNames),
      outermostBlockScope(blockNames),
      labelCounters{0} {}

CppEmitter::CppEmitter(raw_ostream &os, const TranslateToCppOptions &options,
                       const LineCountingStream *lines)
    : CppEmitter(os, options.declareVariablesAtTop, options.fileId) {
  lineCounter = options.emitLineDirectives ? lines : nullptr;
  namesFromSource = options.namesFromSource;
}

LogicalResult CppEmitter::emitOperation(Operation &op, bool trailingSemicolon) {
  Printer printer = getPrinter(op.getKind());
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
  bool semicolon = trailingSemicolon ? !endsWithoutSemicolon(op)
                                     : op.getNumResults() != 0 && !declareVariablesAtTop;
  out << (semicolon ? ";\n" : "\n");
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
