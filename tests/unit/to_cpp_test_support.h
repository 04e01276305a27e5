// Shared set-up of the emitter's unit tests: a context that records
// diagnostics, a module to build into, and a fresh emitter per run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "to_cpp/cpp_emitter.h"
#include "vexil/ir/ir.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"

namespace vexil::emitc::testing {

class EmitterTest : public ::testing::Test {
 public:
  EmitterTest() : b(&ctx) {
    ctx.loadAllDialects();
    ctx.setDiagnosticHandler([this](const Diagnostic &d) {
      diagnostics.push_back(d.message);
      diagnosticLocations.push_back(d.location);
    });
    module = ModuleOp::create(loc(1));
    b.setInsertionPointToEnd(module->getBody());
  }

  Location loc(uint32_t line = 2) { return ctx.getLocation("t.vx", line, 3); }

  Type type(StringRef text) {
    Type t = parseType(text, &ctx);
    EXPECT_TRUE(t) << "bad type in test: " << text;
    return t;
  }
  Attribute attr(StringRef text) {
    Attribute a = parseAttribute(text, &ctx);
    EXPECT_TRUE(a) << "bad attribute in test: " << text;
    return a;
  }

  // Runs fn on a fresh emitter that writes to `text`; true on success.
  template <typename Fn>
  bool run(Fn &&fn, bool declareVariablesAtTop = false) {
    text.clear();
    diagnostics.clear();
    diagnosticLocations.clear();
    orvan::raw_string_ostream os(text);
    CppEmitter emitter(os, declareVariablesAtTop, "");
    return succeeded(fn(emitter));
  }

  // Parses `ir` into `parsed` without verifying it and prints the module
  // with a fresh emitter; true on success.
  bool translateUnverified(StringRef ir, bool declareVariablesAtTop = false) {
    diagnostics.clear();
    parsed = parseSourceString(ir, "t.vx", &ctx);
    EXPECT_TRUE(parsed) << "bad IR in test: " << ir;
    EXPECT_TRUE(diagnostics.empty()) << "bad IR in test: " << ir;
    if (!parsed) return false;
    return run([&](CppEmitter &e) { return e.emitOperation(*parsed.get(), false); },
               declareVariablesAtTop);
  }

  // Parses `ir` without verifying it and hands it to the library's entry,
  // which verifies first; true on success. The text and the diagnostics
  // are left in `text` and `diagnostics`.
  bool translateThroughEntry(StringRef ir) {
    text.clear();
    diagnostics.clear();
    diagnosticLocations.clear();
    OwningOpRef<ModuleOp> parsed = parseSourceString(ir, "t.vx", &ctx);
    EXPECT_TRUE(parsed && diagnostics.empty()) << "bad IR in test: " << ir;
    if (!parsed) return false;
    orvan::raw_string_ostream os(text);
    return succeeded(translateToCpp(parsed->getOperation(), os));
  }

  // An emitc.func with an entry block of the given argument types; the
  // builder is left at the end of that block.
  Block *createFunction(StringRef name, std::vector<Type> inputs, std::vector<Type> results = {}) {
    b.setInsertionPointToEnd(module->getBody());
    auto fn = b.create<FuncOp>(loc(), name, b.getFunctionType(inputs, results));
    Block *entry = fn.addEntryBlock();
    b.setInsertionPointToEnd(entry);
    return entry;
  }

  // An emitc.expression over `operands` whose body `buildBody` fills; the
  // body's arguments stand for the operands, and the value it returns is
  // yielded. The builder is left after the expression.
  template <typename Fn>
  ExpressionOp createExpression(Type resultType, std::vector<Value> operands, Fn &&buildBody,
                                bool doNotInline = false) {
    auto expression = b.create<ExpressionOp>(loc(), resultType, operands, doNotInline);
    OpBuilder::InsertionGuard guard(b);
    Block *body = expression.getBodyBlock();
    b.setInsertionPointToEnd(body);
    Value yielded = buildBody(body->getArguments());
    b.create<YieldOp>(loc(), yielded);
    return expression;
  }

  template <typename OpT>
  Value binary(Type t, Value lhs, Value rhs) {
    return b.create<OpT>(loc(), t, std::vector<Value>{lhs, rhs})->getResult(0);
  }
  template <typename OpT>
  Value unary(Type t, Value operand) {
    return b.create<OpT>(loc(), t, std::vector<Value>{operand})->getResult(0);
  }

  Context ctx;
  OpBuilder b;
  OwningOpRef<ModuleOp> module;
  // What translateUnverified parsed.
  OwningOpRef<ModuleOp> parsed;
  std::vector<std::string> diagnostics;
  std::vector<Location> diagnosticLocations;
  std::string text;
};

}  // namespace vexil::emitc::testing
