// The names the printer gives values and blocks when the IR (built or
// edited in C++) holds names that meet: suffixes, numbers, generated labels,
// and values used outside the operation that defines them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "text_test_util.h"

namespace vexil {
namespace {

using testing::parseText;
using testing::printText;

const char *kValues = R"(emitc.func {sym_name = "f", function_type = (i32) -> i32} ({
^entry(%a: i32):
  %b = emitc.add(%a, %a) : i32
  %c = emitc.add(%b, %a) : i32
  emitc.return(%c)
})
)";

const char *kBlocks = R"(emitc.func {sym_name = "g", function_type = (i32) -> i32} ({
^first(%a: i32):
  cf.br [^second]
^second:
  cf.br [^third]
^third:
  emitc.return(%a)
})
)";

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(TextPrinterNames, ValueNamesThatMeetGetSuffixesOrNumbers) {
  struct Case {
    std::vector<std::string> given;  // for %a, %b, %c; empty: no name
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {{"x", "x", "x"}, {"x", "x_1", "x_2"}},
      {{"x", "x_1", "x"}, {"x", "x_1", "x_2"}},
      {{"x_1", "x", "x"}, {"x_1", "x", "x_2"}},
      {{"x_0", "x", "x"}, {"x_0", "x", "x_1"}},
      {{"x_01", "x", "x_01"}, {"x_01", "x", "x_01_1"}},
      {{"x_1_1", "x_1", "x_1"}, {"x_1_1", "x_1", "x_1_2"}},
      // Names of digits alone are not kept: such values are numbered.
      {{"1", "", "0"}, {"0", "1", "2"}},
      {{"0_1", "", ""}, {"0_1", "0", "1"}},
      {{"", "0_1", "0_1"}, {"0", "0_1", "0_1_1"}},
      {{"bb1", "", "bb1"}, {"bb1", "0", "bb1_1"}},
      // Names of 1, 8 and 9 bytes, around the longest one mixed from its
      // bytes in order, and names that differ only past their 8th byte.
      {{"abcdefgh", "abcdefgh", "abcdefghi"}, {"abcdefgh", "abcdefgh_1", "abcdefghi"}},
      {{"abcdefghi", "abcdefghj", "abcdefghi"}, {"abcdefghi", "abcdefghj", "abcdefghi_1"}},
      {{"abcdefgh_1", "abcdefgh", "abcdefgh"}, {"abcdefgh_1", "abcdefgh", "abcdefgh_2"}},
      {{"q", "q", "q_1"}, {"q", "q_1", "q_1_1"}},
      // A `_` not followed by a number, and names that start with a digit.
      {{"x_", "x_", "x_a"}, {"x_", "x__1", "x_a"}},
      {{"1a", "1a", "x"}, {"1a", "1a_1", "x"}},
      {{"x_1a", "x_1a", "x_1"}, {"x_1a", "x_1a_1", "x_1"}},
      // Names the short form cannot spell are numbered.
      {{"a b", "a+b", "a-b"}, {"0", "1", "a-b"}},
  };
  for (const Case &c : cases) {
    Context ctx;
    ctx.loadAllDialects();
    auto parsed = parseText(ctx, kValues);
    ASSERT_TRUE(parsed.module) << kValues;
    std::map<std::string, std::string> rename = {
        {"a", c.given[0]}, {"b", c.given[1]}, {"c", c.given[2]}};
    parsed.module.get()->walk([&](Operation *op) {
      for (unsigned i = 0; i < op->getNumResults(); ++i) {
        Value v = op->getResult(i);
        v.setName(rename.at(std::string(v.getName())));
      }
      for (Region &r : op->getRegions())
        for (Block &block : r)
          for (unsigned i = 0; i < block.getNumArguments(); ++i) {
            Value v = block.getArgument(i);
            v.setName(rename.at(std::string(v.getName())));
          }
    });
    std::string expected =
        "func @f(%A: i32) -> i32 {\n  %B = add %A, %A\n  %C = add %B, %A\n  return(%C)\n}\n";
    expected = replaceAll(expected, "%A", "%" + c.printed[0]);
    expected = replaceAll(expected, "%B", "%" + c.printed[1]);
    expected = replaceAll(expected, "%C", "%" + c.printed[2]);
    EXPECT_EQ(printText(parsed.module.get()), expected)
        << c.given[0] << " " << c.given[1] << " " << c.given[2];
  }
}

