// The verifier on IR that only C++ can build: null values, branches across
// regions, values taken from sibling regions, roots nested in larger IR, and
// nesting and sizes far beyond what the parser accepts. The checks that text
// can express are covered by the golden files in tests/verifier.
#include "vexil/verifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text_test_util.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"
#include "vexil/ir/ir.h"

namespace vexil {
namespace {

// The n-th operation named `name` in the order of the text.
Operation *find(Operation *root, StringRef name, unsigned n = 0) {
  Operation *found = nullptr;
  root->walk([&](Operation *op) {
    if (op->getName() != name) return WalkResult::advance();
    // Counts down the matches to skip: with n = 1 the first match sees 1 and moves on, the second
    // sees 0 and is taken. The name is tested first, so other operations do not use up the count.
    if (n-- != 0) return WalkResult::advance();
    found = op;
    return WalkResult::interrupt();
  });
  // Not an ASSERT, because those macros return without a value and cannot be used in a function
  // that returns one. On a miss the test is marked failed and the caller gets null.
  EXPECT_TRUE(found) << "no " << name;
  return found;
}

// Common ground for the tests below: one context whose handler turns each diagnostic into "line:
// message", which lets a test compare whole lists of strings. Tests parse or build a module, then
// pass it, or an operation inside it, to check().
class VerifierTest : public ::testing::Test {
 public:
  VerifierTest() : b(&ctx) {
    ctx.loadAllDialects();
    ctx.setDiagnosticHandler([this](const Diagnostic &d) {
      (d.severity == DiagnosticSeverity::Note ? notes : errors)
          .push_back(std::to_string(d.location.getLine()) + ": " + d.message);
    });
  }

  // A failed parse is recorded here and yields a null module, which is why the callers assert on
  // the result before using it.
  OwningOpRef<ModuleOp> parse(StringRef text) {
    auto parsed = testing::parseText(ctx, text);
    EXPECT_TRUE(parsed.module) << (parsed.diagnostics.empty() ? "" : parsed.diagnostics[0]);
    return std::move(parsed.module);
  }

  // Verifies and returns the diagnostics, "line: message"; empty on success.
  std::vector<std::string> check(Operation *op) {
    // Lets one test check the same module several times, before and after an edit, and see only
    // the latest errors. notes is not cleared and keeps growing over the life of the fixture.
    errors.clear();
    bool ok = succeeded(verify(op));
    EXPECT_EQ(ok, errors.empty()) << "a failure must come with a diagnostic, a success without";
    return errors;
  }

  // Built operations have no text line of their own, so tests pick a line here to recognise them
  // by in the expected messages.
  Location loc(uint32_t line) { return ctx.getLocation("t.vx", line, 1); }

  // Declared before b, which is constructed with its address.
  Context ctx;
  OpBuilder b;
  std::vector<std::string> errors;
  std::vector<std::string> notes;
};

// edit gets the fixture as well as the module, for cases that need a location for what they add.
// expected is the complete list of errors after the edit, so an extra one fails the case too.
struct EditCase {
  const char *name;
  const char *text;
  std::function<void(VerifierTest &, Operation *)> edit;
  std::vector<std::string> expected;
};

// Each case parses valid IR, breaks it the way only C++ can, and expects the
// one diagnostic at the broken operation.
class VerifierEditTest : public VerifierTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(VerifierEditTest, ReportsTheBrokenOperation) {
  const EditCase &c = GetParam();
  auto module = parse(c.text);
  ASSERT_TRUE(module);
  // If the text were already invalid, the errors after the edit could not be put down to the edit.
  ASSERT_TRUE(check(module.get()).empty()) << "the fixture must start out valid";
  c.edit(*this, module.get());
  EXPECT_EQ(check(module.get()), c.expected);
}

constexpr const char *kTwoFunctions = R"(
func.func {sym_name = "f", function_type = (i32) -> ()} ({
^entry(%a: i32):
  %x = emitc.add(%a, %a) : i32
  cf.br [^next(%x)]
^next(%v: i32):
  func.return
})
func.func {sym_name = "g", function_type = () -> ()} ({
  cf.br [^other]
^other:
  func.return
})
)";

constexpr const char *kRegions = R"(
emitc.func {sym_name = "f", function_type = (i1, i32) -> ()} ({
^entry(%c: i1, %a: i32):
  emitc.if(%c) ({
    %inner = emitc.literal {value = "1"} : i32
    emitc.yield
  }, {})
  %e = emitc.expression(%a) ({
  ^body(%x: i32):
    %n = emitc.unary_minus(%x) : i32
    emitc.yield(%n)
  }) : i32
  %after = emitc.unary_plus(%a) : i32
  emitc.return
})
)";

