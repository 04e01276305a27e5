// Reads the diagnostics of parsing, verifying and translating through a
// handler instead of letting them go to stderr.
#include <iostream>
#include <string>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

// Runs the whole pipeline on text and says where it stopped.
static std::string translate(Context &ctx, const char *name, const char *text) {
  OwningOpRef<ModuleOp> module = parseSourceString(text, name, &ctx);
  if (!module) return "parse failed";
  if (failed(verify(*module))) return "verify failed";
  std::string output;
  orvan::raw_string_ostream os(output);
  if (failed(emitc::translateToCpp(*module, os))) return "translate failed";
  return "translated";
}

int main() {
  Context ctx;
  ctx.loadAllDialects();

  // Every diagnostic reported through ctx comes here while the handler
  // lives; the previous handler (stderr) comes back when it goes.
  std::vector<Diagnostic> diagnostics;
  ScopedDiagnosticHandler handler(&ctx,
                                  [&](const Diagnostic &diag) { diagnostics.push_back(diag); });

  const char *inputs[][2] = {
      {"parse.vx",
       "emitc.func {sym_name = \"f\", function_type = () -> ()} ({\n"
       "  emitc.return(%missing)\n"
       "})\n"},
      {"verify.vx",
       "emitc.func {sym_name = \"f\", function_type = (i32) -> ()} ({\n"
       "^entry(%x: i32):\n"
       "  emitc.assign(%x, %x)\n"
       "  emitc.return\n"
       "})\n"},
      {"translate.vx",
       "emitc.func {sym_name = \"f\", function_type = (i7) -> ()} ({\n"
       "^entry(%x: i7):\n"
       "  emitc.return\n"
       "})\n"},
  };
  for (const auto &[name, text] : inputs) {
    std::cout << name << ": " << translate(ctx, name, text) << "\n";
    for (const Diagnostic &diag : diagnostics) {
      // The parts of a diagnostic, then the one-line form the tool prints.
      std::cout << "  line " << diag.location.getLine() << ", column " << diag.location.getColumn()
                << ": " << diag.message << "\n  ";
      std::string line;
      orvan::raw_string_ostream os(line);
      printDiagnostic(os, diag);
      std::cout << line << "\n";
    }
    diagnostics.clear();
  }
  return 0;
}
