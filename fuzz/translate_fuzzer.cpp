// Fuzzes the whole translation: parse, verify, then translate to C++ with
// variables declared where they are made and at the top of each function,
// and once more selecting the first emitc.file's id, whose bodies the
// default selection skips; then in both declaration modes with the options
// that map the text back to its input (line directives, the input's names,
// the header comment).
// A translation fails only with a diagnostic and succeeds only without one.
// The tool's translation one top-level operation at a time either declines
// or writes exactly the whole module's text, and never accepts a file that
// the whole-module path rejects.
#include <cstddef>
#include <cstdint>

#include "../tools/vexil-translate/top_level.h"
#include "fuzz_support.h"
#include "orvan/raw_ostream.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::FuzzSession session(/*allowUnregistered=*/true);
  std::string input(reinterpret_cast<const char *>(data), size);
  OwningOpRef<ModuleOp> module = session.parse(input);
  bool verified = module && succeeded(verify(module.get()));
  for (bool declareVariablesAtTop : {false, true}) {
    tool::TopLevelIR ir;
    ir.context->loadAllDialects();
    ir.context->allowUnregisteredOps(true);
    std::optional<std::string> byOperation = tool::translateByTopLevelOperation(
        ir, input, "fuzz.vx", 1, declareVariablesAtTop, "", nullptr);
    if (!byOperation) continue;
    if (!verified)
      fuzz::fail("translated one top-level operation at a time what the whole path rejects", input);
    std::string whole;
    orvan::raw_string_ostream os(whole);
    uint64_t before = session.diagnostics;
    if (failed(emitc::translateVerifiedToCpp(module.get(), os, declareVariablesAtTop)) ||
        session.diagnostics != before)
      fuzz::fail("translated one top-level operation at a time what the whole path fails on",
                 input);
    os.flush();
    if (whole != *byOperation)
      fuzz::fail("one top-level operation at a time wrote another text", *byOperation);
  }
  if (!verified) return 0;
  std::string fileId;
  module.get()->walk([&](Operation *op) {
    if (op->getName() != "emitc.file") return WalkResult::advance();
    if (auto id = op->getAttrOfType<StringAttr>("id")) fileId = std::string(id.getValue());
    return WalkResult::interrupt();
  });
  struct Mode {
    bool declareVariablesAtTop;
    bool selectFile;
    bool mapToInput;
  };
  for (Mode mode : {Mode{false, false, false}, Mode{true, false, false}, Mode{false, true, false},
                    Mode{false, false, true}, Mode{true, false, true}}) {
    uint64_t before = session.diagnostics;
    std::string text;
    orvan::raw_string_ostream os(text);
    emitc::TranslateToCppOptions options;
    options.declareVariablesAtTop = mode.declareVariablesAtTop;
    if (mode.selectFile) options.fileId = fileId;
    options.emitLineDirectives = options.namesFromSource = options.emitHeaderComment =
        mode.mapToInput;
    bool translated = succeeded(emitc::translateToCpp(module.get(), os, options));
    if (translated != (session.diagnostics == before))
      fuzz::fail(translated ? "the translation succeeded with an error"
                            : "the translation failed without a diagnostic",
                 text);
  }
  return 0;
}
