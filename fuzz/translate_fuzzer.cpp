// Fuzzes the whole translation: parse, verify, then translate to C++ with
// variables declared where they are made and at the top of each function,
// and once more selecting the first emitc.file's id, whose bodies the
// default selection skips.
// A translation fails only with a diagnostic and succeeds only without one.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "orvan/raw_ostream.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::FuzzSession session(/*allowUnregistered=*/true);
  OwningOpRef<ModuleOp> module =
      session.parse(std::string(reinterpret_cast<const char *>(data), size));
  if (!module || failed(verify(module.get()))) return 0;
  std::string fileId;
  module.get()->walk([&](Operation *op) {
    if (op->getName() != "emitc.file") return WalkResult::advance();
    if (auto id = op->getAttrOfType<StringAttr>("id")) fileId = std::string(id.getValue());
    return WalkResult::interrupt();
  });
  struct Mode {
    bool declareVariablesAtTop;
    bool selectFile;
  };
  for (Mode mode : {Mode{false, false}, Mode{true, false}, Mode{false, true}}) {
    uint64_t before = session.diagnostics;
    std::string text;
    orvan::raw_string_ostream os(text);
    bool translated = succeeded(
        emitc::translateToCpp(module.get(), os, mode.declareVariablesAtTop,
                              mode.selectFile ? orvan::StringRef(fileId) : orvan::StringRef()));
    if (translated != (session.diagnostics == before))
      fuzz::fail(translated ? "the translation succeeded with an error"
                            : "the translation failed without a diagnostic",
                 text);
  }
  return 0;
}