// Faults in the shape of an operation itself: null operands and successors, operand groups that do
// not add up, and missing types.
INSTANTIATE_TEST_SUITE_P(
    Structure, VerifierEditTest,
    ::testing::Values(
        EditCase{"NullOperand",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) { find(m, "emitc.add")->setOperand(1, Value()); },
                 {"4: 'emitc.add' op operand #1 is null"}},
        EditCase{"NullSuccessor",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) { find(m, "cf.br")->setSuccessor(0, nullptr); },
                 {"5: 'cf.br' op successor #0 is null"}},
        EditCase{"SuccessorInAnotherRegion",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) {
                   // The second cf.br belongs to g, so its target is a real block, just not one in
                   // the region of f.
                   Operation *other = find(m, "cf.br", 1);
                   find(m, "cf.br")->setSuccessor(0, other->getSuccessor(0));
                 },
                 {"5: 'cf.br' op successor #0 is not a block of the same region"}},
        EditCase{"OperandGroupsForTheWrongSuccessorCount",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) {
                   Operation *br = find(m, "cf.br");
                   Value x = br->getOperand(0);
                   // The groups are sizes: first the operands of the branch itself, then one group
                   // for each successor. One successor therefore needs two groups, and the third
                   // is one too many although the sizes still add up to the single operand.
                   br->setOperands({&x, 1}, {0, 1, 0});
                 },
                 {"5: 'cf.br' op has 3 operand groups for 1 successor, expected 2"}},
        EditCase{"OperandGroupsThatMissOperands",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) {
                   Operation *br = find(m, "cf.br");
                   std::vector<Value> twice = {br->getOperand(0), br->getOperand(0)};
                   // The number of groups is right this time, but the sizes 0 + 1 cover one
                   // operand while the branch now has two.
                   br->setOperands(twice, {0, 1});
                 },
                 {"5: 'cf.br' op has operand groups covering 1 operand, but it has 2 operands"}},
        // Without groups every operand is the branch's own.
        EditCase{"BranchOperandsWithoutGroups",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) {
                   Operation *br = find(m, "cf.br");
                   Value x = br->getOperand(0);
                   br->setOperands({&x, 1}, {});
                 },
                 {"5: 'cf.br' op expected no operands, found 1"}},
        EditCase{"BlockArgumentWithoutType",
                 kTwoFunctions,
                 [](VerifierTest &t, Operation *m) {
                   find(m, "cf.br", 1)->getSuccessor(0)->addArgument(Type(), t.loc(1));
                 },
                 {"9: 'func.func' op has a block argument without a type"}},
        EditCase{"ResultWithoutType",
                 kTwoFunctions,
                 [](VerifierTest &t, Operation *m) {
                   Operation *add = find(m, "emitc.add");
                   Type none;
                   Operation *bad = Operation::create(t.loc(20), &add->getInfo(), "emitc.add",
                                                      {&none, 1}, {}, {}, {}, 0);
                   add->getBlock()->insert(add, bad);
                 },
                 {"20: 'emitc.add' op result #0 has no type"}}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return info.param.name; });

