// The control-flow, function, branch and module-level printers on IR that the
// verifier would reject, and the paths no golden file can reach: what they
// report, and the text they leave behind when they fail.
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

struct FailureCase {
  const char *ir;
  // What the stream holds after the failure: the text written before it.
  const char *partialText;
  // Empty for a failure that carries no diagnostic of the emitter's own.
  std::vector<std::string> messages;
};

class ControlFlowPrintersTest : public EmitterTest {
 protected:
  void expectFailures(const std::vector<FailureCase> &cases) {
    for (const FailureCase &c : cases) {
      SCOPED_TRACE(c.ir);
      EXPECT_FALSE(translateUnverified(c.ir, /*declareVariablesAtTop=*/true));
      EXPECT_EQ(text, c.partialText);
      EXPECT_EQ(diagnostics, c.messages);
    }
  }
};

// What the printers rely on the verifier for: the entry verifies first and
// reports it before any text.
TEST_F(ControlFlowPrintersTest, WhatThePrintersAssumeIsReportedByTheEntryBeforeAnyText) {
  const FailureCase cases[] = {
      {R"ir(emitc.func {sym_name = "f", function_type = (i32) -> ()} ({
          ^entry(%a: i32):
            emitc.verbatim(%a) {value = "{} + {}"}
            emitc.return
          }))ir",
       "",
       {"'emitc.verbatim' op has 1 operand, but the format string has 2 placeholders"}},
      {R"ir(emitc.verbatim {value = "x = {};"})ir",
       "",
       {"'emitc.verbatim' op has 0 operands, but the format string has 1 placeholder"}},
      // The condition must yield a value computed by an expression.
      {R"ir(emitc.func {sym_name = "f", function_type = (i1) -> ()} ({
          ^entry(%c: i1):
            emitc.do ({
            }, {
              emitc.yield
            })
            emitc.return
          }))ir",
       "",
       {"'emitc.do' op condition region must hold one 'emitc.expression' followed by "
        "'emitc.yield'"}},
      {R"ir(emitc.func {sym_name = "f", function_type = (i1) -> ()} ({
          ^entry(%c: i1):
            emitc.do ({
            }, {
              emitc.yield(%c)
            })
            emitc.return
          }))ir",
       "",
       {"'emitc.do' op condition region must hold one 'emitc.expression' followed by "
        "'emitc.yield'"}},
      {R"ir(emitc.func {sym_name = "f", function_type = () -> (), specifiers = ["static", 1]} ({}))ir",
       "",
       {"'emitc.func' op attribute 'specifiers' must be an array of strings, found [\"static\", 1 "
        ": "
        "i64]"}},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.ir);
    EXPECT_FALSE(translateThroughEntry(c.ir));
    EXPECT_EQ(text, c.partialText);
    EXPECT_EQ(diagnostics, c.messages);
  }
}

TEST_F(ControlFlowPrintersTest, VerbatimWithMoreArgumentsThanPlaceholdersWritesThoseItUses) {
  ASSERT_TRUE(translateUnverified(R"ir(
    %a = emitc.literal {value = "a"} : i32
    %b = emitc.literal {value = "b"} : i32
    emitc.verbatim(%a, %b) {value = "use({})"}
  )ir"));
  EXPECT_EQ(text, "use(a)\n\n");
}

TEST_F(ControlFlowPrintersTest, VerbatimFormatThatDoesNotParseAddsNoDiagnosticOfTheEmitter) {
  EXPECT_FALSE(translateUnverified(R"ir(emitc.verbatim {value = "a { b"})ir"));
  EXPECT_EQ(text, "");
  // The one diagnostic is the dialect's own, from parsing the format.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].rfind("'emitc.verbatim' op ", 0), 0u) << diagnostics[0];
}

TEST_F(ControlFlowPrintersTest, FailuresInsideBodiesKeepTheTextBeforeThem) {
  expectFailures({
      // Only the blocks of a function get labels, not those of an if region.
      {R"ir(emitc.func {sym_name = "f", function_type = (i1) -> ()} ({
          ^entry(%c: i1):
            emitc.if(%c) ({
              cf.br [^inner]
            ^inner:
              emitc.yield
            }, {})
            emitc.return
          }))ir",
       "void f(bool v1) {\n  if (v1) {\n    goto ",
       {"'cf.br' op unable to find label for successor block"}},
      // The body of a do loop has no terminator to leave out: a yield there is
      // an operation without printer.
      {R"ir(emitc.func {sym_name = "f", function_type = () -> ()} ({
            emitc.do ({
              emitc.yield
            }, {
              emitc.yield
            })
            emitc.return
          }))ir",
       "void f() {\n  do {\n",
       {"'emitc.yield' op unable to find printer for op"}},
  });
}

