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
  // "file:line:col: error: message", one per reported diagnostic.
  std::vector<std::string> diagnostics;
};

inline std::string formatDiagnostic(const Diagnostic &d) {
  std::string s;
  orvan::raw_string_ostream os(s);
  printDiagnostic(os, d);
  return s;
}

inline ParseResult parseText(Context &ctx, StringRef text, unsigned firstLine = 1) {
  ParseResult r;
  ScopedDiagnosticHandler handler(
      &ctx, [&](const Diagnostic &d) { r.diagnostics.push_back(formatDiagnostic(d)); });
  r.module = parseSourceString(text, "test.vx", &ctx, firstLine);
  return r;
}

inline std::string printText(Operation *op, PrintOptions options = {}) {
  std::string s;
  orvan::raw_string_ostream os(s);
  printOperation(op, os, options);
  return s;
}

}  // namespace vexil::testing
