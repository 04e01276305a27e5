// The operator, call, value and access printers on IR that the verifier would
// reject, the text they leave behind when they fail, and the operand lists
// that no golden file can reach (attributes without operands, exclusions).
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

struct FailureCase {
  const char *ir;
  // What the stream holds after the failure: the text written before it.
  const char *partialText;
  const char *message;
};

class PrintersTest : public EmitterTest {
 protected:
  void expectFailure(const FailureCase &c) {
    SCOPED_TRACE(c.ir);
    EXPECT_FALSE(translateUnverified(c.ir));
    EXPECT_EQ(text, c.partialText);
    EXPECT_EQ(diagnostics, std::vector<std::string>{c.message});
  }

  // The module's last operation.
  Operation &lastOp() { return parsed->getBody()->back(); }
};

// Literals write nothing where they stand, so the call's text is the whole
// output.
constexpr const char *kTwoLiterals = R"(
%a = emitc.literal {value = "a"} : i32
%b = emitc.literal {value = "b"} : i32
)";

// The printers rely on the verifier for these; the entry verifies first.
TEST_F(PrintersTest, ArgumentSelectorsThatNameNoOperandAreReportedBeforeAnyText) {
  const std::string prefix = kTwoLiterals;
  const FailureCase cases[] = {
      {R"(%r = emitc.call_opaque(%a, %b) {callee = "f", args = [3 : index]} : i32)", "",
       "'emitc.call_opaque' op argument selector 3 is out of range: it has 2 operands"},
      {R"(%r = emitc.call_opaque(%a, %b) {callee = "f", args = [0 : index, -1 : index]} : i32)", "",
       "'emitc.call_opaque' op argument selector -1 is out of range: it has 2 operands"},
      {R"(%r = emitc.call_opaque {callee = "f", args = [0 : index]} : i32)", "",
       "'emitc.call_opaque' op argument selector 0 is out of range: it has 0 operands"},
      // The binding is not written either: the call is rejected first.
      {R"(%r = emitc.call_opaque(%a) {callee = "f", args = [1 : index]} : i32)", "",
       "'emitc.call_opaque' op argument selector 1 is out of range: it has 1 operand"},
      // The receiver is not a call operand.
      {R"(%r = emitc.member_call_opaque(%a, %b) {callee = "f", args = [1 : index]} : i32)", "",
       "'emitc.member_call_opaque' op argument selector 1 is out of range: it has 1 operand"},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.ir);
    EXPECT_FALSE(translateThroughEntry(prefix + c.ir));
    EXPECT_EQ(text, c.partialText);
    EXPECT_EQ(diagnostics, std::vector<std::string>{c.message});
  }
}

TEST_F(PrintersTest, SelectorsWithinRangeCountCallOperandsOnly) {
  std::string ir =
      std::string(kTwoLiterals) +
      R"(%r = emitc.member_call_opaque(%a, %b) {callee = "f", args = [0 : index, 0 : index]} : i32)";
  ASSERT_TRUE(translateUnverified(ir));
  EXPECT_EQ(text, "int32_t v1 = a.f(b, b);\n\n");
}

TEST_F(PrintersTest, CmpPredicateOutsideTheSevenIsReportedOnce) {
  const std::string prefix = kTwoLiterals;
  const FailureCase cases[] = {
      // At statement level the printer rejects it before the binding.
      {R"(%c = emitc.cmp(%a, %b) {predicate = 7} : i1)", "", "unsupported cmp predicate"},
      {R"(%c = emitc.cmp(%a, %b) {predicate = -1} : i1)", "", "unsupported cmp predicate"},
      // Inside an expression its precedence is asked for first.
      {R"(%e = emitc.expression(%a, %b) ({
         ^bb0(%x: i32, %y: i32):
           %c = emitc.cmp(%x, %y) {predicate = 7} : i1
           emitc.yield(%c)
         }) : i1)",
       "bool v1 = ", "unsupported cmp predicate"},
  };
  for (const FailureCase &c : cases) {
    std::string ir = prefix + c.ir;
    expectFailure({ir.c_str(), c.partialText, c.message});
  }
}

