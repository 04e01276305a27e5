// What the fuzz targets share: a context that records diagnostics instead of
// printing them, and the checks every target makes of a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexil/ir/context.h"
#include "vexil/text/parser.h"

namespace vexil::fuzz {

// Reports a broken promise of the library and stops, so that libFuzzer
// keeps the input as a crash.
[[noreturn]] inline void fail(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

struct FuzzSession {
  Context context;
  uint64_t diagnostics = 0;

  explicit FuzzSession(bool allowUnregistered) {
    context.loadAllDialects();
    context.allowUnregisteredOps(allowUnregistered);
    context.setDiagnosticHandler([this](const Diagnostic &diag) {
      ++diagnostics;
      // Every failure is located and says something.
      if (diag.message.empty()) fail("a diagnostic without a message");
    });
  }

  // Parses text; a null result must come with a diagnostic, a module
  // without one.
  OwningOpRef<ModuleOp> parse(const std::string &text, const char *name = "fuzz.vx") {
    uint64_t before = diagnostics;
    OwningOpRef<ModuleOp> module = parseSourceString(text, name, &context);
    if (!module && diagnostics == before) fail("the parser failed without a diagnostic", text);
    if (module && diagnostics != before)
      fail("the parser reported an error and returned a module", text);
    return module;
  }
};

}  // namespace vexil::fuzz
