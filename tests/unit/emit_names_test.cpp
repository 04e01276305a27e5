// The naming scopes shared by the outputs, without any output around them:
// numbering, function and loop scopes, and names kept from the input.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

// A scope takes exactly its own names with it, whichever way it lets them
// go: clearing a table it filled alone, dropping a large one, or erasing
// its names one by one around the names that outlive it (which moves the
// later names of a probe run back into the holes).
TEST_F(NameTableTest, ScopesDropExactlyTheirNamesAtEverySize) {
  struct Case {
    const char *what;
    size_t outside, function, loop;
  };
  // clang-format off
  const Case cases[] = {
      {"small function alone", 0, 70, 0},
      {"function filling a mid-sized table", 0, 5000, 0},
      {"function of many names", 0, 70000, 0},
      {"function beside names made outside", 3, 5000, 0},
      {"loop inside a function", 3, 200, 3000},
      {"large loop inside a small function", 0, 10, 5000},
      // The table grows while the loop names its values: the function's
      // names then sit among the loop's in the runs of the new array, and
      // erasing a loop name must move the names after it back.
      {"loop as large as its function", 0, 1500, 1600},
      {"loop and function of many names", 0, 20000, 30000},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    NameTable names;
    auto values = [&](size_t count) {
      std::vector<Value> made;
      for (size_t i = 0; i < count; ++i) made.push_back(newValue());
      return made;
    };
    // Each value of `made` is named v<first + its index>.
    auto expectNamed = [&](const std::vector<Value> &made, size_t first) {
      for (size_t i = 0; i < made.size(); ++i) {
        std::optional<EmittedName> name = names.findName(made[i]);
        ASSERT_TRUE(name) << "value " << i;
        ASSERT_EQ(name->number(), first + i) << "value " << i;
      }
    };
    auto expectUnnamed = [&](const std::vector<Value> &made) {
      for (size_t i = 0; i < made.size(); ++i)
        ASSERT_FALSE(names.hasValueName(made[i])) << "value " << i;
    };
    std::vector<Value> outside = values(c.outside), function = values(c.function),
                       loop = values(c.loop);
    for (Value v : outside) names.getOrCreateName(v);
    {
      NameTable::FunctionScope scope(names);
      for (Value v : function) ASSERT_TRUE(names.createName(v));
      {
        NameTable::LoopScope loopScope(names);
        for (Value v : loop) names.getOrCreateName(v);
        expectNamed(loop, c.outside + c.function + 1);
      }
      expectUnnamed(loop);
      expectNamed(function, c.outside + 1);
      expectNamed(outside, 1);
    }
    expectUnnamed(function);
    expectNamed(outside, 1);
    // The table serves the next function as it did the first.
    NameTable::FunctionScope next(names);
    for (Value v : function) names.getOrCreateName(v);
    expectNamed(function, c.outside + 1);
    expectNamed(outside, 1);
  }
}

// The value table alone, against a plain model, with keys spread at random
// (values of real IR lie at regular addresses, which the hash spreads so
// evenly that probe runs rarely form): scopes of several sizes close in
// turn, and afterwards exactly the bindings of the scopes still open are
// found, with their codes. The keys are never dereferenced.
TEST(ValueNameMapTest, ClosingScopesKeepsEveryOuterBindingReachable) {
  struct Case {
    const char *what;
    std::vector<size_t> scopeSizes;  // outermost first; the first is never closed
  };
  const Case cases[] = {
      {"one scope among runs", {300, 600}},
      {"nested scopes, the table growing in the inner ones", {50, 400, 3000}},
      {"an inner scope that fills most of the table", {10, 5000}},
      {"many small scopes over a large base", {8000, 5, 5, 5, 5}},
  };
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto nextKey = [&] {
    // splitmix64, kept 8-aligned and non-null like a real address.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return Value(reinterpret_cast<detail::ValueImpl *>(((z ^ (z >> 31)) | 1) << 3));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ValueNameMap map;
    std::vector<std::vector<std::pair<Value, uint64_t>>> scopes;
    std::vector<size_t> marks;
    uint64_t code = 0;
    for (size_t size : c.scopeSizes) {
      marks.push_back(map.openScope());
      scopes.emplace_back();
      for (size_t i = 0; i < size; ++i) {
        Value key = nextKey();
        ASSERT_TRUE(map.insertNew(key, ++code));
        ASSERT_FALSE(map.insertNew(key, 0)) << "bound twice";
        scopes.back().emplace_back(key, code);
      }
    }
    while (scopes.size() > 1) {
      map.closeScope(marks.back());
      for (const auto &[key, bound] : scopes.back()) ASSERT_FALSE(map.contains(key));
      scopes.pop_back();
      marks.pop_back();
      size_t open = 0;
      for (const auto &scope : scopes)
        for (const auto &[key, bound] : scope) {
          const uint64_t *found = map.find(key);
          ASSERT_TRUE(found) << "binding " << bound << " lost";
          ASSERT_EQ(*found, bound);
          ++open;
        }
      ASSERT_EQ(map.size(), open);
    }
  }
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