// Faults in where a value is used, while the operations keep a valid shape. A use that its
// definition does not dominate is reported at the user.
INSTANTIATE_TEST_SUITE_P(
    Uses, VerifierEditTest,
    ::testing::Values(
        EditCase{
            "ValueFromASiblingRegion",
            kRegions,
            [](VerifierTest &, Operation *m) {
              // The literal sits in the first region of the if, and that region has ended by the
              // time unary_plus runs.
              find(m, "emitc.unary_plus")->setOperand(0, find(m, "emitc.literal")->getResult(0));
            },
            {"13: operand #0 does not dominate this use"}},
        EditCase{"ValueFromAnotherFunction",
                 kTwoFunctions,
                 [](VerifierTest &, Operation *m) {
                   Operation *ret = find(m, "func.return", 1);
                   Value x = find(m, "emitc.add")->getResult(0);
                   ret->setOperands({&x, 1});
                   // Keep the count right, so that only the use is wrong.
                   Operation *g = find(m, "func.func", 1);
                   Type i32 = IntegerType::get(g->getContext(), 32);
                   g->setAttr("function_type",
                              TypeAttr::get(FunctionType::get(g->getContext(), {}, {&i32, 1})));
                 },
                 {"12: operand #0 does not dominate this use"}},
        EditCase{"ExpressionResultUsedOutside",
                 kRegions,
                 [](VerifierTest &, Operation *m) {
                   find(m, "emitc.unary_plus")
                       ->setOperand(0, find(m, "emitc.unary_minus")->getResult(0));
                 },
                 {"10: 'emitc.unary_minus' op result is used outside its 'emitc.expression'"}},
        EditCase{"ExpressionBodyUsesTheExpression",
                 kRegions,
                 [](VerifierTest &, Operation *m) {
                   // The result of the expression does not exist until its body has finished, so
                   // the body cannot read it even though the expression encloses it.
                   find(m, "emitc.unary_minus")
                       ->setOperand(0, find(m, "emitc.expression")->getResult(0));
                 },
                 {"10: operand #0 does not dominate this use"}}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return info.param.name; });

// Every failing operation is reported, in text order; a use of what a failing
// operation defines is not reported again.
TEST_F(VerifierTest, ReportsEveryFailureInTextOrder) {
  auto module = parse(R"(
emitc.func {sym_name = "f", function_type = (i32) -> ()} ({
^entry(%a: i32):
  emitc.assign(%a, %a)
  %v = emitc.variable {value = 0 : i32} : i32
  %l = emitc.load(%v) : i32
  emitc.return
})
emitc.include {include = ""}
)");
  ASSERT_TRUE(module);
  EXPECT_EQ(check(module.get()),
            (std::vector<std::string>{
                "4: 'emitc.assign' op target must be an lvalue, found i32",
                "5: 'emitc.variable' op result must be an lvalue or an array, found i32",
                "9: 'emitc.include' op include name must not be empty"}));
}

// Past 20 failing operations the verifier stops, with a note saying so.
TEST_F(VerifierTest, StopsAfterTwentyErrors) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "emitc.include {include = \"\"}\n";
  auto module = parse(text);
  ASSERT_TRUE(module);
  // A local copy that hides the member of the same name; the note is read from the fixture, since
  // check() returns errors alone.
  std::vector<std::string> errors = check(module.get());
  EXPECT_EQ(errors.size(), 20u);
  EXPECT_EQ(notes, std::vector<std::string>{"20: too many errors, stopping"});
}

// A root inside larger IR sees the values, symbols and classes around it as
// given, but not its own results.
TEST_F(VerifierTest, NestedRootTakesItsSurroundingsAsGiven) {
  // The if depends on everything around it: block arguments of the function, the global @g from
  // the module, the field @x and the method @m from the class.
  auto module = parse(R"(
emitc.global {sym_name = "g", type = i32}
emitc.class {sym_name = "c"} ({
  emitc.field {sym_name = "x", type = f32}
  emitc.func {sym_name = "m", function_type = (i1, i32) -> ()} ({
  ^entry(%c: i1, %a: i32):
    emitc.if(%c) ({
      %g = emitc.get_global {name = @g} : !emitc.lvalue<i32>
      %x = emitc.get_field {field_name = @x} : !emitc.lvalue<f32>
      emitc.assign(%g, %a)
      emitc.call(%c, %a) {callee = @m}
      emitc.yield
    }, {})
    %e = emitc.expression(%a) ({
    ^body(%y: i32):
      %n = emitc.unary_minus(%y) : i32
      emitc.yield(%n)
    }) : i32
    emitc.return
  })
})
)");
  ASSERT_TRUE(module);
  EXPECT_TRUE(check(find(module.get(), "emitc.if")).empty());
  // Not even a region of its own: the class it reads the field from has to be found by looking
  // outwards from the root.
  EXPECT_TRUE(check(find(module.get(), "emitc.get_field")).empty());
  EXPECT_TRUE(check(find(module.get(), "emitc.return")).empty());

  Operation *expression = find(module.get(), "emitc.expression");
  find(module.get(), "emitc.unary_minus")->setOperand(0, expression->getResult(0));
  EXPECT_EQ(check(expression),
            std::vector<std::string>{"16: operand #0 does not dominate this use"});
}

