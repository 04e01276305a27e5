// Printing a file back in the textual form one top-level operation at a
// time.
#include "top_level_print.h"

#include <vector>

#include "vexil/verifier.h"

namespace vexil::tool {
namespace {

// Parses, verifies and hands each top-level operation to printer; false
// where the whole-file path must take over.
bool printEach(TopLevelIR &ir, TopLevelParser &parser, TopLevelPrinter &printer) {
  ModuleOp module = parser.getModule();
  TopLevelVerifier verifier(module.getOperation());
  for (;;) {
    TopLevelParser::Step step = parser.parseNext();
    if (ir.diagnosed) return false;
    if (step == TopLevelParser::Step::End) break;
    if (step != TopLevelParser::Step::Operation) return false;
    Operation &op = module.getBody()->back();
    if (failed(verifier.verifyNext(&op)) || ir.diagnosed) return false;
    if (!printer.printNext(&op)) return false;
    // Later operations read only what symbol references to a function
    // need, which its declaration keeps.
    dropFunctionBody(op);
    if (ir.consumed) ir.consumed(parser.position());
  }
  return succeeded(verifier.finish()) && !ir.diagnosed;
}

}  // namespace

std::optional<std::string> printByTopLevelOperation(TopLevelIR &ir, StringRef text,
                                                    StringRef filename, unsigned firstLine,
                                                    const PrintOptions &options) {
  TopLevelParser &parser = startTopLevelParse(ir, text, filename, firstLine);
  // Room for as much text as the input holds, which is about what printing
  // it back writes: the text then never moves while it grows.
  TopLevelPrinter printer(parser.getModule().getOperation(), options, text.size());
  if (!printEach(ir, parser, printer)) return std::nullopt;
  return printer.finish();
}

bool printByTopLevelOperation(TopLevelIR &ir, StringRef text, StringRef filename,
                              unsigned firstLine, const PrintOptions &options, raw_ostream &os,
                              const PutTypeAliases &putAliases) {
  TopLevelParser &parser = startTopLevelParse(ir, text, filename, firstLine);
  uint64_t start = os.tell();
  TopLevelPrinter printer(parser.getModule().getOperation(), options, os);
  if (!printEach(ir, parser, printer)) return false;
  std::string header;
  std::vector<TextEdit> edits;
  if (!printer.finish(header, edits)) return false;
  if (!header.empty() || !edits.empty()) putAliases(start, header, edits);
  return true;
}

}  // namespace vexil::tool
