// Result bindings in both declaration modes, and C declarators.
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

// Puts the emitter to work on operations in a function f with two i32 parameters. The tests pass a
// lambda to run() and then compare text and diagnostics exactly; they rely on each run starting
// with both empty and with numbering back at v1.
class VariablesTest : public EmitterTest {
 public:
  VariablesTest() : i32(b.getI32Type()), f32(b.getF32Type()) {
    Block *entry = createFunction("f", {i32, i32});
    params = entry->getArguments();
  }
  // An opaque call can have whatever result types a test asks for, which makes it the handy source
  // of zero, one or two results to bind.
  Operation *call(std::vector<Type> results, std::vector<Value> operands = {}) {
    return b.create<CallOpaqueOp>(loc(), "f", results, operands);
  }
  Type i32, f32;
  std::vector<BlockArgument> params;
};

TEST_F(VariablesTest, DeclaratorsPutArrayExtentsAfterTheName) {
  struct Case {
    const char *type;
    const char *declarator;
  };
  // Nested arrays are flattened with the outer extent first, so 2 arrays of 3 floats become
  // v7[2][3]. An lvalue is spelled like the type it holds, and an opaque type is copied as
  // written.
  const Case cases[] = {
      {"i32", "int32_t v7"},
      {"!emitc.array<4xi32>", "int32_t v7[4]"},
      {"!emitc.array<2x3xf32>", "float v7[2][3]"},
      {"!emitc.array<2x!emitc.array<3xf32>>", "float v7[2][3]"},
      {"!emitc.lvalue<i32>", "int32_t v7"},
      {"!emitc.ptr<f32>", "float* v7"},
      {"!emitc.opaque<\"FILE *\">", "FILE * v7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Type t = type(c.type);
    EXPECT_TRUE(run([&](CppEmitter &e) { return e.emitVariableDeclaration(loc(), t, "v7"); }));
    EXPECT_EQ(text, c.declarator);
  }
  // The unsupported type is met directly and as an array element. Both must leave the output
  // empty, with no half-written declarator, and give the same message.
  for (const char *bad : {"i7", "!emitc.array<2xi7>"}) {
    SCOPED_TRACE(bad);
    Type t = type(bad);
    EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitVariableDeclaration(loc(4), t, "v7"); }));
    EXPECT_EQ(text, "");
    EXPECT_EQ(diagnostics, std::vector<std::string>{"cannot emit integer type i7"});
    EXPECT_EQ(diagnosticLocations[0], loc(4));
  }
}