TEST_F(ControlFlowPrintersTest, DeclarationOfWhatIsNoEmitcFuncFailsWithoutDiagnostic) {
  expectFailures({
      {R"ir(emitc.declare_func {sym_name = @missing})ir", "", {}},
      {R"ir(func.func {sym_name = "g", function_type = () -> ()} ({})
          emitc.declare_func {sym_name = @g})ir",
       "void g();\n",
       {}},
  });
}

TEST_F(ControlFlowPrintersTest, SwitchPairsCaseValuesWithCaseRegionsUpToTheShorterList) {
  ASSERT_TRUE(translateUnverified(R"ir(
    emitc.func {sym_name = "f", function_type = (i32) -> ()} ({
    ^entry(%v: i32):
      emitc.switch(%v) {cases = [1, 2, 3]} ({
        emitc.yield
      }, {
        emitc.verbatim {value = "one();"}
        emitc.yield
      })
      emitc.switch(%v) {cases = [5]} ({
        emitc.yield
      }, {
        emitc.verbatim {value = "five();"}
        emitc.yield
      }, {
        emitc.verbatim {value = "unpaired();"}
        emitc.yield
      })
      emitc.return
    })
  )ir"));
  EXPECT_EQ(text,
            "void f(int32_t v1) {\n"
            "  switch (v1) {\n"
            "  case 1: {\n"
            "    one();\n"
            "    break;\n"
            "  }\n"
            "  default: {\n"
            "    break;\n"
            "  }\n"
            "  }\n"
            "  switch (v1) {\n"
            "  case 5: {\n"
            "    five();\n"
            "    break;\n"
            "  }\n"
            "  default: {\n"
            "    break;\n"
            "  }\n"
            "  }\n"
            "  return;\n"
            "}\n\n");
}

TEST_F(ControlFlowPrintersTest, LaterBlockArgumentThatAlreadyHasANameIsOutOfScope) {
  ASSERT_TRUE(translateUnverified(R"ir(
    emitc.func {sym_name = "f", function_type = () -> ()} ({
      cf.br [^next]
    ^next(%x: i32):
      emitc.return
    })
  )ir",
                                  /*declareVariablesAtTop=*/true));
  Operation &func = parsed->getBody()->front();
  Region &body = func.getRegion(0);
  BlockArgument argument = body.back().getArgument(0);
  EXPECT_FALSE(run(
      [&](CppEmitter &e) {
        FunctionNameScope scope(e);
        e.getOrCreateName(argument);
        return printFunctionBody(e, &func, body.getBlocks());
      },
      /*declareVariablesAtTop=*/true));
  EXPECT_EQ(text, "");
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{"'emitc.func' op  block argument #0 is out of scope"});
}

TEST_F(ControlFlowPrintersTest, LoopVariableNamesFollowTheLoopDepthUpToTheLetterU) {
  // Thirteen nested loops: depths 0 to 11 take i to t, depth 12 takes u.
  std::string ir =
      "emitc.func {sym_name = \"f\", function_type = (index) -> ()} ({\n^entry(%n: index):\n";
  for (int depth = 0; depth < 13; ++depth)
    ir += "emitc.for(%n, %n, %n) ({\n^b" + std::to_string(depth) + "(%i" + std::to_string(depth) +
          ": index):\n";
  for (int depth = 0; depth < 13; ++depth) ir += "emitc.yield\n})\n";
  ir += "emitc.return\n})\n";
  ASSERT_TRUE(translateUnverified(ir));
  const char *letters = "ijklmnopqrstu";
  for (int depth = 0; depth < 13; ++depth) {
    std::string name = std::string(1, letters[depth]) + std::to_string(depth + 2);
    std::string head = std::string(2 * (depth + 1), ' ') + "for (size_t " + name + " = v1; " + name;
    EXPECT_NE(text.find(head), std::string::npos) << head << "\nin:\n" << text;
  }
}

}  // namespace
}  // namespace vexil::emitc::testing