TEST_F(PrintersTest, FailuresKeepTheTextWrittenBefore) {
  const std::string prefix = kTwoLiterals;
  const FailureCase cases[] = {
      {R"(%e = emitc.expression(%a) ({
         ^bb0(%x: i32):
           %c = emitc.cast(%x) : vector<4xf32>
           emitc.yield(%c)
         }) : i32)",
       "int32_t v1 = (", "cannot emit type vector<4xf32>"},
      {R"(%r = emitc.call_opaque(%a) {callee = "f", template_args = [i32, "s"]} : i32)",
       "int32_t v1 = f<int32_t, ", R"(cannot emit attribute: "s")"},
      {R"(%r = emitc.call_opaque(%a) {callee = "f", args = [0 : index, 1.0 : f80]} : i32)",
       "int32_t v1 = f(a, ", "expected floating point attribute to be f16, bf16, f32 or f64"},
      {R"(%c = emitc.constant {value = "s"} : i32)",
       "int32_t v1 = ", R"(cannot emit attribute: "s")"},
      {R"(%v = emitc.variable {value = "s"} : !emitc.lvalue<i32>)",
       "int32_t v1 = ", R"(cannot emit attribute: "s")"},
      // Calls that have no C precedence cannot stand inside an expression.
      {R"(%e = emitc.expression(%a) ({
         ^bb0(%x: i32):
           %c = emitc.member_call_opaque(%x) {callee = "f"} : i32
           emitc.yield(%c)
         }) : i32)",
       "int32_t v1 = ", "unsupported operation"},
      {R"(%e = emitc.expression ({
           %c = func.call {callee = @g} : i32
           emitc.yield(%c)
         }) : i32)",
       "int32_t v1 = ", "unsupported operation"},
  };
  for (const FailureCase &c : cases) {
    std::string ir = prefix + c.ir;
    expectFailure({ir.c_str(), c.partialText, c.message});
  }
}

TEST_F(PrintersTest, AddressOfAGlobalThatCannotBeFoundHasNoCast) {
  std::string ir = R"(
    emitc.global {sym_name = "g", type = i32, const_specifier}
    %0 = emitc.get_global {name = @missing} : !emitc.lvalue<i32>
    %1 = emitc.address_of(%0) : !emitc.ptr<i32>
    %2 = emitc.get_global {name = @g} : !emitc.lvalue<i32>
    %3 = emitc.address_of(%2) : !emitc.ptr<i32>
  )";
  ASSERT_TRUE(translateUnverified(ir)) << diagnostics.front();
  EXPECT_EQ(text, "const int32_t g;\nint32_t* v1 = &missing;\nint32_t* v2 = (int32_t*)(&g);\n\n");
}

TEST_F(PrintersTest, OperandsAndAttributesFollowTheDictionaryAndTheExclusions) {
  struct Case {
    const char *ir;
    std::vector<StringRef> exclude;
    const char *expected;
  };
  const Case cases[] = {
      {R"(func.return(%a, %b) {tag = 3 : i32, note = #emitc.opaque<"x">})",
       {},
       "a, b, /* note */x, /* tag */3"},
      {R"(func.return(%a, %b) {tag = 3 : i32, note = #emitc.opaque<"x">})",
       {"note"},
       "a, b, /* tag */3"},
      {R"(func.return(%a, %b) {tag = 3 : i32, note = #emitc.opaque<"x">})",
       {"tag", "note"},
       "a, b"},
      {R"(func.return {tag = 3 : i32, note = #emitc.opaque<"x">})", {}, "/* note */x, /* tag */3"},
      {R"(func.return {tag = 3 : i32, note = #emitc.opaque<"x">})", {"note"}, "/* tag */3"},
      {R"(func.return(%a, %b))", {}, "a, b"},
      {R"(func.return)", {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ir);
    parsed = parseSourceString(std::string(kTwoLiterals) + c.ir, "t.vx", &ctx);
    ASSERT_TRUE(parsed);
    Operation &ret = lastOp();
    ASSERT_TRUE(run([&](CppEmitter &e) { return e.emitOperandsAndAttributes(ret, c.exclude); }));
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
}  // namespace vexil::emitc::testing
