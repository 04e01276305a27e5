// The entry, the dispatch table, the statement tail and the registration of
// the translation.
#include <string>
#include <vector>

#include "orvan/command_line.h"
#include "to_cpp_test_support.h"
#include "vexil/to_cpp.h"
#include "vexil/translation.h"

namespace vexil::emitc::testing {
namespace {

using EmitterCoreTest = EmitterTest;

// Walks the whole table of infos, so a class added without a printer fails here under its own
// name. The yield is the one registered class expected to have none: the if case of
// StatementTailEndsEachStatement prints a body that ends in a yield without an error, while a
// yield handed to emitOperation is reported.
TEST_F(EmitterCoreTest, EveryClassButYieldHasAPrinter) {
  for (const OpInfo &info : getAllOpInfos()) {
    // Unregistered would land in the else branch and be asked for a printer; it is checked by
    // itself after the loop.
    if (info.kind == OpKind::Unregistered) continue;
    SCOPED_TRACE(info.name);
    if (info.kind == OpKind::emitc_YieldOp)
      EXPECT_EQ(getPrinter(info.kind), nullptr);
    else
      EXPECT_NE(getPrinter(info.kind), nullptr);
  }
  EXPECT_EQ(getPrinter(OpKind::Unregistered), nullptr);
  // Classes that share a printer reach the shared one.
  EXPECT_EQ(getPrinter(OpKind::emitc_CmpOp), &printBinaryOp);
  EXPECT_EQ(getPrinter(OpKind::emitc_LogicalOrOp), &printBinaryOp);
  EXPECT_EQ(getPrinter(OpKind::emitc_UnaryPlusOp), &printUnaryOp);
  EXPECT_EQ(getPrinter(OpKind::func_CallOp), &printCallOp);
  EXPECT_EQ(getPrinter(OpKind::emitc_CallOp), &printCallOp);
  EXPECT_EQ(getPrinter(OpKind::emitc_ExpressionOp), &printExpressionOp);
  EXPECT_EQ(getPrinter(OpKind::builtin_ModuleOp), &printModuleOp);
}

// The operator printers write the text of the class's row; only a
// comparison takes its text from the predicate. A row without it would
// write nothing where the operator stands. A binary operator's text holds
// the blanks around it ("v1 + v2", not "v1+v2"); a unary one's none
// ("~v1").
TEST_F(EmitterCoreTest, OperatorRowsCarryTheirText) {
  for (const OpInfo &info : getAllOpInfos()) {
    SCOPED_TRACE(info.name);
    const OpRow &row = getOpRow(info.kind);
    EXPECT_EQ(row.kind, info.kind);
    // A comparison goes through printBinaryOp too, but its text comes from the predicate, so its
    // row has to stay empty.
    bool binary = row.printer == &printBinaryOp && info.kind != OpKind::emitc_CmpOp;
    bool writesRowText = row.printer == &printUnaryOp || binary;
    // Checked in both directions: a printer that writes row text needs some, and a row whose
    // printer ignores it must not carry any.
    EXPECT_EQ(writesRowText, !row.operatorText.empty());
    if (row.operatorText.empty()) continue;
    EXPECT_TRUE(row.expression);
    StringRef text = row.operatorText;
    if (binary) {
      // The shortest valid text is one sign between two blanks. For " + " the middle is substr(1,
      // 1), which is "+"; with fewer than two characters size() - 2 would wrap round, hence the
      // ASSERT before the text is cut.
      ASSERT_GE(text.size(), 3u);
      EXPECT_EQ(text.front(), ' ');
      EXPECT_EQ(text.back(), ' ');
      EXPECT_EQ(text.substr(1, text.size() - 2).find(' '), StringRef::npos);
    } else {
      EXPECT_EQ(text.find(' '), StringRef::npos);
    }
  }
}

// The single line end belongs to the module operation itself, which is why module texts in the
// other tests end in one more "\n" than their last statement.
TEST_F(EmitterCoreTest, EmptyModuleIsOneLineEnd) {
  std::string out;
  orvan::raw_string_ostream os(out);
  EXPECT_TRUE(succeeded(translateToCpp(*module, os)));
  EXPECT_EQ(out, "\n");
}

TEST_F(EmitterCoreTest, ClassWithoutPrinterStopsTheTranslation) {
  b.create<IncludeOp>(loc(), "a.h", /*isStandard=*/true);
  // A location of its own lets the check of diagnosticLocations tell which operation was blamed.
  OperationState unknown(loc(3), "test.unknown");
  b.create(unknown);
  b.create<IncludeOp>(loc(), "b.h", /*isStandard=*/true);
  std::string out;
  orvan::raw_string_ostream os(out);
  EXPECT_TRUE(failed(translateToCpp(*module, os)));
  // The text before the failure stays; nothing of the failing operation or
  // after it is written.
  EXPECT_EQ(out, "#include <a.h>\n");
  // Comparing the whole list also shows that the failure is reported once and not again by the
  // module around it.
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{"'test.unknown' op unable to find printer for op"});
  EXPECT_EQ(diagnosticLocations[0], loc(3));

