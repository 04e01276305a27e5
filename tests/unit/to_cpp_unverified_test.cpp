// translateToCpp on IR that was never verified: malformed operations built
// directly with the builder, which the parser could never produce, each end
// in a located diagnostic and failure, in both declaration modes, without
// reading out of bounds (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/dialects/emitc.h"
#include "vexil/ir/ir.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"

namespace vexil {
namespace {

// State for one malformed module. ctx comes first because b and loc are initialised from it, and
// because members are destroyed in reverse order, so the module goes before its context. The
// builder starts at the end of the module body, so an operation built without calling function()
// lands at top level.
struct Fixture {
  Context ctx;
  OpBuilder b{&ctx};
  OwningOpRef<ModuleOp> module;
  Location loc = ctx.getLocation("t.vx", 2, 3);
  std::vector<Diagnostic> diagnostics;

  Fixture() {
    ctx.loadAllDialects();
    // The handler captures this, so a Fixture has to stay where it was constructed; the loop below
    // builds each one in place.
    ctx.setDiagnosticHandler([this](const Diagnostic &d) { diagnostics.push_back(d); });
    module = ModuleOp::create(loc);
    b.setInsertionPointToEnd(module->getBody());
  }
  Type i32() { return b.getI32Type(); }
  // Fills an OperationState by hand, without comparing the counts with what the name calls for.
  // Regions are added without blocks, so regions = 1 gives an operation whose one region is empty.
  Operation *op(StringRef name, std::vector<Value> operands = {}, std::vector<Type> types = {},
                std::vector<NamedAttribute> attrs = {}, unsigned regions = 0) {
    OperationState state(loc, name);
    state.addOperands(operands);
    state.addTypes(types);
    for (const NamedAttribute &a : attrs) state.addAttribute(a.name, a.value);
    for (unsigned i = 0; i < regions; ++i) state.addRegion();
    return b.create(state);
  }
  // A function f() -> () whose entry block the builder is left in.
  Block *function() {
    auto fn = b.create<emitc::FuncOp>(loc, "f", b.getFunctionType({}, {}));
    Block *entry = fn.addEntryBlock();
    b.setInsertionPointToEnd(entry);
    return entry;
  }
  // A well-formed i32 constant of 1, so that a case using it as an operand is malformed in the
  // operation under test and not in its input.
  Value constant() {
    return op("emitc.constant", {}, {i32()}, {{ctx.intern("value"), b.getI32IntegerAttr(1)}})
        ->getResult(0);
  }
  NamedAttribute attr(StringRef name, Attribute value) { return {ctx.intern(name), value}; }
};

struct Case {
  const char *name;
  std::function<void(Fixture &)> build;
};

TEST(UnverifiedTranslationTest, MalformedIRFailsWithADiagnostic) {
  const std::vector<Case> cases = {
      {"add with one operand",
       [](Fixture &f) {
         f.function();
         // The argument is evaluated before op() runs, so the constant lands in the block ahead of
         // the add that uses it.
         f.op("emitc.add", {f.constant()}, {f.i32()});
         f.op("emitc.return");
       }},
      {"add without result",
       [](Fixture &f) {
         f.function();
         Value c = f.constant();
         f.op("emitc.add", {c, c});
         f.op("emitc.return");
       }},
      {"if without regions",
       [](Fixture &f) {
         f.function();
         Value c =
             f.op("emitc.constant", {}, {f.b.getI1Type()}, {f.attr("value", f.b.getBoolAttr(true))})
                 ->getResult(0);
         f.op("emitc.if", {c});
         f.op("emitc.return");
       }},
      {"do without regions",
       [](Fixture &f) {
         f.function();
         f.op("emitc.do");
         f.op("emitc.return");
       }},
      {"expression without regions",
       [](Fixture &f) {
         f.function();
         f.op("emitc.expression", {}, {f.i32()});
         f.op("emitc.return");
       }},
      {"for without a body block",
       [](Fixture &f) {
         f.function();
         Value c = f.op("emitc.constant", {}, {f.b.getIndexType()},
                        {f.attr("value", f.b.getIndexAttr(0))})
                       ->getResult(0);
         // The region exists but holds no block, so a check of the region count alone does not
         // catch this.
         f.op("emitc.for", {c, c, c}, {}, {}, 1);
         f.op("emitc.return");
       }},
      {"for without an induction variable",
       [](Fixture &f) {
         f.function();
         Value c = f.op("emitc.constant", {}, {f.b.getIndexType()},
                        {f.attr("value", f.b.getIndexAttr(0))})
                       ->getResult(0);
         Operation *loop = f.op("emitc.for", {c, c, c}, {}, {}, 1);
         // createBlock moves the builder into the new block, which gets no arguments; the guard
         // restores the insertion point when the lambda returns.
         OpBuilder::InsertionGuard guard(f.b);
         f.b.createBlock(&loop->getRegion(0));
         f.op("emitc.yield");
       }},
      {"function without function_type",
       [](Fixture &f) {
         f.op("emitc.func", {}, {}, {f.attr("sym_name", f.b.getStringAttr("g"))}, 1);
       }},
      {"function with a string for function_type",
       [](Fixture &f) {
         // The attribute is present under the right name but is a string that reads like a
         // function type, so testing for its presence is not enough.
         f.op("emitc.func", {}, {},
              {f.attr("sym_name", f.b.getStringAttr("g")),
               f.attr("function_type", f.b.getStringAttr("() -> ()"))},
              1);
       }},
      {"function without a name",
       [](Fixture &f) {
         f.op("emitc.func", {}, {},
              {f.attr("function_type", f.b.getTypeAttr(f.b.getFunctionType({}, {})))}, 1);
       }},
      {"global without a type",
       [](Fixture &f) {
         f.op("emitc.global", {}, {}, {f.attr("sym_name", f.b.getStringAttr("g"))});
       }},
      {"global array of no elements",
       [](Fixture &f) {
         f.op("emitc.global", {}, {},
              {f.attr("sym_name", f.b.getStringAttr("g")),
               f.attr("type", f.b.getTypeAttr(emitc::ArrayType::get({0}, f.i32())))});
       }},
      {"constant without a value",
       [](Fixture &f) {
         f.function();
         f.op("emitc.constant", {}, {f.i32()});
         f.op("emitc.return");
       }},
      {"branch with a null successor",
       [](Fixture &f) {
         f.function();
         // op() takes no successors, so the state is filled here directly: one successor entry,
         // and that entry is null.
         OperationState state(f.loc, "cf.br");
         state.addSuccessor(nullptr, {});
         f.b.create(state);
       }},
      {"null operand",
       [](Fixture &f) {
         f.function();
         // The operand count is right while both values are null, so counting operands does not
         // catch this.
         f.op("emitc.add", {Value(), Value()}, {f.i32()});
         f.op("emitc.return");
       }},
      {"null result type",
       [](Fixture &f) {
         f.function();
         f.op("emitc.constant", {}, {Type()}, {f.attr("value", f.b.getI32IntegerAttr(1))});
         f.op("emitc.return");
       }},
      {"call of a missing function",
       [](Fixture &f) {
         f.function();
         f.op("emitc.call", {}, {}, {f.attr("callee", f.b.getSymbolRefAttr("missing"))});
         f.op("emitc.return");
       }},
      {"block without terminator", [](Fixture &f) { f.function(); }},
      {"unregistered operation", [](Fixture &f) { f.op("other.thing"); }},
  };
  for (const Case &c : cases) {
    for (bool atTop : {false, true}) {
      // Built anew for each mode, so that diagnostics[0] comes from this translation and not from
      // an earlier one.
      Fixture f;
      c.build(f);
      std::string out;
      orvan::raw_string_ostream os(out);
      EXPECT_TRUE(failed(emitc::translateToCpp(f.module->getOperation(), os, atTop))) << c.name;
      // Fatal, unlike the checks around it, because the next line reads element 0.
      ASSERT_FALSE(f.diagnostics.empty()) << c.name;
      EXPECT_EQ(f.diagnostics[0].severity, DiagnosticSeverity::Error) << c.name;
    }
  }
  std::string out;
  orvan::raw_string_ostream os(out);
  // With a null root there is no fixture and no handler here, so only the failure is expected.
  EXPECT_TRUE(failed(emitc::translateToCpp(nullptr, os)));
}

// Every chunk of the verifier's golden tests that parses, handed to the
// translation without verifying: each one either translates or fails with
// a diagnostic.
TEST(UnverifiedTranslationTest, VerifierTestChunksFailWithADiagnostic) {
  namespace fs = std::filesystem;
  // Both count a chunk once per declaration mode, so a chunk that parses adds two to chunks.
  size_t chunks = 0, rejected = 0;
  for (const auto &entry : fs::directory_iterator(fs::path(VEXIL_SOURCE_DIR) / "tests/verifier")) {
    if (entry.path().extension() != ".vx") continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    size_t start = 0;
    while (start <= text.size()) {
      // For "a\n// -----\nb", cut is 1, the chunk is "a", and the search from cut + 1 finds the
      // newline that ends the separator at 10, so the next chunk starts at 11. Without another
      // separator the chunk runs to the end, and start moves past text.size() to end the loop.
      size_t cut = text.find("\n// -----", start);
      std::string chunk = text.substr(start, cut == std::string::npos ? cut : cut - start);
      start = cut == std::string::npos ? text.size() + 1 : text.find('\n', cut + 1) + 1;
      // If the separator is the last line and has no newline, find returns npos and adding 1 wraps
      // to 0, which would split the file again from the top forever.
      if (start == 0) start = text.size() + 1;
      for (bool atTop : {false, true}) {
        Context ctx;
        ctx.loadAllDialects();
        ctx.allowUnregisteredOps(true);
        size_t errors = 0;
        ctx.setDiagnosticHandler([&](const Diagnostic &) { ++errors; });
        OwningOpRef<ModuleOp> module = parseSourceString(chunk, "chunk.vx", &ctx);
        // Past this line errors is 0, so the count tested after a failed translation comes from
        // the translation and not from the parser.
        if (!module || errors) continue;
        ++chunks;
        std::string out;
        orvan::raw_string_ostream os(out);
        if (failed(emitc::translateToCpp(module->getOperation(), os, atTop))) {
          ++rejected;
          EXPECT_GT(errors, 0u) << entry.path() << ":\n" << chunk;
        }
      }
    }
  }
  // Without these two checks the test would also pass if no file was found or if no chunk was ever
  // rejected.
  EXPECT_GT(chunks, 0u);
  EXPECT_GT(rejected, 0u);
}

}  // namespace
}  // namespace vexil