// A declaration at the start of a line is written in one piece with its
// indentation when that fits, and in parts otherwise: each case writes the
// same text. `before` declarations of the type come first (the first one
// spells the type), each on a line of its own, so that the numbers reach
// three and four digits.
TEST_F(VariablesTest, DeclarationsKeepIndentationTypeAndNumberAtEveryWidth) {
  // A case with `before` earlier declarations expects the number before + 1, so 98 gives v99 and
  // 99 gives v100, the step from two digits to three. Each indentation level is two blanks in the
  // expected text.
  struct Case {
    const char *name;
    int levels;
    const char *type;
    unsigned before;
    bool midLine;
    const char *text;
  };
  const Case cases[] = {
      {"first of its type", 0, "i32", 0, false, "int32_t v1 = "},
      {"top level", 0, "i32", 1, false, "int32_t v2 = "},
      {"indented", 1, "i32", 1, false, "  int32_t v2 = "},
      {"indented three levels", 3, "i32", 1, false, "      int32_t v2 = "},
      {"indentation and type past one piece", 4, "i32", 1, false, "        int32_t v2 = "},
      {"indented past the kept blanks", 5, "i32", 1, false, "          int32_t v2 = "},
      {"long type", 1, "!emitc.opaque<\"struct record\">", 1, false, "  struct record v2 = "},
      {"two digits", 1, "i32", 98, false, "  int32_t v99 = "},
      {"three digits", 1, "i32", 99, false, "  int32_t v100 = "},
      {"three digits, past the kept blanks", 6, "i32", 99, false, "            int32_t v100 = "},
      {"four digits", 2, "ui64", 1233, false, "    uint64_t v1234 = "},
      {"in the middle of a line", 1, "i32", 1, true, "  x int32_t v2 = "},
      {"in the middle of a line, three digits", 1, "i32", 120, true, "  x int32_t v121 = "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Type t = type(c.type);
    std::vector<Operation *> earlier;
    // These are created for their results alone; naming them during the run is what pushes the
    // number of the tested result up.
    for (unsigned i = 0; i < c.before; ++i) earlier.push_back(call({t}));
    Operation *op = call({t});
    size_t mark = 0;
    EXPECT_TRUE(run([&](CppEmitter &e) {
      for (Operation *previous : earlier) {
        if (failed(e.emitAssignPrefix(*previous))) return failure();
        // Completes the statement, so that the next declaration starts at the beginning of a line.
        e.ostream() << "0;\n";
      }
      // Where the line under test starts. It is taken before indent() because the indentation is
      // part of the expected text, while the earlier declarations are written without any.
      mark = text.size();
      for (int level = 0; level < c.levels; ++level) e.ostream().indent();
      // Writing this brings out the indentation and leaves the stream inside a line, so the
      // declaration must not indent again: "  x int32_t v2 = ".
      if (c.midLine) e.ostream() << "x ";
      return e.emitAssignPrefix(*op);
    }));
    EXPECT_EQ(text.substr(mark), c.text);
    EXPECT_TRUE(diagnostics.empty());
    // The function is shared by the cases, so the calls are removed; otherwise they would pile up,
    // more than a thousand from one case alone.
    for (Operation *previous : earlier) previous->erase();
    op->erase();
  }
}

TEST_F(VariablesTest, DeclaringAResultNamesItFirstAndOnlyOnce) {
  Operation *op = call({i32});
  EXPECT_TRUE(run([&](CppEmitter &e) {
    if (failed(e.emitVariableDeclaration(op->getResult(0), false))) return failure();
    e.ostream() << "|";
    // The return values are swapped on purpose: the second declaration has to fail, so its failure
    // makes the run succeed. The "|" shows that it wrote nothing before failing.
    if (failed(e.emitVariableDeclaration(op->getResult(0), true))) return success();
    return failure();
  }));
  EXPECT_EQ(text, "int32_t v1|");
  // A plain error, without the operation-name prefix.
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{"result variable for the operation already declared"});

  // The name is bound before the type is written, even when that fails.
  Operation *bad = call({type("i7")});
  EXPECT_FALSE(run([&](CppEmitter &e) {
    LogicalResult r = e.emitVariableDeclaration(bad->getResult(0), true);
    EXPECT_TRUE(e.hasValueName(bad->getResult(0)));
    return r;
  }));
  EXPECT_EQ(text, "");
  EXPECT_EQ(diagnostics, std::vector<std::string>{"cannot emit integer type i7"});
}

TEST_F(VariablesTest, AlwaysInlinedResultsHaveNoVariable) {
  Operation *literal = b.create<LiteralOp>(loc(), i32, "N");
  EXPECT_TRUE(run([&](CppEmitter &e) {
    // Asks for a trailing semicolon as well, so the empty text shows that not even that is written
    // for a result without a variable.
    LogicalResult r = e.emitVariableDeclaration(literal->getResult(0), /*trailingSemicolon=*/true);
    EXPECT_FALSE(e.hasValueName(literal->getResult(0)));
    return r;
  }));
  EXPECT_EQ(text, "");
}

TEST_F(VariablesTest, AssignmentNeedsADeclaredResult) {
  Operation *op = call({i32});
  EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitVariableAssignment(op->getResult(0)); }));
  EXPECT_EQ(text, "");
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{
                "'emitc.call_opaque' op result variable for the operation has not been declared"});

  EXPECT_TRUE(run([&](CppEmitter &e) {
    // Giving the result a name is all that counts as declaring it here; no declaration text has to
    // be written first.
    e.getOrCreateName(op->getResult(0));
    return e.emitVariableAssignment(op->getResult(0));
  }));
  EXPECT_EQ(text, "v1 = ");
}