TEST(TextPrinterNames, BlockLabelsThatMeetGetSuffixes) {
  struct Case {
    std::vector<std::string> given;  // for the three blocks; empty: no label
    std::string second, third;
  };
  const Case cases[] = {
      {{"bb1", "", ""}, "bb1_1", "bb2"},          {{"", "bb0", ""}, "bb0_1", "bb2"},
      {{"bb1", "", "bb1_1"}, "bb1_1", "bb1_1_1"}, {{"bb2", "", ""}, "bb1", "bb2_1"},
      {{"x", "x", "x_1"}, "x_1", "x_1_1"},        {{"bb01", "bb1", ""}, "bb1", "bb2"},
      {{"", "bb0_1", "bb0"}, "bb0_1", "bb0_2"},   {{"x7", "", "x7"}, "bb1", "x7_1"},
      {{"bb1_1", "bb1", ""}, "bb1", "bb2"},       {{"", "bb0", "bb0_1"}, "bb0_1", "bb0_1_1"},
  };
  for (const Case &c : cases) {
    Context ctx;
    ctx.loadAllDialects();
    auto parsed = parseText(ctx, kBlocks);
    ASSERT_TRUE(parsed.module) << kBlocks;
    Operation *fn = &parsed.module.get()->getRegion(0).front().front();
    unsigned i = 0;
    for (Block &block : fn->getRegion(0)) block.setName(c.given[i++]);
    std::string expected = "func @g(%a: i32) -> i32 {\n  cf.br [^" + c.second + "]\n^" + c.second +
                           ":\n  cf.br [^" + c.third + "]\n^" + c.third + ":\n  return(%a)\n}\n";
    EXPECT_EQ(printText(parsed.module.get()), expected)
        << c.given[0] << " " << c.given[1] << " " << c.given[2];
  }
}

// IR that uses a value of one function in another is not valid, but prints:
// the value keeps its name, and a value defined outside what is printed is
// %<<unknown>>.
TEST(TextPrinterNames, ValueOfAnotherFunctionKeepsItsName) {
  const char *text = R"(emitc.func {sym_name = "f", function_type = (i32) -> i32} ({
^entry(%a: i32):
  %b = emitc.add(%a, %a) : i32
  emitc.return(%b)
})
emitc.func {sym_name = "g", function_type = (i32) -> i32} ({
^entry(%p: i32):
  %q = emitc.add(%p, %p) : i32
  emitc.return(%q)
})
)";
  struct Case {
    bool laterUsesEarlier;
    std::string expected;
  };
  const Case cases[] = {
      // The value comes earlier in the text: its type is known.
      {true,
       "func @f(%a: i32) -> i32 {\n  %b = add %a, %a\n  return(%b)\n}\n"
       "func @g(%p: i32) -> i32 {\n  %q = add %p, %b\n  return(%q)\n}\n"},
      // It comes later: the type is written.
      {false,
       "func @f(%a: i32) -> i32 {\n  %b = add %a, %q : i32\n  return(%b)\n}\n"
       "func @g(%p: i32) -> i32 {\n  %q = add %p, %p\n  return(%q)\n}\n"},
  };
  for (const Case &c : cases) {
    Context ctx;
    ctx.loadAllDialects();
    auto parsed = parseText(ctx, text);
    ASSERT_TRUE(parsed.module);
    Block &body = parsed.module.get()->getRegion(0).front();
    Operation *f = &body.front(), *g = &body.back();
    Operation *fAdd = &f->getRegion(0).front().front();
    Operation *gAdd = &g->getRegion(0).front().front();
    if (c.laterUsesEarlier)
      gAdd->setOperand(1, fAdd->getResult(0));
    else
      fAdd->setOperand(1, gAdd->getResult(0));
    EXPECT_EQ(printText(parsed.module.get()), c.expected);
    // Printed alone, the function does not see the other one's values.
    Operation *user = c.laterUsesEarlier ? g : f;
    EXPECT_NE(printText(user).find("%<<unknown>>"), std::string::npos) << printText(user);
    EXPECT_EQ(printText(parsed.module.get(),
                        [] {
                          PrintOptions o;
                          o.printGeneric = true;
                          return o;
                        }())
                  .find("<<unknown>>"),
              std::string::npos);
  }
}

// More names than the printer's small table of claimed names has places:
// names that meet there are kept in the keyed table, and must still be
// told apart from each other and from the ones placed. The second function
// reuses the first one's names, which are free again there.
// A name of `collide_<8 digits>_endings` for even k, else `w<k>`.
std::string alikeOrNot(int k) {
  if (k % 2) return "w" + std::to_string(k);
  std::string digits = std::to_string(k);
  return "collide_" + std::string(8 - digits.size(), '0') + digits + "_endings";
}

