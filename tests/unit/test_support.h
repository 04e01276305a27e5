// The set-up that IR tests share: a context with every dialect, whose
// diagnostics are kept as printed, and a module that the builder adds to.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/dialects/builtin.h"
#include "vexil/ir/ir.h"

namespace vexil::test_support {

class ModuleTest : public ::testing::Test {
 protected:
  // `file` names the locations the test makes.
  explicit ModuleTest(std::string file = "t.vx") : file(std::move(file)), b(&ctx) {
    ctx.loadAllDialects();
    ctx.setDiagnosticHandler([this](const Diagnostic &d) {
      std::string s;
      orvan::raw_string_ostream os(s);
      printDiagnostic(os, d);
      diagnostics.push_back(s);
    });
    module = ModuleOp::create(ctx.getLocation(this->file, 1, 1));
    b.setInsertionPointToEnd(module->getBody());
  }
  Location loc(uint32_t line = 2) { return ctx.getLocation(file, line, 3); }

  std::string file;
  Context ctx;
  OpBuilder b;
  OwningOpRef<ModuleOp> module;
  // Each diagnostic as the tool would print it.
  std::vector<std::string> diagnostics;
};

}  // namespace vexil::test_support