// emitAssignPrefix in each mode; `declared` results are named first, as the
// top of a function would have declared them.
TEST_F(VariablesTest, AssignPrefixByResultCountAndMode) {
  // The first `declared` results are named before the call. text is compared on failure too, and a
  // null diagnostic means that none may be reported.
  struct Case {
    const char *name;
    std::vector<Type> results;
    bool top;
    unsigned declared;
    bool ok;
    const char *text;
    const char *diagnostic;
  };
  const Type i7 = type("i7");
  // With two undeclared results in top mode the text stays empty, since the missing name is found
  // before "std::tie(" is written. In the other mode the results are declared one by one, so with
  // a bad second type the line for v1 has already gone out when the failure comes.
  const Case cases[] = {
      {"no result", {}, false, 0, true, "", nullptr},
      {"no result, top", {}, true, 0, true, "", nullptr},
      {"one result", {i32}, false, 0, true, "int32_t v1 = ", nullptr},
      {"one result, top", {i32}, true, 1, true, "v1 = ", nullptr},
      {"one result, top, undeclared",
       {i32},
       true,
       0,
       false,
       "",
       "'emitc.call_opaque' op result variable for the operation has not been declared"},
      {"one result, declared already",
       {i32},
       false,
       1,
       false,
       "",
       "result variable for the operation already declared"},
      {"two results",
       {i32, f32},
       false,
       0,
       true,
       "int32_t v1;\nfloat v2;\nstd::tie(v1, v2) = ",
       nullptr},
      {"two results, top", {i32, f32}, true, 2, true, "std::tie(v1, v2) = ", nullptr},
      {"two results, top, second undeclared",
       {i32, f32},
       true,
       1,
       false,
       "",
       "'emitc.call_opaque' op result variable for the operation has not been declared"},
      {"two results, bad second type",
       {i32, i7},
       false,
       0,
       false,
       "int32_t v1;\n",
       "cannot emit integer type i7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Operation *op = call(c.results);
    bool ok = run(
        [&](CppEmitter &e) {
          // Names are handed out in result order, which gives v1 and then v2.
          for (unsigned i = 0; i < c.declared; ++i) e.getOrCreateName(op->getResult(i));
          return e.emitAssignPrefix(*op);
        },
        c.top);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(diagnostics,
              c.diagnostic ? std::vector<std::string>{c.diagnostic} : std::vector<std::string>{});
  }
}

// What whole statements look like in each mode, indented as in a body.
TEST_F(VariablesTest, ProducedStatements) {
  Value sum = binary<AddOp>(type("si32"), params[0], params[1]);
  Operation *pair = call({i32, f32}, {params[0]});
  std::vector<OpResult> results = {cast<OpResult>(sum), pair->getResult(0), pair->getResult(1)};
  auto print = [&](bool top) {
    return run(
        [&](CppEmitter &e) {
          e.ostream().indent();
          // Naming the parameters first makes them v1 and v2, so the results start at v3 in both
          // modes.
          for (Value v : params) e.getOrCreateName(v);
          // What the top of the function declares in that mode.
          if (top)
            for (OpResult r : results)
              if (failed(e.emitVariableDeclaration(r, true))) return failure();
          if (failed(e.emitOperation(*sum.getDefiningOp(), true))) return failure();
          return e.emitOperation(*pair, true);
        },
        top);
  };
  EXPECT_TRUE(print(false));
  EXPECT_EQ(text,
            "  int32_t v3 = v1 + v2;\n"
            "  int32_t v4;\n"
            "  float v5;\n"
            "  std::tie(v4, v5) = f(v1);\n");
  // The same operations again in the other mode: the declarations move to the front and the
  // statements keep the same names, because both modes name the results in the same order.
  EXPECT_TRUE(print(true));
  EXPECT_EQ(text,
            "  int32_t v3;\n"
            "  int32_t v4;\n"
            "  float v5;\n"
            "  v3 = v1 + v2;\n"
            "  std::tie(v4, v5) = f(v1);\n");
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(VariablesTest, ResultIsNamedBeforeItsOperands) {
  Value sum = binary<AddOp>(i32, params[0], params[1]);
  // No parameter is named beforehand here, so the numbers show the order in which names are asked
  // for: the result takes v1, then the operands take v2 and v3.
  EXPECT_TRUE(run([&](CppEmitter &e) { return e.emitOperation(*sum.getDefiningOp(), true); }));
  EXPECT_EQ(text, "int32_t v1 = v2 + v3;\n");
}

TEST_F(VariablesTest, NoBindingInsideAnExpression) {
  Operation *pair = call({i32, f32}, {params[0]});
  Operation *single = call({i32}, {params[0]});
  // In top mode a binding would fail, as no result is declared, and in the other mode it would add
  // a declaration. The bare call text in all four combinations shows that neither is attempted.
  for (bool top : {false, true}) {
    for (Operation *op : {pair, single}) {
      EXPECT_TRUE(run(
          [&](CppEmitter &e) {
            e.getOrCreateName(params[0]);
            return e.emitExpression(op);
          },
          top));
      EXPECT_EQ(text, "f(v1)");
    }
  }
}

}  // namespace
}  // namespace vexil::emitc::testing
