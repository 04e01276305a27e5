// Printing a file back in the textual form one top-level operation at a
// time.
#include "top_level_print.h"

#include "vexil/verifier.h"

namespace vexil::tool {

std::optional<std::string> printByTopLevelOperation(TopLevelIR &ir, StringRef text,
                                                    StringRef filename, unsigned firstLine,
                                                    const PrintOptions &options) {
  TopLevelParser &parser = startTopLevelParse(ir, text, filename, firstLine);
  ModuleOp module = parser.getModule();
  TopLevelVerifier verifier(module.getOperation());
  // Room for as much text as the input holds, which is about what printing
  // it back writes: the text then never moves while it grows.
  TopLevelPrinter printer(module.getOperation(), options, text.size());
  for (;;) {
    TopLevelParser::Step step = parser.parseNext();
    if (ir.diagnosed) return std::nullopt;
    if (step == TopLevelParser::Step::End) break;
    if (step != TopLevelParser::Step::Operation) return std::nullopt;
    Operation &op = module.getBody()->back();
    if (failed(verifier.verifyNext(&op)) || ir.diagnosed) return std::nullopt;
    if (!printer.printNext(&op)) return std::nullopt;
    // Later operations read only what symbol references to a function
    // need, which its declaration keeps.
    dropFunctionBody(op);
    if (ir.consumed) ir.consumed(parser.position());
  }
  if (failed(verifier.finish()) || ir.diagnosed) return std::nullopt;
  return printer.finish();
}

}  // namespace vexil::tool
