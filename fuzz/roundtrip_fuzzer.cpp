// Fuzzes parse, verify and print: IR that verifies prints as text that
// parses and verifies again and prints the same, with and without locations.
// The tool's printing one top-level operation at a time either declines or
// writes exactly the whole module's text, with every option of the printer,
// and never prints a file that the whole-module path rejects.
#include <cstddef>
#include <cstdint>

#include "../tools/vexil-translate/top_level_print.h"
#include "fuzz_support.h"
#include "orvan/raw_ostream.h"
#include "vexil/text/printer.h"
#include "vexil/verifier.h"

using namespace vexil;

namespace {

std::string print(ModuleOp module, const PrintOptions &options) {
  std::string text;
  orvan::raw_string_ostream os(text);
  printOperation(module, os, options);
  os.flush();
  return text;
}

std::string print(ModuleOp module, bool printLocations) {
  PrintOptions options;
  options.printLocations = printLocations;
  return print(module, options);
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
  uint64_t before = session.diagnostics;
  bool verified = module && succeeded(verify(module.get()));
  if (module && verified != (session.diagnostics == before))
    fuzz::fail("the verifier's result and its diagnostics disagree");
  std::string input(reinterpret_cast<const char *>(data), size);
  for (bool printGeneric : {false, true})
    for (bool printLocations : {false, true}) {
      PrintOptions options;
      options.printGeneric = printGeneric;
      options.printLocations = printLocations;
      tool::TopLevelIR ir;
      ir.context->loadAllDialects();
      ir.context->allowUnregisteredOps(true);
      std::optional<std::string> byOperation =
          tool::printByTopLevelOperation(ir, input, "fuzz.vx", 1, options);
      if (!byOperation) continue;
      if (!verified)
        fuzz::fail("printed one top-level operation at a time what the whole path rejects", input);
      std::string whole = print(module.get(), options);
      if (whole != *byOperation)
        fuzz::fail("one top-level operation at a time printed another text",
                   "whole:\n" + whole + "\nby operation:\n" + *byOperation);
    }
  if (!verified) return 0;
  for (bool printLocations : {false, true}) {
    std::string first = print(module.get(), printLocations);
    std::string second = reprint(first, printLocations);
    if (first != second)
      fuzz::fail("printing is not stable", "first:\n" + first + "\nsecond:\n" + second);
  }
  return 0;
}