  auto yield = b.create<YieldOp>(loc());
  EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitOperation(*yield, true); }));
  EXPECT_EQ(text, "");
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{"'emitc.yield' op unable to find printer for op"});
}

// Without a module around it the include gets its own line end and no second one.
TEST_F(EmitterCoreTest, OperationGivenDirectlyEndsWithALineEnd) {
  auto include = b.create<IncludeOp>(loc(), "a.h", /*isStandard=*/false);
  std::string out;
  orvan::raw_string_ostream os(out);
  EXPECT_TRUE(succeeded(translateToCpp(include, os)));
  EXPECT_EQ(out, "#include \"a.h\"\n");
}

// Prints each operation alone, with and without the semicolon flag. The flag changes the
// assignment and the call; the other four end the same way under both settings, and the unselected
// file leaves nothing but its line end.
TEST_F(EmitterCoreTest, StatementTailEndsEachStatement) {
  Block *entry =
      createFunction("f", {b.getI1Type(), LValueType::get(b.getI32Type()), b.getI32Type()});
  Value cond = entry->getArgument(0), var = entry->getArgument(1), value = entry->getArgument(2);
  struct Case {
    const char *name;
    Operation *op;
    const char *withSemicolon;  // in a function or loop body
    const char *without;        // at module, file or class level
  };
  auto ifOp = b.create<IfOp>(loc(), cond, /*withElse=*/false);
  {
    // The guard puts the insertion point back behind the if; without it the operations of the
    // table would be created inside the then-block, after its yield.
    OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(&ifOp.getThenRegion().front());
    b.create<YieldOp>(loc());
  }
  const Case cases[] = {
      {"assignment", b.create<AssignOp>(loc(), var, value), "v2 = v3;\n", "v2 = v3\n"},
      {"call", b.create<func::CallOp>(loc(), "g", std::vector<Type>{}, std::vector<Value>{value}),
       "g(v3);\n", "g(v3)\n"},
      {"if", ifOp, "if (v1) {\n}\n", "if (v1) {\n}\n"},
      {"verbatim", b.create<VerbatimOp>(loc(), "#pragma once"), "#pragma once\n", "#pragma once\n"},
      {"include", b.create<IncludeOp>(loc(), "a.h", true), "#include <a.h>\n", "#include <a.h>\n"},
      {"unselected file", b.create<FileOp>(loc(), "other"), "\n", "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool semicolon : {true, false}) {
      EXPECT_TRUE(run([&](CppEmitter &e) {
        // Names are numbered in the order they are first asked for: cond is v1, var is v2 and
        // value is v3, as the expected texts assume.
        for (Value v : {cond, var, value}) e.getOrCreateName(v);
        return e.emitOperation(*c.op, semicolon);
      }));
      EXPECT_EQ(text, semicolon ? c.withSemicolon : c.without);
      EXPECT_TRUE(diagnostics.empty());
    }
  }
}

// The yield fails in the middle of the function body, so the return after it and the closing brace
// are missing from the text. What was already written is not taken back; a caller has to look at
// the result before using the output.
TEST_F(EmitterCoreTest, FailureInsideABodyLeavesItOpen) {
  Block *entry = createFunction("f", {});
  b.create<YieldOp>(loc());
  b.create<ReturnOp>(loc());
  (void)entry;
  std::string out;
  orvan::raw_string_ostream os(out);
  // The emitter itself, on IR the verifier would reject.
  EXPECT_TRUE(failed(translateVerifiedToCpp(*module, os)));
  EXPECT_EQ(out, "void f() {\n");
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{"'emitc.yield' op unable to find printer for op"});
}

