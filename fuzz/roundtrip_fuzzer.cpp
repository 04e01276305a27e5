// Fuzzes parse, verify and print: IR that verifies prints as text that
// parses and verifies again and prints the same, with and without locations.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "orvan/raw_ostream.h"
#include "vexil/text/printer.h"
#include "vexil/verifier.h"

using namespace vexil;

namespace {

std::string print(ModuleOp module, bool printLocations) {
  std::string text;
  orvan::raw_string_ostream os(text);
  PrintOptions options;
  options.printLocations = printLocations;
  printOperation(module, os, options);
  os.flush();
  return text;
}

// Parses and verifies text, which a printer wrote, and prints it again.
std::string reprint(const std::string &text, bool printLocations) {
  fuzz::FuzzSession session(/*allowUnregistered=*/true);
  OwningOpRef<ModuleOp> module = session.parse(text, "printed.vx");
  if (!module) fuzz::fail("printed text does not parse", text);
  if (failed(verify(module.get()))) fuzz::fail("printed text does not verify", text);
  return print(module.get(), printLocations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::FuzzSession session(/*allowUnregistered=*/true);
  OwningOpRef<ModuleOp> module =
      session.parse(std::string(reinterpret_cast<const char *>(data), size));
  if (!module) return 0;
  uint64_t before = session.diagnostics;
  bool verified = succeeded(verify(module.get()));
  if (verified != (session.diagnostics == before))
    fuzz::fail("the verifier's result and its diagnostics disagree");
  if (!verified) return 0;
  for (bool printLocations : {false, true}) {
    std::string first = print(module.get(), printLocations);
    std::string second = reprint(first, printLocations);
    if (first != second)
      fuzz::fail("printing is not stable", "first:\n" + first + "\nsecond:\n" + second);
  }
  return 0;
}
