// Helpers of the textual-form unit tests: parse with captured diagnostics,
// print to a string.
#pragma once

#include <string>
#include <vector>

#include "vexil/ir/ir.h"
#include "vexil/text/parser.h"
#include "vexil/text/printer.h"

namespace vexil::testing {

struct ParseResult {
  OwningOpRef<ModuleOp> module;
  // "file:line:col: error: message", one per reported error or warning.
  std::vector<std::string> diagnostics;
  // The notes that followed them, in the same form.
  std::vector<std::string> notes;
};

inline std::string formatDiagnostic(const Diagnostic &d) {
  std::string s;
  orvan::raw_string_ostream os(s);
  printDiagnostic(os, d);
  return s;
}

inline ParseResult parseText(Context &ctx, StringRef text, unsigned firstLine = 1) {
  ParseResult r;
  ScopedDiagnosticHandler handler(&ctx, [&](const Diagnostic &d) {
    (d.severity == DiagnosticSeverity::Note ? r.notes : r.diagnostics)
        .push_back(formatDiagnostic(d));
  });
  r.module = parseSourceString(text, "test.vx", &ctx, firstLine);
  return r;
}

inline std::string printText(Operation *op, PrintOptions options = {}) {
  std::string s;
  orvan::raw_string_ostream os(s);
  printOperation(op, os, options);
  return s;
}

inline std::string printGenericText(Operation *op) {
  PrintOptions options;
  options.printGeneric = true;
  return printText(op, options);
}

}  // namespace vexil::testing