TEST(TextPrinterNames, ManyNamesInOneFunctionStayUnique) {
  constexpr int kNames = 3000;
  std::string text;
  for (const char *fn : {"f", "g", "h"}) {
    text += std::string("emitc.func {sym_name = \"") + fn +
            "\", function_type = (i32) -> i32} ({\n^entry(%a: i32):\n";
    for (int i = 0; i < 2 * kNames; ++i)
      text += "  %p" + std::to_string(i) + " = emitc.add(%a, %a) : i32\n";
    text += "  emitc.return(%a)\n})\n";
  }
  Context ctx;
  ctx.loadAllDialects();
  auto parsed = parseText(ctx, text);
  ASSERT_TRUE(parsed.module);
  Block &body = parsed.module.get()->getRegion(0).front();
  Operation *third = &body.back();
  Operation *second = third->getPrevNode();
  struct Case {
    Operation *fn;
    // The name given to the i-th value, and the one printed.
    std::string (*given)(int);
    std::string (*printed)(int);
  };
  const Case cases[] = {
      // Every name twice: the second of each gets a suffix.
      {&body.front(), [](int i) { return "v" + std::to_string(i % kNames); },
       [](int i) { return "v" + std::to_string(i % kNames) + (i < kNames ? "" : "_1"); }},
      // The same names once, between values without a name, numbered.
      {second, [](int i) { return i % 2 ? std::string() : "v" + std::to_string(i / 2); },
       [](int i) { return i % 2 ? std::to_string(i / 2) : "v" + std::to_string(i / 2); }},
      // Every name twice, half of them alike in their first and last eight
      // bytes, which the printer's unkeyed table of names places alike: they
      // overflow into the keyed table while the others make the unkeyed
      // one grow, and each must still be found taken when met again.
      {third, [](int i) { return alikeOrNot(i % kNames); },
       [](int i) { return alikeOrNot(i % kNames) + (i < kNames ? "" : "_1"); }},
  };
  for (const Case &c : cases) {
    int i = 0;
    for (Operation &op : c.fn->getRegion(0).front())
      if (op.getNumResults()) op.getResult(0).setName(c.given(i++));
  }
  std::string printed = printText(parsed.module.get());
  size_t at = 0;
  for (const Case &c : cases) {
    for (int i = 0; i < 2 * kNames; ++i) {
      std::string line = "  %" + c.printed(i) + " = add %a, %a\n";
      size_t found = printed.find(line, at);
      // Each value's line right after the one before.
      ASSERT_TRUE(found != std::string::npos && (i == 0 || found == at)) << line;
      at = found + line.size();
    }
  }
}

// The names of a region stay taken in the regions nested in it, also when
// naming a large nested region moves every name to a larger table, those
// of the keyed table among them; a sibling region may take them again.
TEST(TextPrinterNames, NamesOfTheRegionAroundStayTakenWhileANestedOneGrowsTheTable) {
  constexpr int kOuter = 700, kInner = 3000;
  std::string text =
      "emitc.func {sym_name = \"f\", function_type = (i32) -> i32} ({\n^entry(%a: i32):\n";
  for (int i = 0; i < kOuter; ++i)
    text += "  %o" + std::to_string(i) + " = emitc.add(%a, %a) : i32\n";
  for (const char *result : {"e", "f"}) {
    text += std::string("  %") + result + " = emitc.expression(%a) ({\n  ^e(%y: i32):\n";
    for (int i = 0; i < kInner; ++i)
      text += "    %" + std::string(result) + std::to_string(i) + " = emitc.add(%y, %y) : i32\n";
    text +=
        "    emitc.yield(%" + std::string(result) + std::to_string(kInner - 1) + ")\n  }) : i32\n";
  }
  text += "  emitc.return(%e)\n})\n";
  Context ctx;
  ctx.loadAllDialects();
  auto parsed = parseText(ctx, text);
  ASSERT_TRUE(parsed.module);
  Block &entry = parsed.module.get()->getRegion(0).front().front().getRegion(0).front();
  int outer = 0;
  for (Operation &op : entry) {
    if (op.getKind() == OpKind::emitc_AddOp) op.getResult(0).setName(alikeOrNot(outer++));
    if (op.getKind() != OpKind::emitc_ExpressionOp) continue;
    int inner = 0;
    for (Operation &nested : op.getRegion(0).front())
      if (nested.getNumResults()) nested.getResult(0).setName(alikeOrNot(inner++));
  }
  std::string printed = printText(parsed.module.get());
  size_t at = 0;
  auto expectNext = [&](const std::string &line) {
    size_t found = printed.find(line, at);
    ASSERT_TRUE(found != std::string::npos) << line;
    at = found + line.size();
  };
  for (int i = 0; i < kOuter; ++i) expectNext("  %" + alikeOrNot(i) + " = add %a, %a\n");
  for (int region = 0; region < 2; ++region)
    for (int i = 0; i < kInner; ++i)
      expectNext("    %" + alikeOrNot(i) + (i < kOuter ? "_1" : "") + " = add %y, %y\n");
}

}  // namespace
}  // namespace vexil
