// Deep IR handed straight to the verifier, the printer and the emitter,
// past the parser's nesting limit: a chain of 200,000 operations folded
// into one emitc.expression, and 100,000 nested regions. Each stage must
// finish without exhausting the stack, with a result or a located
// diagnostic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvan/raw_ostream.h"
#include "test_support.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/emitc.h"
#include "vexil/ir/ir.h"
#include "vexil/text/printer.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

namespace vexil {
namespace {

constexpr unsigned kChainLength = 200000;
constexpr unsigned kNestedRegions = 100000;

class DeepIRTest : public test_support::ModuleTest {
 protected:
  DeepIRTest() : ModuleTest("deep.vx") {}

  // emitc.func @chain(i32) -> i32 returning one expression whose body adds
  // the argument to the previous sum kChainLength times.
  void buildExpressionChain() {
    auto fn = b.create<emitc::FuncOp>(loc(2), "chain",
                                      b.getFunctionType({b.getI32Type()}, {b.getI32Type()}));
    Block *entry = fn.addEntryBlock();
    b.setInsertionPointToEnd(entry);
    auto expr = b.create<emitc::ExpressionOp>(loc(3), b.getI32Type(),
                                              std::vector<Value>{entry->getArgument(0)});
    Block *body = expr.getBodyBlock();
    b.setInsertionPointToEnd(body);
    Value x = body->getArgument(0);
    Value sum = x;
    for (unsigned i = 0; i < kChainLength; ++i)
      sum = b.create<emitc::AddOp>(loc(4 + i), b.getI32Type(), sum, x)->getResult(0);
    b.create<emitc::YieldOp>(loc(4 + kChainLength), sum);
    b.setInsertionPointAfter(expr);
    b.create<emitc::ReturnOp>(loc(5 + kChainLength), expr->getResult(0));
  }

  // func.func @nest(i1) with kNestedRegions emitc.if, each in the then
  // region of the one before.
  void buildNestedRegions() {
    auto fn = b.create<emitc::FuncOp>(loc(2), "nest", b.getFunctionType({b.getI1Type()}, {}));
    Block *entry = fn.addEntryBlock();
    Value cond = entry->getArgument(0);
    b.setInsertionPointToEnd(entry);
    for (unsigned i = 0; i < kNestedRegions; ++i) {
      auto ifOp = b.create<emitc::IfOp>(loc(3 + i), cond, /*withElse=*/false);
      b.setInsertionPointToEnd(&ifOp.getThenRegion().front());
      b.create<emitc::YieldOp>(loc(3 + i));
      b.setInsertionPointToStart(&ifOp.getThenRegion().front());
    }
    b.setInsertionPointToEnd(entry);
    b.create<emitc::ReturnOp>(loc(3 + kNestedRegions));
  }

  // The translation's result, with its text dropped; every failure must
  // come with a diagnostic that names a line of the input.
  bool translate(bool declareVariablesAtTop) {
    std::string text;
    orvan::raw_string_ostream os(text);
    diagnostics.clear();
    bool ok = succeeded(emitc::translateToCpp(module.get(), os, declareVariablesAtTop));
    if (!ok) {
      EXPECT_EQ(diagnostics.size(), 1u);
      for (const std::string &d : diagnostics) EXPECT_EQ(d.rfind("deep.vx:", 0), 0u) << d;
    }
    return ok;
  }
};

TEST_F(DeepIRTest, LongExpressionChainVerifiesPrintsAndFailsToEmitWithADiagnostic) {
  buildExpressionChain();
  EXPECT_TRUE(succeeded(verify(module.get())));
  EXPECT_TRUE(diagnostics.empty());

  std::string printed;
  orvan::raw_string_ostream os(printed);
  printOperation(module.get(), os);
  EXPECT_NE(printed.find(" = expression"), std::string::npos);

  for (bool atTop : {false, true}) {
    EXPECT_FALSE(translate(atTop));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("expression nesting exceeds 1000 levels"), std::string::npos)
        << diagnostics[0];
  }
}

TEST_F(DeepIRTest, DeeplyNestedRegionsVerifyPrintAndFailToEmitWithADiagnostic) {
  buildNestedRegions();
  EXPECT_TRUE(succeeded(verify(module.get())));
  EXPECT_TRUE(diagnostics.empty());

  // Level i is indented by 2i spaces: the text grows with the square of the
  // depth (some 10 GB here), so it is counted rather than kept.
  orvan::raw_null_ostream counter;
  printOperation(module.get(), counter);
  EXPECT_GT(counter.tell(), uint64_t(kNestedRegions) * kNestedRegions);

  for (bool atTop : {false, true}) {
    EXPECT_FALSE(translate(atTop));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("region nesting exceeds 1000 levels"), std::string::npos)
        << diagnostics[0];
  }
}

}  // namespace
}  // namespace vexil