TEST_F(VerifierTest, UnknownOperationsGetOnlyStructuralChecks) {
  // Has to come before parsing, because the text uses operations that no dialect registers.
  ctx.allowUnregisteredOps(true);
  // @nowhere names no symbol, and that is accepted: what an attribute of an unknown operation
  // means is not known, so it is not looked up.
  auto module = parse(R"(
%t = test.anything {odd = @nowhere} : i32
test.region(%t) ({
  %s = emitc.add(%t, %t) : i32
  test.end(%s)
})
)");
  ASSERT_TRUE(module);
  EXPECT_TRUE(check(module.get()).empty());

  // What an unknown operation holds is verified as usual.
  Operation *add = find(module.get(), "emitc.add");
  // Copied out first, so that the one-element list passed to setOperands refers to a local and not
  // to the operand list being replaced.
  Value t = add->getOperand(0);
  add->setOperands({&t, 1});
  EXPECT_EQ(check(module.get()),
            std::vector<std::string>{"4: 'emitc.add' op expected 2 operands, found 1"});
}

// Builds emitc.if nested `depth` levels deep at the builder's insertion
// point; returns the ifs, outermost first.
std::vector<Operation *> buildNestedIfs(OpBuilder &b, Value cond, Location loc, unsigned depth) {
  // Works in a loop, since the depths asked for would not suit a recursive builder either. The
  // builder is left inside the innermost if.
  std::vector<Operation *> ifs;
  for (unsigned i = 0; i < depth; ++i) {
    auto op = b.create<emitc::IfOp>(loc, cond, false);
    ifs.push_back(op);
    Block *then = &op->getRegion(0).front();
    b.setInsertionPointToEnd(then);
    // The yield goes in first and the insertion point then moves back to the start, so the next if
    // lands in front of it and the yield stays last in its block.
    b.create<emitc::YieldOp>(loc);
    b.setInsertionPointToStart(then);
  }
  return ifs;
}

// A verifier that called itself for each nested region would need 100000 levels of calls here and
// could run out of stack.
TEST_F(VerifierTest, DeepNestingNeedsNoCallStack) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc(1));
  b.setInsertionPointToEnd(module->getBody());
  Type i1 = b.getI1Type();
  auto function = b.create<func::FuncOp>(loc(2), "f", b.getFunctionType({&i1, 1}, {}));
  Block *entry = function.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  // Same order as in buildNestedIfs: the terminator first, then back to the start of the block so
  // that the ifs go before it.
  b.create<func::ReturnOp>(loc(2));
  b.setInsertionPointToStart(entry);
  std::vector<Operation *> ifs = buildNestedIfs(b, entry->getArgument(0), loc(3), 100000);

  // First the valid module, then one with a fault at the very bottom, which shows that the walk
  // really reaches that depth instead of giving up early without an error.
  EXPECT_TRUE(check(module.get()).empty());

  // The innermost yield now yields a value, which statements may not.
  Operation *innermostYield = &ifs.back()->getRegion(0).front().back();
  Value cond = entry->getArgument(0);
  innermostYield->setOperands({&cond, 1});
  innermostYield->setLoc(loc(9));
  EXPECT_EQ(
      check(module.get()),
      std::vector<std::string>{"9: 'emitc.yield' op must not yield a value inside 'emitc.if'"});

  // Tear down from the inside, so that destruction does not recurse either.
  for (auto it = ifs.rbegin(); it != ifs.rend(); ++it) (*it)->erase();
}

