// Translating a file to C++ one top-level operation at a time.
#include "top_level.h"

#include "orvan/raw_ostream.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

namespace vexil::tool {

// Takes each top-level operation through parsing, verifying, the caller's callback and writing,
// then frees its body if it is a function, so that bodies do not pile up. The emptied operation
// stays in the module for later ones to refer to. A diagnostic or a failed step ends the run with
// false, whatever text is already written. The string version runs the stream version on a buffer
// and drops that on failure.
void dropFunctionBody(Operation &op) {
  if (!isa<emitc::FuncOp>(&op) && !isa<func::FuncOp>(&op)) return;
  if (op.hasTrait(OpTrait::SymbolTable)) return;
  for (unsigned i = 0; i < op.getNumRegions(); ++i) {
    Region &region = op.getRegion(i);
    // Across blocks a use may come before its definition, so every
    // reference goes before any operation; one block releases its own
    // uses before freeing its operations.
    if (region.getNumBlocks() > 1)
      for (Block &block : region)
        for (Operation &nested : block) nested.dropAllReferences();
    while (region.getNumBlocks() > 1) {
      // Taken from the back so that the entry block, whose arguments must stay, is the one left.
      Block *block = &region.back();
      region.remove(block);
      delete block;
    }
    if (region.empty()) continue;
    region.front().clear();
  }
}

TopLevelParser &startTopLevelParse(TopLevelIR &ir, StringRef text, StringRef filename,
                                   unsigned firstLine) {
  // The handler refers to ir itself, so ir must stay in place while the context can report. The
  // flag is not cleared here: an ir already diagnosed fails after its first parse.
  ir.context->setDiagnosticHandler([&ir](const Diagnostic &) { ir.diagnosed = true; });
  ir.parser = std::make_unique<TopLevelParser>(text, filename, ir.context.get(), firstLine);
  return *ir.parser;
}

bool translateByTopLevelOperation(TopLevelIR &ir, StringRef text, StringRef filename,
                                  unsigned firstLine, bool declareVariablesAtTop, StringRef fileId,
                                  const std::function<void(Operation &)> &eachOperation,
                                  orvan::raw_ostream &os) {
  TopLevelParser &parser = startTopLevelParse(ir, text, filename, firstLine);
  ModuleOp module = parser.getModule();
  TopLevelVerifier verifier(module.getOperation());
  emitc::TopLevelCppWriter writer(os, declareVariablesAtTop, fileId);
  for (;;) {
    TopLevelParser::Step step = parser.parseNext();
    // Tested before the step, since a diagnostic rules out this path even when the parser has
    // reached the end.
    if (ir.diagnosed) return false;
    if (step == TopLevelParser::Step::End) break;
    if (step != TopLevelParser::Step::Operation) return false;
    Operation &op = module.getBody()->back();
    if (failed(verifier.verifyNext(&op)) || ir.diagnosed) return false;
    if (eachOperation) eachOperation(op);
    if (failed(writer.write(op)) || ir.diagnosed) return false;
    dropFunctionBody(op);
    if (ir.consumed) ir.consumed(parser.position());
  }
  // The verifier finishes only after the last operation is written, so os may hold the text of
  // every operation when this returns false.
  if (failed(verifier.finish()) || ir.diagnosed) return false;
  writer.finish();
  os.flush();
  return !ir.diagnosed;
}

std::optional<std::string> translateByTopLevelOperation(
    TopLevelIR &ir, StringRef text, StringRef filename, unsigned firstLine,
    bool declareVariablesAtTop, StringRef fileId,
    const std::function<void(Operation &)> &eachOperation) {
  std::string output;
  // Room for as much text as the input holds, as for the whole module.
  output.reserve(text.size());
  orvan::raw_string_ostream os(output);
  os.SetBuffered();
  if (!translateByTopLevelOperation(ir, text, filename, firstLine, declareVariablesAtTop, fileId,
                                    eachOperation, os))
    return std::nullopt;
  os.flush();
  return output;
}

}  // namespace vexil::tool
