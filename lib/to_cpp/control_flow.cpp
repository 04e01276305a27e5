// The structured statements: if, counting for loops, do loops and switch.
// Each writes its head, its bodies one level deeper and its closing brace; the
// statement tail adds the line end after the brace.
#include <algorithm>
#include <vector>

#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// The body of an if, for or switch region: every operation but the last, the
// emitc.yield that ends the region and has no C text of its own.
LogicalResult emitRegionWithoutTerminator(CppEmitter &emitter, Region &region) {
  Operation *last = region.empty() || region.back().empty() ? nullptr : &region.back().back();
  for (Operation &op : region.getOps()) {
    if (&op == last) break;
    if (failed(emitter.emitOperation(op, /*trailingSemicolon=*/true))) return failure();
  }
  return success();
}

}  // namespace

LogicalResult printIfOp(CppEmitter &emitter, Operation &op) {
  IfOp ifOp(&op);
  raw_indented_ostream &os = emitter.ostream();
  os << "if (";
  if (failed(emitter.emitOperand(ifOp.getCondition(), /*alreadyDelimited=*/false)))
    return failure();
  os << ") {\n";
  os.indent();
  if (failed(emitRegionWithoutTerminator(emitter, ifOp.getThenRegion()))) return failure();
  os.unindent() << "}";

  Region &elseRegion = ifOp.getElseRegion();
  if (elseRegion.empty()) return success();
  os << " else {\n";
  os.indent();
  if (failed(emitRegionWithoutTerminator(emitter, elseRegion))) return failure();
  os.unindent() << "}";
  return success();
}

LogicalResult printForOp(CppEmitter &emitter, Operation &op) {
  ForOp forOp(&op);
  raw_indented_ostream &os = emitter.ostream();
  // Named before the loop's scope opens: the letter follows the depth of the
  // loop itself, and the name is bound around the loop.
  Value inductionVar = forOp.getInductionVar();
  os << "for (";
  if (failed(emitter.emitType(op.getLoc(), inductionVar.getType()))) return failure();
  os << " " << emitter.getOrCreateInductionVarName(inductionVar) << " = ";
  if (failed(emitter.emitOperand(forOp.getLowerBound(), /*alreadyDelimited=*/false)))
    return failure();
  os << "; " << emitter.getOrCreateInductionVarName(inductionVar) << " < ";

  // An inlined expression as the bound stands after "<" with no parentheses of
  // its own (it is written at statement level), so "i < a ? b : c" would
  // compare first; the bound always gets them.
  Value upperBound = forOp.getUpperBound();
  Operation *upperDef = upperBound.getDefiningOp();
  bool parenthesize = upperDef && isa<ExpressionOp>(upperDef) && shouldBeInlined(upperDef);
  if (parenthesize) os << "(";
  if (failed(emitter.emitOperand(upperBound, /*alreadyDelimited=*/false))) return failure();
  if (parenthesize) os << ")";

  os << "; " << emitter.getOrCreateInductionVarName(inductionVar) << " += ";
  if (failed(emitter.emitOperand(forOp.getStep(), /*alreadyDelimited=*/false))) return failure();
  os << ") {\n";
  os.indent();
  CppEmitter::LoopScope loopScope(emitter);
  if (failed(emitRegionWithoutTerminator(emitter, forOp.getRegion()))) return failure();
  os.unindent() << "}";
  return success();
}

LogicalResult printDoOp(CppEmitter &emitter, Operation &op) {
  DoOp doOp(&op);
  raw_indented_ostream &os = emitter.ostream();
  os << "do {\n";
  os.indent();
  // The body has no terminator: every operation in it is a statement.
  Region &body = doOp.getBodyRegion();
  if (!body.empty())
    for (Operation &nested : body.front())
      if (failed(emitter.emitOperation(nested, /*trailingSemicolon=*/true))) return failure();
  os.unindent() << "} while (";

  // Only the expression that the condition yields is written; the condition
  // region is never printed statement by statement. The verifier makes it an
  // expression and the yield of its result.
  Operation &yield = doOp.getConditionRegion().front().back();
  if (failed(emitter.emitExpression(yield.getOperand(0).getDefiningOp()))) return failure();
  os << ");";
  return success();
}

LogicalResult emitSwitchCase(CppEmitter &emitter, raw_indented_ostream &os, Region &region) {
  if (failed(emitRegionWithoutTerminator(emitter, region))) return failure();
  os << "break;\n";
  return success();
}

LogicalResult printSwitchOp(CppEmitter &emitter, Operation &op) {
  SwitchOp switchOp(&op);
  raw_indented_ostream &os = emitter.ostream();
  os << "switch (";
  if (failed(emitter.emitOperand(switchOp.getArg(), /*alreadyDelimited=*/false))) return failure();
  os << ") {";

  // Every case is a braced block of its own, so that declarations in one case
  // are not jumped over by the next case label.
  std::vector<int64_t> cases = switchOp.getCases();
  size_t numPairs = std::min<size_t>(cases.size(), switchOp.getNumCases());
  for (size_t i = 0; i < numPairs; ++i) {
    os << "\ncase " << cases[i] << ": {\n";
    os.indent();
    if (failed(emitSwitchCase(emitter, os, switchOp.getCaseRegion(static_cast<unsigned>(i)))))
      return failure();
    os.unindent() << "}";
  }
  os << "\ndefault: {\n";
  os.indent();
  if (failed(emitSwitchCase(emitter, os, switchOp.getDefaultRegion()))) return failure();
  os.unindent() << "}\n}";
  return success();
}

}  // namespace vexil::emitc
