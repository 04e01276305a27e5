// Value, block and induction-variable names, and how function and loop
// scopes number and drop them.
#include <memory>
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

class NamesTest : public EmitterTest {
 public:
  // Values and blocks to name; their kind does not matter to naming.
  Value newValue() { return module->getBody()->addArgument(b.getI32Type(), loc()); }
  Block *newBlock() {
    blocks.push_back(std::make_unique<Block>());
    return blocks.back().get();
  }
  std::vector<std::unique_ptr<Block>> blocks;
};

TEST_F(NamesTest, ValueNamesAreStableAndCounted) {
  Value a = newValue(), b2 = newValue();
  run([&](CppEmitter &e) {
    EXPECT_FALSE(e.hasValueName(a));
    EXPECT_EQ(e.getOrCreateName(a).str(), "v1");
    EXPECT_TRUE(e.hasValueName(a));
    // Asking again neither renames nor advances the counter.
    EXPECT_EQ(e.getOrCreateName(a).str(), "v1");
    EXPECT_EQ(e.getOrCreateName(b2).str(), "v2");
    return success();
  });
}

TEST_F(NamesTest, FunctionsRestartValuesAndLabels) {
  Value moduleValue = newValue(), f1 = newValue(), f2 = newValue(), g1 = newValue(),
        after = newValue();
  Block *moduleBlock = newBlock(), *fBlock = newBlock(), *gBlock = newBlock(),
        *laterBlock = newBlock();
  run([&](CppEmitter &e) {
    EXPECT_EQ(e.getOrCreateName(moduleValue).str(), "v1");
    {
      // A function numbers above the names made outside functions, which
      // stay visible in it: its own v1 would hide the module's.
      FunctionNameScope scope(e);
      EXPECT_EQ(e.getOrCreateName(f1).str(), "v2");
      EXPECT_EQ(e.getOrCreateName(f2).str(), "v3");
      EXPECT_EQ(e.getOrCreateName(*fBlock).str(), "label1");
      // The enclosing binding stays visible inside.
      EXPECT_EQ(e.getOrCreateName(moduleValue).str(), "v1");
    }
    EXPECT_FALSE(e.hasValueName(f1));
    EXPECT_FALSE(e.hasBlockName(*fBlock));
    {
      FunctionNameScope scope(e);
      EXPECT_EQ(e.getOrCreateName(g1).str(), "v2");
      EXPECT_EQ(e.getOrCreateName(*gBlock).str(), "label1");
    }
    // Outside functions, numbers continue from where the last function left
    // the counter, and labels from the module's own count.
    EXPECT_EQ(e.getOrCreateName(after).str(), "v3");
    EXPECT_EQ(e.getOrCreateName(*moduleBlock).str(), "label1");
    {
      FunctionNameScope scope(e);
      EXPECT_EQ(e.getOrCreateName(*laterBlock).str(), "label2");
    }
    return success();
  });
}

TEST_F(NamesTest, LoopScopesDropNamesButNeverReuseNumbers) {
  Value p1 = newValue(), p2 = newValue(), iv = newValue(), inner = newValue(), body = newValue();
  Block *before = newBlock(), *inLoop = newBlock(), *afterLoop = newBlock();
  run([&](CppEmitter &e) {
    FunctionNameScope function(e);
    EXPECT_EQ(e.getOrCreateName(p1).str(), "v1");
    EXPECT_EQ(e.getOrCreateName(p2).str(), "v2");
    EXPECT_EQ(e.getOrCreateName(*before).str(), "label1");
    // The loop printer names its variable before opening the loop's scope.
    EXPECT_EQ(e.getOrCreateInductionVarName(iv).str(), "i3");
    {
      CppEmitter::LoopScope loop(e);
      EXPECT_EQ(e.getOrCreateInductionVarName(inner).str(), "j4");
      EXPECT_EQ(e.getOrCreateName(body).str(), "v5");
      EXPECT_EQ(e.getOrCreateName(*inLoop).str(), "label2");
    }
    EXPECT_FALSE(e.hasValueName(body));
    EXPECT_FALSE(e.hasValueName(inner));
    EXPECT_EQ(e.getOrCreateName(body).str(), "v6");
    // The induction variable lives in the scope around the loop.
    EXPECT_EQ(e.getOrCreateInductionVarName(iv).str(), "i3");
    EXPECT_EQ(e.getOrCreateName(iv).str(), "i3");
    // The label count resumes from before the loop.
    EXPECT_EQ(e.getOrCreateName(*afterLoop).str(), "label2");
    return success();
  });
}

TEST_F(NamesTest, InductionVariablesTakeTheirLetterFromTheDepth) {
  const char letters[] = "ijklmnopqrstuu";
  for (size_t depth = 0; depth < sizeof(letters) - 1; ++depth) {
    SCOPED_TRACE(depth);
    Value iv = newValue();
    run([&](CppEmitter &e) {
      FunctionNameScope function(e);
      std::vector<std::unique_ptr<CppEmitter::LoopScope>> loops;
      for (size_t i = 0; i < depth; ++i)
        loops.push_back(std::make_unique<CppEmitter::LoopScope>(e));
      EXPECT_EQ(e.getOrCreateInductionVarName(iv).str(), std::string(1, letters[depth]) + "1");
      while (!loops.empty()) loops.pop_back();  // innermost first
      return success();
    });
  }
}

TEST_F(NamesTest, InductionNamesShareTheValueCounter) {
  Value first = newValue(), sibling = newValue(), value = newValue(), named = newValue(),
        deep = newValue();
  run([&](CppEmitter &e) {
    FunctionNameScope function(e);
    EXPECT_EQ(e.getOrCreateInductionVarName(first).str(), "i1");
    EXPECT_EQ(e.getOrCreateName(value).str(), "v2");
    EXPECT_EQ(e.getOrCreateInductionVarName(sibling).str(), "i3");
    // A value that has a name keeps it.
    EXPECT_EQ(e.getOrCreateName(named).str(), "v4");
    EXPECT_EQ(e.getOrCreateInductionVarName(named).str(), "v4");
    std::vector<std::unique_ptr<CppEmitter::LoopScope>> loops;
    for (int i = 0; i < 13; ++i) loops.push_back(std::make_unique<CppEmitter::LoopScope>(e));
    EXPECT_EQ(e.getOrCreateInductionVarName(deep).str(), "u5");
    while (!loops.empty()) loops.pop_back();
    return success();
  });
}

}  // namespace
}  // namespace vexil::emitc::testing