// Sizes that a cost growing faster than the input would not finish: a long
// chain of uses in one block, many blocks, and many symbols that call each
// other.
TEST_F(VerifierTest, LargeInputsFinish) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc(1));
  Type i32 = b.getI32Type();
  // The sizes are large enough that quadratic work shows: comparing each of the 100000 chained
  // additions with all the others would take about ten billion steps.
  constexpr int kSymbols = 10000, kChain = 100000, kBlocks = 10000;
  for (int i = 0; i < kSymbols; ++i) {
    // Building the previous function left the builder inside its entry block, so it has to return
    // to the module each time.
    b.setInsertionPointToEnd(module->getBody());
    auto function = b.create<func::FuncOp>(loc(2), "f" + std::to_string(i),
                                           b.getFunctionType({&i32, 1}, {&i32, 1}));
    Block *entry = function.addEntryBlock();
    b.setInsertionPointToEnd(entry);
    Value arg = entry->getArgument(0);
    // The functions form a ring: f0 calls f1, and f9999 calls f0 because (9999 + 1) % 10000 is 0.
    // All but the last call a function that is defined later in the module.
    Operation *call = b.create<func::CallOp>(loc(3), "f" + std::to_string((i + 1) % kSymbols),
                                             ArrayRef<Type>(&i32, 1), ArrayRef<Value>(&arg, 1));
    Value result = call->getResult(0);
    b.create<func::ReturnOp>(loc(4), ArrayRef<Value>(&result, 1));
  }

  b.setInsertionPointToEnd(module->getBody());
  auto chain = b.create<func::FuncOp>(loc(5), "chain", b.getFunctionType({&i32, 1}, {&i32, 1}));
  Block *entry = chain.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  Value last = entry->getArgument(0);
  for (int i = 0; i < kChain; ++i) {
    // Each addition uses the one before it and the entry argument, so that argument also collects
    // a very long list of uses.
    Value operands[] = {last, entry->getArgument(0)};
    last = b.create<emitc::AddOp>(loc(6), i32, operands).getResult();
  }
  // A ladder of blocks, each branching to the next with the running value.
  Block *previous = entry;
  for (int i = 0; i < kBlocks; ++i) {
    // createBlock moves the builder into the new block, so the next line takes it back to the
    // previous one, which still lacks its branch.
    Block *next = b.createBlock(&chain.getBody(), {&i32, 1}, {});
    b.setInsertionPointToEnd(previous);
    b.create<cf::BranchOp>(loc(7), next, ArrayRef<Value>(&last, 1));
    previous = next;
    // From here the running value is the argument of the new block, which receives what the branch
    // passed. Each block thus depends on the one before it, while the entry argument stays usable
    // without being passed along.
    last = next->getArgument(0);
  }
  b.setInsertionPointToEnd(previous);
  // Uses the entry argument 10000 blocks away from its definition, so the verifier has to settle
  // dominance over the whole ladder and not just between neighbours.
  Value sum[] = {last, entry->getArgument(0)};
  Value lastSum = b.create<emitc::AddOp>(loc(8), i32, sum).getResult();
  b.create<func::ReturnOp>(loc(8), ArrayRef<Value>(&lastSum, 1));

  EXPECT_TRUE(check(module.get()).empty());
}

// A module verified one top-level operation at a time, each moved from the
// parsed module to a fresh one just before it is verified, as the tool
// does: the names of earlier operations are visible, later ones not yet,
// and a second definition of a name is reported at that definition.
struct TopLevelCase {
  const char *name;
  const char *text;
  std::vector<std::string> expected;  // the first failure, "line: message"
};

// Adds the streaming driver to the common fixture. The tests use two modules from the same
// context, the parsed one that is emptied from the front and the fresh one that grows.
class TopLevelVerifierTest : public VerifierTest,
                             public ::testing::WithParamInterface<TopLevelCase> {
 public:
  // Verifies the operations of `from` one at a time in `into`; stops at the
  // first failure, as a driver does.
  std::vector<std::string> stream(ModuleOp from, ModuleOp into) {
    errors.clear();
    // Created while the target module is still empty; each operation is added to that module
    // before verifyNext sees it.
    TopLevelVerifier verifier(into.getOperation());
    while (!from.getBody()->empty()) {
      Operation *op = &from.getBody()->front();
      // Taken out of one block before being put into the other, since an operation sits in one
      // block at a time. Removing the front one also moves the loop towards its end.
      from.getBody()->remove(op);
      into.getBody()->push_back(op);
      if (failed(verifier.verifyNext(op))) {
        // Stopping here leaves the remaining operations in the source module and skips finish(),
        // which is called just when each operation has passed.
        EXPECT_FALSE(errors.empty());
        return errors;
      }
    }
    EXPECT_TRUE(succeeded(verifier.finish()));
    return errors;
  }
};

