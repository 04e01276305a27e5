// The naming scopes shared by the outputs, without any output around them:
// numbering, function and loop scopes, and names kept from the input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emit/names.h"
#include "test_support.h"

namespace vexil::emit {
namespace {

class NameTableTest : public test_support::ModuleTest {
 public:
  // A value to name, with an input name when `name` is not empty.
  Value newValue(StringRef name = "") {
    Value value = module->getBody()->addArgument(b.getI32Type(), loc());
    if (!name.empty()) value.setName(name);
    return value;
  }
  Block *newBlock(StringRef name = "") {
    blocks.push_back(std::make_unique<Block>());
    if (!name.empty()) blocks.back()->setName(name);
    return blocks.back().get();
  }

  // Accepts every name but those starting with "bad".
  static bool usable(StringRef name) { return !name.starts_with("bad"); }

  std::vector<std::unique_ptr<Block>> blocks;
};

TEST_F(NameTableTest, NumbersRestartPerFunctionAboveTheNamesMadeOutside) {
  NameTable names;
  Value outside = newValue(), f1 = newValue(), g1 = newValue();
  Block *fBlock = newBlock(), *gBlock = newBlock();
  EXPECT_EQ(names.getOrCreateName(outside).str(), "v1");
  {
    NameTable::FunctionScope scope(names);
    EXPECT_EQ(names.getOrCreateName(f1).str(), "v2");
    EXPECT_EQ(names.getOrCreateName(*fBlock).str(), "label1");
    EXPECT_EQ(names.getOrCreateName(outside).str(), "v1");
  }
  EXPECT_FALSE(names.hasValueName(f1));
  EXPECT_FALSE(names.hasBlockName(*fBlock));
  {
    NameTable::FunctionScope scope(names);
    EXPECT_EQ(names.getOrCreateName(g1).str(), "v2");
    EXPECT_EQ(names.getOrCreateName(*gBlock).str(), "label1");
  }
}

TEST_F(NameTableTest, CreateNameOnlyNamesAValueOnce) {
  NameTable names;
  Value value = newValue();
  std::optional<EmittedName> first = names.createName(value);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->str(), "v1");
  EXPECT_FALSE(names.createName(value));
  // The refused attempt used no number.
  EXPECT_EQ(names.getOrCreateName(newValue()).str(), "v2");
}

TEST_F(NameTableTest, LoopScopesDropNamesAndDeepenTheInductionLetter) {
  NameTable names;
  NameTable::FunctionScope function(names);
  Value outer = newValue(), inner = newValue(), body = newValue();
  EXPECT_EQ(names.getOrCreateInductionVarName(outer).str(), "i1");
  {
    NameTable::LoopScope loop(names);
    EXPECT_EQ(names.getOrCreateInductionVarName(inner).str(), "j2");
    EXPECT_EQ(names.getOrCreateName(body).str(), "v3");
  }
  EXPECT_FALSE(names.hasValueName(inner));
  EXPECT_FALSE(names.hasValueName(body));
  EXPECT_TRUE(names.hasValueName(outer));
}

// Which input names are kept: only inside a function, only what the output
// accepts, never what hides one of its known names, never twice in a
// function (an enclosing one included), and again in the next function.
TEST_F(NameTableTest, SourceNamesAreKeptWhereTheyHideNothing) {
  NameTable names;
  names.keepSourceNames(usable);
  names.knownNames().tryEmplace("printf");
  Value atModule = newValue("count");
  EXPECT_EQ(names.getOrCreateName(atModule).str(), "v1");
  {
    NameTable::FunctionScope function(names);
    struct Case {
      const char *inputName;
      const char *expected;
    };
    const Case cases[] = {
        {"count", "count"},  // the module's value got no source name
        {"badName", "v2"},   // refused by the output
        {"printf", "v3"},    // one of the output's own names
        {"count", "v4"},     // taken in this function
        {"total", "total"},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.inputName);
      EXPECT_EQ(names.getOrCreateName(newValue(c.inputName)).str(), c.expected);
    }
    EXPECT_EQ(names.getOrCreateName(*newBlock("loop")).str(), "loop");
    EXPECT_EQ(names.getOrCreateName(*newBlock("loop")).str(), "label1");
    {
      // A declaration inside the body: the enclosing function's names stay
      // taken.
      NameTable::FunctionScope nested(names);
      EXPECT_EQ(names.getOrCreateName(newValue("total")).str(), "v5");
    }
  }
  NameTable::FunctionScope next(names);
  EXPECT_EQ(names.getOrCreateName(newValue("total")).str(), "total");
}

TEST_F(NameTableTest, SourceNamesStayOffUntilAsked) {
  NameTable names;
  NameTable::FunctionScope function(names);
  EXPECT_EQ(names.getOrCreateName(newValue("count")).str(), "v1");
  EXPECT_EQ(names.getOrCreateName(*newBlock("loop")).str(), "label1");
}

}  // namespace
}  // namespace vexil::emit