// Translates one module twice into separate strings. The parameter takes v1 and the sum v2; a
// counter kept between calls would start the second text at v3. The last two line ends are the
// function's and the module's.
TEST_F(EmitterCoreTest, NoStateSurvivesACall) {
  Block *entry = createFunction("f", {b.getI32Type()}, {b.getI32Type()});
  Value sum = binary<AddOp>(b.getI32Type(), entry->getArgument(0), entry->getArgument(0));
  b.create<ReturnOp>(loc(), sum);
  std::string first, second;
  orvan::raw_string_ostream os1(first), os2(second);
  EXPECT_TRUE(succeeded(translateToCpp(*module, os1)));
  EXPECT_TRUE(succeeded(translateToCpp(*module, os2)));
  EXPECT_EQ(first, "int32_t f(int32_t v1) {\n  int32_t v2 = v1 + v1;\n  return v2;\n}\n\n");
  EXPECT_EQ(second, first);
}

// Uses a context, module and diagnostic handler of its own, and drives the translation through the
// registry and the command line instead of calling the emitter.
TEST(ToCppRegistrationTest, RegistersTheTranslationAndItsOptions) {
  registerToCppTranslation();
  const Translation *translation = lookupTranslation("vexil-to-cpp");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->description, "translate from vexil to cpp");
  DialectRegistry registry;
  translation->registerDialects(registry);
  EXPECT_EQ(registry.getDialectNames(), (std::vector<std::string>{"cf", "emitc", "func"}));

  std::string help;
  orvan::raw_string_ostream helpStream(help);
  orvan::cl::printHelp(helpStream, "");
  EXPECT_NE(help.find("--declare-variables-at-top"), std::string::npos);
  EXPECT_NE(help.find("Declare variables at top when emitting C/C++"), std::string::npos);
  EXPECT_NE(help.find("--file-id=<value>"), std::string::npos);
  EXPECT_NE(help.find("Emit emitc.file ops with matching id"), std::string::npos);

  // The options are read when the translation runs.
  Context ctx;
  ctx.loadAllDialects();
  std::vector<std::string> diagnostics;
  ctx.setDiagnosticHandler([&](const Diagnostic &d) { diagnostics.push_back(d.message); });
  OwningOpRef<ModuleOp> module = ModuleOp::create(ctx.getLocation("t.vx", 1, 1));
  OpBuilder b(&ctx);
  b.setInsertionPointToEnd(module->getBody());
  auto file = b.create<FileOp>(ctx.getLocation("t.vx", 2, 1), "one");
  // The include goes into the file; the insertion point then returns to the module, so the
  // constant stands beside the file and does not depend on the selected id.
  b.setInsertionPointToEnd(file.getBody());
  b.create<IncludeOp>(ctx.getLocation("t.vx", 3, 1), "one.h", true);
  b.setInsertionPointToEnd(module->getBody());
  b.create<ConstantOp>(ctx.getLocation("t.vx", 4, 1), b.getI32Type(), b.getI32IntegerAttr(42));

  bool ok = false;
  auto translate = [&](std::vector<const char *> args) {
    // Option values outlive a call, so without the reset --file-id=one would still hold in a later
    // call that does not give it.
    orvan::cl::resetAllOptionsForTesting();
    args.insert(args.begin(), "vexil-translate");
    std::string error;
    EXPECT_TRUE(orvan::cl::ParseCommandLineOptions(static_cast<int>(args.size()), args.data(),
                                                   nullptr, &error))
        << error;
    std::string out;
    orvan::raw_string_ostream os(out);
    diagnostics.clear();
    ok = succeeded(translation->function(*module, os));
    return out;
  };
  // Without options no file is selected; a module-level constant is a
  // global declaration with its ";".
  EXPECT_EQ(translate({}), "\nint32_t v1 = 42;\n\n");
  // The include line is followed by the file's own line end, then the constant, then the module's
  // line end.
  EXPECT_EQ(translate({"--file-id=one"}), "#include <one.h>\n\nint32_t v1 = 42;\n\n");
  // An id has to match as a whole: "on" is a prefix of "one" and selects nothing.
  EXPECT_EQ(translate({"--file-id=on"}), "\nint32_t v1 = 42;\n\n");
  EXPECT_TRUE(ok);
  // With declarations at the top, a result outside any function would be
  // assigned to a variable that nobody declared.
  EXPECT_EQ(translate({"--declare-variables-at-top"}), "\n");
  // The line end written before the failure comes from the unselected file; the constant adds no
  // text.
  EXPECT_FALSE(ok);
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{
                "'emitc.constant' op result variable for the operation has not been declared"});
  // Leaves the defaults behind for other tests in the same process.
  orvan::cl::resetAllOptionsForTesting();
}

}  // namespace
}  // namespace vexil::emitc::testing