TEST_P(TopLevelVerifierTest, SeesTheNamesBeforeEachOperation) {
  const TopLevelCase &c = GetParam();
  auto module = parse(c.text);
  ASSERT_TRUE(module);
  // The target gets a location of its own and no operations; its names come solely from what
  // stream() moves into it.
  OwningOpRef<ModuleOp> into(ModuleOp::create(loc(1)));
  EXPECT_EQ(stream(module.get(), into.get()), c.expected);
}

const char *const kEarlierNames = R"(emitc.global {sym_name = "g", type = i32}
emitc.func {sym_name = "p", function_type = (i32) -> i32} ({})
emitc.declare_func {sym_name = @p}
emitc.func {sym_name = "f", function_type = (i32) -> i32} ({
^entry(%a: i32):
  %l = emitc.get_global {name = @g} : !emitc.lvalue<i32>
  %r = emitc.call(%a) {callee = @f} : i32
  emitc.return(%r)
})
emitc.class {sym_name = "c"} ({
  emitc.field {sym_name = "x", type = i32}
  emitc.func {sym_name = "m", function_type = () -> ()} ({
    %x = emitc.get_field {field_name = @x} : !emitc.lvalue<i32>
    %l = emitc.get_global {name = @g} : !emitc.lvalue<i32>
    emitc.return
  })
})
)";

INSTANTIATE_TEST_SUITE_P(
    Cases, TopLevelVerifierTest,
    ::testing::Values(
        TopLevelCase{"EarlierNamesAndItsOwn", kEarlierNames, {}},
        TopLevelCase{"SecondDefinition",
                     R"(emitc.global {sym_name = "g", type = i32}
emitc.global {sym_name = "h", type = i32}
emitc.func {sym_name = "g", function_type = (i32) -> i32} ({})
)",
                     {"3: redefinition of symbol 'g'"}},
        TopLevelCase{"LaterFunction",
                     R"(emitc.declare_func {sym_name = @p}
emitc.func {sym_name = "p", function_type = (i32) -> i32} ({})
)",
                     {"1: 'emitc.declare_func' op function @p is not defined"}},
        TopLevelCase{"LaterGlobal",
                     R"(emitc.func {sym_name = "f", function_type = () -> ()} ({
  %l = emitc.get_global {name = @g} : !emitc.lvalue<i32>
  emitc.return
})
emitc.global {sym_name = "g", type = i32}
)",
                     {"2: 'emitc.get_global' op global @g is not defined"}},
        TopLevelCase{"WrongKind",
                     R"(emitc.global {sym_name = "p", type = i32}
emitc.declare_func {sym_name = @p}
)",
                     {"2: 'emitc.declare_func' op function @p is an 'emitc.global', expected an "
                      "'emitc.func'"}},
        // Function declarations, which are verified without a walk of their
        // empty bodies: each fault is still the one of a function with a body.
        TopLevelCase{"Declarations",
                     R"(emitc.func {sym_name = "a", function_type = (i32) -> ()} ({})
func.func {sym_name = "b", function_type = () -> (i32, i32)} ({})
emitc.func {sym_name = "c", function_type = () -> (), specifiers = ["static", "inline"]} ({})
emitc.func {sym_name = "d", function_type = () -> ()} ({
  emitc.func {sym_name = "e", function_type = () -> ()} ({})
  emitc.declare_func {sym_name = @a}
  emitc.return
})
)",
                     {}},
        TopLevelCase{"EmitCFunctionWithoutRegion",
                     R"(emitc.func {sym_name = "a", function_type = () -> ()} ({})
emitc.func {sym_name = "g", function_type = (i32) -> ()}
)",
                     {"2: 'emitc.func' op expected 1 region, found 0"}},
        TopLevelCase{"FuncFunctionWithoutRegion",
                     R"(func.func {sym_name = "a", function_type = () -> ()} ({})
func.func {sym_name = "h", function_type = (i32) -> ()}
)",
                     {"2: 'func.func' op expected 1 region, found 0"}},
        TopLevelCase{"FunctionWithoutRegionInBody",
                     R"(func.func {sym_name = "a", function_type = () -> ()} ({})
emitc.func {sym_name = "g", function_type = () -> ()} ({
  func.func {sym_name = "p", function_type = () -> ()}
  emitc.return
})
)",
                     {"3: 'func.func' op expected 1 region, found 0"}},
        TopLevelCase{"FunctionWithTwoRegions",
                     R"(emitc.func {sym_name = "g", function_type = (i32) -> ()} ({}, {})
)",
                     {"1: 'emitc.func' op expected 1 region, found 2"}},
        TopLevelCase{"DeclarationReturningTwo",
                     R"(emitc.func {sym_name = "g", function_type = () -> (i32, i32)} ({})
)",
                     {"1: 'emitc.func' op returns 2 values, but a C function returns at most one"}},
        TopLevelCase{"MethodDeclarationReturningTwo",
                     R"(emitc.class {sym_name = "c"} ({
  emitc.func {sym_name = "m", function_type = () -> (i8, i8)} ({})
})
)",
                     {"2: 'emitc.func' op returns 2 values, but a C function returns at most one"}},
        TopLevelCase{"DeclarationTypeNotAFunction",
                     R"(emitc.func {sym_name = "g", function_type = i32} ({})
)",
                     {"1: 'emitc.func' op attribute 'function_type' must be a function type, "
                      "found i32"}},
        TopLevelCase{"DeclarationWithoutType",
                     R"(emitc.func {sym_name = "g"} ({})
)",
                     {"1: 'emitc.func' op requires attribute 'function_type'"}},
        TopLevelCase{
            "DeclarationSpecifierNotAString",
            R"(emitc.func {sym_name = "g", function_type = () -> (), specifiers = ["static", 1]} ({})
)",
            {"1: 'emitc.func' op attribute 'specifiers' must be an array of strings, "
             "found [\"static\", 1 : i64]"}},
        TopLevelCase{"DeclarationNameNotAString",
                     R"(emitc.func {sym_name = 3, function_type = () -> ()} ({})
)",
                     {"1: 'emitc.func' op attribute 'sym_name' must be a string, found 3 : i64"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The module's names are read from the module as it is when an operation is
// verified: a name changed after its operation was verified is the new one.
TEST_F(TopLevelVerifierTest, ReadsTheNamesAsTheyAreNow) {
  auto module = parse(R"(emitc.global {sym_name = "g", type = i32}
emitc.func {sym_name = "f", function_type = () -> ()} ({
  %l = emitc.get_global {name = @h} : !emitc.lvalue<i32>
  emitc.return
})
emitc.func {sym_name = "e", function_type = () -> ()} ({
  %l = emitc.get_global {name = @g} : !emitc.lvalue<i32>
  emitc.return
})
)");
  ASSERT_TRUE(module);
  OwningOpRef<ModuleOp> into(ModuleOp::create(loc(1)));
  TopLevelVerifier verifier(into.get().getOperation());
  Block *from = module.get().getBody();
  // One step of stream() without the verification, so that the test can change the module between
  // two steps.
  auto next = [&]() {
    Operation *op = &from->front();
    from->remove(op);
    into.get().getBody()->push_back(op);
    return op;
  };
  Operation *global = next();
  EXPECT_TRUE(succeeded(verifier.verifyNext(global)));
  // The global has already passed under the name g. From here on the module has an h and no g.
  global->setAttr("sym_name", StringAttr::get(&ctx, "h"));
  EXPECT_TRUE(succeeded(verifier.verifyNext(next())));
  EXPECT_TRUE(errors.empty());
  // The opposite direction: the old name must be gone too, so a table filled when the global was
  // verified and never refreshed would wrongly accept @g.
  EXPECT_TRUE(failed(verifier.verifyNext(next())));
  EXPECT_EQ(errors, std::vector<std::string>{"7: 'emitc.get_global' op global @g is not defined"});
}
}  // namespace
}  // namespace vexil
