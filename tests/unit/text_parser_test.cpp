// The parser and printer of operations: the round-trip fixed point, forward
// references, scoping, locations, error diagnostics and hostile inputs
// (deep nesting, large files) that must neither crash nor take long.
#include <gtest/gtest.h>

#include "text_test_util.h"
#include "vexil/dialects/emitc.h"

namespace vexil {
namespace {

using testing::parseText;
using testing::printGenericText;
using testing::printText;

// A module touching every operation of the four dialects.
const char *kRepresentative = R"(module {
  emitc.include {include = "stdio.h", is_standard_include}
  emitc.global {sym_name = "g", type = !emitc.array<2x3xi32>, initial_value = dense<0> : tensor<2x3xi32>, static_specifier}
  emitc.func {sym_name = "proto", function_type = (i32) -> i32}
  emitc.func {sym_name = "add", function_type = (i32, i32) -> i32, specifiers = ["static"]} ({
  ^entry(%a: i32, %b: i32):
    %sum = emitc.add(%a, %b) : i32
    %d = emitc.sub(%sum, %b) : i32
    %m = emitc.mul(%d, %a) : i32
    %q = emitc.div(%m, %a) : i32
    %r = emitc.rem(%q, %a) : i32
    %x1 = emitc.bitwise_and(%r, %a) : i32
    %x2 = emitc.bitwise_or(%x1, %a) : i32
    %x3 = emitc.bitwise_xor(%x2, %a) : i32
    %x4 = emitc.bitwise_left_shift(%x3, %a) : i32
    %x5 = emitc.bitwise_right_shift(%x4, %a) : i32
    %x6 = emitc.bitwise_not(%x5) : i32
    %x7 = emitc.unary_minus(%x6) : i32
    %x8 = emitc.unary_plus(%x7) : i32
    %c = emitc.cmp(%x8, %a) {predicate = "three_way"} : i32
    %l = emitc.cmp(%x8, %a) {predicate = 2} : i1
    %n = emitc.logical_not(%l) : i1
    %la = emitc.logical_and(%l, %n) : i1
    %lo = emitc.logical_or(%la, %n) : i1
    %sel = emitc.conditional(%lo, %a, %b) : i32
    %f = emitc.cast(%sel) : f32
    %lit = emitc.literal {value = "M_PI"} : f64
    %v = emitc.variable {value = #emitc.opaque<"">} : !emitc.lvalue<i32>
    emitc.return(%sum)
  })
  emitc.declare_func {sym_name = @add}
  emitc.class {sym_name = "C", final_specifier} ({
    emitc.field {sym_name = "fa", type = !emitc.array<4xf32>}
    emitc.field {sym_name = "fb", type = i32, initial_value = 3 : i32}
  })
  emitc.file {id = "unit"} ({
    emitc.verbatim {value = "int x;"}
  })
  emitc.file {id = "empty"} ({})
  func.func {sym_name = "ops", function_type = (!emitc.ptr<i32>, i1, !emitc.size_t) -> i32} ({
  ^entry(%p: !emitc.ptr<i32>, %cond: i1, %sz: !emitc.size_t):
    %var = emitc.variable {value = 0 : i32} : !emitc.lvalue<i32>
    %ld = emitc.load(%var) : i32
    %addr = emitc.address_of(%var) : !emitc.ptr<i32>
    %deref = emitc.dereference(%p) : i32
    emitc.assign(%var, %deref)
    %arr = emitc.variable {value = #emitc.opaque<"">} : !emitc.array<4xi32>
    %i = emitc.constant {value = 1 : index} : index
    %el = emitc.subscript(%arr, %i) : !emitc.lvalue<i32>
    %obj = emitc.variable {value = #emitc.opaque<"">} : !emitc.lvalue<!emitc.opaque<"struct S">>
    %mem = emitc.member(%obj) {member = "x"} : !emitc.lvalue<i32>
    %mp = emitc.member_of_ptr(%addr) {member = "y"} : !emitc.lvalue<i32>
    %gg = emitc.get_global {name = @g} : !emitc.array<2x3xi32>
    %gf = emitc.get_field {field_name = @fa} : !emitc.array<4xf32>
    %call = emitc.call(%ld) {callee = @proto} : i32
    %co = emitc.call_opaque(%ld, %i) {callee = "f", args = [1 : index, 0 : index], template_args = [i32]} : i32
    emitc.member_call_opaque(%obj, %ld) {callee = "push"}
    emitc.call_opaque() {callee = "g"}
    %fc = func.call(%ld) {callee = @ops2} : i32
    %e = emitc.expression(%ld, %call) ({
    ^bb0(%e0: i32, %e1: i32):
      %s = emitc.add(%e0, %e1) : i32
      emitc.yield(%s)
    }) : i32
    emitc.if(%cond) ({
      emitc.yield
    }, {})
    emitc.if(%cond) ({
      emitc.yield
    }, {
      emitc.verbatim(%ld) {value = "printf(\"%d\", {});"}
      emitc.yield
    })
    %lb = emitc.cast(%i) : !emitc.size_t
    emitc.for(%lb, %sz, %sz) ({
    ^body(%iv: !emitc.size_t):
      emitc.yield
    })
    emitc.do ({
      emitc.verbatim {value = "x++;"}
    }, {
      %cc = emitc.expression(%cond) ({
      ^bb0(%cv: i1):
        emitc.yield(%cv)
      }) : i1
      emitc.yield(%cc)
    })
    emitc.switch(%ld) {cases = [1 : i64, 5 : i64]} ({
      emitc.yield
    }, {
      emitc.yield
    }, {
      emitc.yield
    })
    cf.cond_br(%cond) [^yes(%ld), ^no]
  ^yes(%y: i32):
    func.return(%y)
  ^no:
    cf.br [^yes(%call)]
  })
  func.func {sym_name = "ops2", function_type = (i32) -> i32}
}
)";

// The text takes two round trips: to IR, to the short form and back, then from the same IR to the
// generic form and back. Later texts are compared with the first printed one, not with
// kRepresentative, because printing normalises the spelling. The input says predicate =
// "three_way", for example, while the short form writes `cmp three_way` and the generic form an
// integer.
TEST(TextParser, RepresentativeModuleIsAFixedPoint) {
  Context ctx;
  ctx.loadAllDialects();
  auto first = parseText(ctx, kRepresentative);
  // ASSERT_TRUE leaves the test on failure, so the lines below may use the module without a check.
  // The streamed message is evaluated only on failure, and the test for an empty list keeps it
  // from indexing a diagnostic that does not exist.
  ASSERT_TRUE(first.module) << (first.diagnostics.empty() ? "" : first.diagnostics[0]);
  std::string printed = printText(first.module.get());
  auto second = parseText(ctx, printed);
  ASSERT_TRUE(second.module) << printed
                             << (second.diagnostics.empty() ? "" : second.diagnostics[0]);
  // This is the fixed point itself: printing what was read from printed text must give that text
  // byte for byte.
  EXPECT_EQ(printText(second.module.get()), printed);
  // The printed form holds what the text says, in both forms.
  EXPECT_NE(printed.find("\n  %c = cmp three_way, %x8, %a : i32\n"), std::string::npos) << printed;
  // The leading newline in the pattern pins `file` to column 1. The input nests it in `module {`,
  // but the short form leaves out the top module and its indentation.
  EXPECT_NE(printed.find("\nfile \"empty\" {}\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("cf.cond_br(%"), std::string::npos) << printed;
  // Types written more than once are named at the top.
  EXPECT_EQ(printed.substr(0, 36), "!arr_2x3_i32 = !emitc.array<2x3xi32>") << printed;
  // This prints the module of the first parse, not of the second, so the generic round trip does
  // not depend on the short form having been read back correctly.
  std::string generic = printGenericText(first.module.get());
  auto third = parseText(ctx, generic);
  ASSERT_TRUE(third.module) << generic;
  EXPECT_EQ(printGenericText(third.module.get()), generic);
  // This ties the two forms together. A module read from generic text must print the same short
  // form as the one read from the original input, so anything the short form shows and the generic
  // form loses would appear as a difference here.
  EXPECT_EQ(printText(third.module.get()), printed);
  // "three_way" is the last of seven predicate names counted from 0, so it is stored as 6. The
  // generic form shows the stored integer with its i64 type, while the short form above turns it
  // back into the name.
  EXPECT_NE(generic.find("{predicate = 6 : i64}"), std::string::npos) << generic;
  EXPECT_NE(generic.find("emitc.file {id = \"empty\"} ({})"), std::string::npos) << generic;
}

// Results the short form of a variable or a global access cannot write by
// the type they hold: an lvalue of an array or of an lvalue keeps its whole
// type, and a result that is no lvalue (which the verifier rejects) keeps
// the generic form, so that reading the printed text gives the same IR.
TEST(TextParser, LValuesTheShortFormCannotNameRoundTrip) {
  Context ctx;
  ctx.loadAllDialects();
  // The attributes are already written in the order the printer uses, function_type before
  // sym_name and note before value. The expected lines below can therefore be read directly
  // against this input.
  const char *text =
      "emitc.func {function_type = () -> (), sym_name = \"odd\"} ({\n"
      "  %la = emitc.variable {value = #emitc.opaque<\"\">} : "
      "!emitc.lvalue<!emitc.array<2xi32>>\n"
      "  %ll = emitc.variable {value = #emitc.opaque<\"\">} : !emitc.lvalue<!emitc.lvalue<i32>>\n"
      "  %plain = emitc.variable {value = 0 : i32} : i32\n"
      "  %gp = emitc.get_global {name = @g} : f32\n"
      "  %gf = emitc.get_field {field_name = @f} : !emitc.ptr<i8>\n"
      "  %c = emitc.constant {note = \"kept\", value = 1 : i32} : i32\n"
      "  emitc.return\n"
      "})\n";
  auto first = parseText(ctx, text);
  ASSERT_TRUE(first.module) << first.diagnostics[0];
  std::string printed = printText(first.module.get());
  // Each operation is looked up as a whole line, so a missing or extra type at its end fails. The
  // two lvalues get the short `noinit` form but spell out their full type. The i32 variable, the
  // f32 global access and the pointer field access keep their attribute dictionary. The constant
  // keeps its dictionary as well, since it carries a `note` besides its value.
  for (const char *line :
       {"%la = variable noinit : !emitc.lvalue<!emitc.array<2xi32>>\n",
        "%ll = variable noinit : !emitc.lvalue<!emitc.lvalue<i32>>\n",
        "%plain = variable {value = 0 : i32} : i32\n", "%gp = get_global {name = @g} : f32\n",
        "%gf = get_field {field_name = @f} : !emitc.ptr<i8>\n",
        "%c = constant {note = \"kept\", value = 1 : i32} : i32\n"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
  auto second = parseText(ctx, printed);
  ASSERT_TRUE(second.module) << printed << second.diagnostics[0];
  // The IR is compared through the generic form, which spells out attributes and result types.
  // Comparing short forms alone would miss a detail that the short form drops in the same way both
  // times.
  EXPECT_EQ(printGenericText(second.module.get()), printGenericText(first.module.get()));
  EXPECT_EQ(printText(second.module.get()), printed);
}

// The other tests compare printed text with printed text or search for pieces of it. Here both
// forms are fixed in full, so a change in indentation, attribute order or label printing shows up
// even if the new output still round-trips.
TEST(TextParser, PrintedFormIsExact) {
  Context ctx;
  ctx.loadAllDialects();
  const char *text = R"(
emitc.func {sym_name = "f", function_type = (i32) -> i32} ({
^entry(%a: i32):
  cf.br [^exit(%a)]
^exit(%r: i32):
  emitc.return(%r)
})
emitc.include {include = "x.h"}
)";
  auto r = parseText(ctx, text);
  ASSERT_TRUE(r.module);
  // The input gives sym_name before function_type and the output has them the other way round, so
  // attribute order in the source is not kept. The implicit module is written out in this form,
  // which indents everything by two more spaces.
  EXPECT_EQ(printGenericText(r.module.get()),
            "module {\n"
            "  emitc.func {function_type = (i32) -> i32, sym_name = \"f\"} ({\n"
            "  ^entry(%a: i32):\n"
            "    cf.br [^exit(%a)]\n"
            "  ^exit(%r: i32):\n"
            "    emitc.return(%r)\n"
            "  })\n"
            "  emitc.include {include = \"x.h\"}\n"
            "}\n");
  // In the short form the entry block loses its label, and its argument %a moves into the function
  // header. ^exit keeps its label and argument because cf.br names it. The branch keeps its
  // dialect prefix, unlike `return` and `include`.
  EXPECT_EQ(printText(r.module.get()),
            "func @f(%a: i32) -> i32 {\n"
            "  cf.br [^exit(%a)]\n"
            "^exit(%r: i32):\n"
            "  return(%r)\n"
            "}\n"
            "include \"x.h\"\n");
}

// No dialect is loaded here, so the module operation has to be available in a bare Context.
TEST(TextParser, EmptyFileIsAnEmptyModule) {
  Context ctx;
  for (const char *text : {"", "  \n// only a comment\n", "module {}", "module {\n}"}) {
    auto r = parseText(ctx, text);
    ASSERT_TRUE(r.module) << text;
    EXPECT_TRUE(r.diagnostics.empty());
    // However little is written, the module has one region holding one block. Code that takes
    // getBody() of a parsed module relies on this and needs no case for a region without blocks.
    EXPECT_EQ(r.module.get()->getNumRegions(), 1u);
    EXPECT_TRUE(r.module.get()->getRegion(0).hasOneBlock());
    // A module with nothing in it is still printed as `module {}`, although the short form
    // otherwise leaves the top module out.
    EXPECT_EQ(printText(r.module.get()), "module {}\n");
  }
}

// A file may hold one module or a plain list of operations. A single module is itself the result,
// while anything else is put into an implicit module made by the parser.
TEST(TextParser, SingleModuleIsTheTopOperation) {
  Context ctx;
  ctx.loadAllDialects();
  auto r = parseText(ctx, "module {\n  module {}\n}\n");
  ASSERT_TRUE(r.module);
  EXPECT_EQ(r.module.get()->getLoc().getLine(), 1u);
  ASSERT_EQ(r.module.get().getBody()->getNumOperations(), 1u);
  EXPECT_TRUE(isa<ModuleOp>(&r.module.get().getBody()->front()));

  // Two modules are wrapped in an implicit one.
  auto two = parseText(ctx, "module {}\nmodule {}\n", 7);
  ASSERT_TRUE(two.module);
  EXPECT_EQ(two.module.get().getBody()->getNumOperations(), 2u);
  // The implicit module has no token to take a position from. It gets the first line number handed
  // to parseText, which is 7 here; the modules inside it have their own lines, 7 and 8.
  EXPECT_EQ(two.module.get()->getLoc().getLine(), 7u);
  EXPECT_EQ(printGenericText(two.module.get()), "module {\n  module {}\n  module {}\n}\n");
  // The short form leaves the implicit module out, so the text has two top-level modules again.
  // Reading it back wraps them the same way, whereas the generic form just above writes the
  // wrapper out.
  EXPECT_EQ(printText(two.module.get()), "module {}\nmodule {}\n");
}

// After `module`, an opening brace may begin either the attribute dictionary or the body. These
// cases put both in one operation and check that the printed text is read back with each in its
// place.
TEST(TextParser, ModuleAttributesStayDistinctFromItsBody) {
  Context ctx;
  ctx.loadAllDialects();
  // The three spellings are a dictionary followed by a body with a line break, a dictionary with a
  // bare name and an empty body, and a dictionary followed by a region list in parentheses.
  for (const char *text : {"module {sym_name = \"m\"} {\n}", "module {a = unit, b} {}",
                           "module {a = unit} ({\n  emitc.include {include = \"x\"}\n})"}) {
    auto r = parseText(ctx, text);
    ASSERT_TRUE(r.module) << text << r.diagnostics[0];
    std::string printed = printText(r.module.get());
    auto again = parseText(ctx, printed);
    ASSERT_TRUE(again.module) << printed;
    EXPECT_EQ(printText(again.module.get()), printed);
    // Comparing printed texts would not notice attributes lost in the very first parse, since both
    // texts would then lack them. So the first module is asked directly.
    EXPECT_FALSE(r.module.get()->getAttrs().empty());
  }
  auto r = parseText(ctx, "module {a = unit, b} {}");
  // The first entry is printed as `a = unit`, though unit attributes of other operations print as
  // a bare name, as in `my.op {a, b}`. The `=` shows that this brace opens a dictionary and not a
  // body. The second entry no longer needs it and stays `b`.
  EXPECT_EQ(printText(r.module.get()), "module {a = unit, b} {}\n");
}

// The text uses %late and %flag in ^first, and %late again in a region nested there, before
// ^second defines them. The test follows the pointers of the resulting IR instead of its printed
// text, so a use bound to the wrong operation cannot hide behind a matching name.
TEST(TextParser, ForwardReferencesResolve) {
  Context ctx;
  ctx.loadAllDialects();
  const char *text = R"(
func.func {sym_name = "f", function_type = () -> ()} ({
  cf.br [^second]
^first:
  %u = emitc.add(%late, %late) : i32
  emitc.if(%flag) ({
    %w = emitc.bitwise_not(%late) : i32
    emitc.yield
  }, {})
  func.return
^second:
  %late = emitc.constant {value = 1 : i32} : i32
  %flag = emitc.constant {value = true} : i1
  cf.br [^first]
})
)";
  auto r = parseText(ctx, text);
  ASSERT_TRUE(r.module) << r.diagnostics[0];
  Operation *func = &r.module.get().getBody()->front();
  Region &body = func->getRegion(0);
  // The three blocks are the entry block, which has no label in the text, then ^first and ^second.
  ASSERT_EQ(body.getNumBlocks(), 3u);
  // Blocks keep text order although ^second was named first.
  Block *first = body.front().getNextNode();
  Block *second = first->getNextNode();
  Operation *late = &second->front();
  Operation *add = &first->front();
  // Both operands of the addition name %late, so two pending uses of one name must end at the same
  // definition.
  EXPECT_EQ(add->getOperand(0).getDefiningOp(), late);
  EXPECT_EQ(add->getOperand(1).getDefiningOp(), late);
  // A use states no type, so at the point of use the type of %late is not yet known. Once the
  // definition has been read, the operand has the type i32 written there.
  EXPECT_EQ(add->getOperand(0).getType(), IntegerType::get(&ctx, 32));
  Operation *ifOp = add->getNextNode();
  EXPECT_EQ(ifOp->getOperand(0).getDefiningOp(), late->getNextNode());
  Operation *notOp = &ifOp->getRegion(0).front().front();
  // The region of emitc.if has ended before %late is defined. Its pending use must therefore
  // survive the end of the inner region and be settled in the enclosing one.
  EXPECT_EQ(notOp->getOperand(0).getDefiningOp(), late);
  // The first block's only operation is the branch to ^second, read before that label appeared.
  // The branch at the end of ^second goes back to ^first, which was already defined, so both
  // directions are covered.
  EXPECT_EQ(body.front().front().getSuccessor(0), second);
  EXPECT_EQ(second->back().getSuccessor(0), first);
  // Printing names the forward uses right.
  std::string printed = printText(r.module.get());
  auto again = parseText(ctx, printed);
  ASSERT_TRUE(again.module) << printed;
  EXPECT_EQ(printText(again.module.get()), printed);
}

// A value is visible in its own region and in the regions nested there, wherever in the region it
// is defined. It is not visible outside that region or in a sibling one, and an inner region may
// not define an outer name again.
TEST(TextParser, NamesAreScopedByRegion) {
  Context ctx;
  ctx.loadAllDialects();
  // Sibling regions may reuse names; a nested region sees outer values.
  const char *ok = R"(
func.func {sym_name = "a", function_type = (i32) -> ()} ({
^bb0(%x: i32):
  emitc.if(%c) ({
    %y = emitc.unary_minus(%x) : i32
    emitc.yield
  }, {
    %y = emitc.unary_plus(%x) : i32
    emitc.yield
  })
  func.return
})
func.func {sym_name = "b", function_type = (i32) -> ()} ({
^bb0(%x: i32):
  %c = emitc.constant {value = false} : i1
  func.return
})
)";
  // %c of @a is a forward reference to nothing in its own function, but @b
  // defines %c at a deeper level: the use stays undefined.
  auto r = parseText(ctx, ok);
  EXPECT_FALSE(r.module);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0], "test.vx:4:12: error: use of undefined value %c");

  struct Case {
    const char *text, *diag;
  } cases[] = {
      // A value of a nested region is not visible after it.
      {"emitc.if(%c) ({\n  %y = emitc.literal {value = \"1\"} : i32\n  emitc.yield\n}, {})\n"
       "%z = emitc.unary_minus(%y) : i32\n%c = emitc.literal {value = \"c\"} : i1",
       "test.vx:5:24: error: use of undefined value %y"},
      {"%a = emitc.literal {value = \"1\"} : i32\n%a = emitc.literal {value = \"2\"} : i32",
       "test.vx:2:1: error: redefinition of value %a"},
      {"%a, %a = emitc.call_opaque() {callee = \"f\"} : i32, i32",
       "test.vx:1:5: error: redefinition of value %a"},
      // An outer name may not be reused inside.
      {"%a = emitc.literal {value = \"1\"} : i1\nemitc.if(%a) ({\n^bb0(%a: i32):\n  "
       "emitc.yield\n}, {})",
       "test.vx:3:6: error: redefinition of value %a"},
      {"func.func ({\n^bb0:\n  func.return\n^bb0:\n  func.return\n})",
       "test.vx:4:1: error: redefinition of block ^bb0"},
      {"func.func ({\n  cf.br [^nowhere]\n})",
       "test.vx:2:10: error: use of undefined block ^nowhere"},
      // Labels are per region: an outer block is not a successor inside.
      {"func.func ({\n^outer:\n  emitc.do ({\n    cf.br [^outer]\n  }, {})\n  func.return\n})",
       "test.vx:4:12: error: use of undefined block ^outer"},
      {"emitc.yield(%first)\nemitc.yield(%second)",
       "test.vx:1:13: error: use of undefined value %first"},
  };
  for (const Case &c : cases) {
    auto bad = parseText(ctx, c.text);
    EXPECT_FALSE(bad.module) << c.text;
    // The size must be an ASSERT because the next line indexes the list. One mistake must not
    // bring further errors with it, such as a second one for the other use of the same name.
    ASSERT_EQ(bad.diagnostics.size(), 1u) << c.text;
    EXPECT_EQ(bad.diagnostics[0], c.diag) << c.text;
  }
}

// The parser keeps the names the input gave values and blocks, for printers
// that want them; numeric names are not kept.
TEST(TextParser, ValueAndBlockNamesAreKept) {
  Context ctx;
  ctx.loadAllDialects();
  auto r = parseText(ctx, R"(
func.func {sym_name = "f", function_type = (i32) -> i32} ({
^entry(%count: i32):
  %sum = emitc.add(%count, %count) : i32
  %7 = emitc.add(%sum, %count) : i32
  cf.br [^exit]
^exit:
  func.return(%7)
})
)");
  ASSERT_TRUE(r.module) << r.diagnostics.front();
  Operation &func = r.module->getBody()->front();
  Block &entry = func.getRegion(0).front();
  EXPECT_EQ(entry.getName(), "entry");
  // Blocks get their name from the label without the `^`, as values get theirs without the `%`.
  EXPECT_EQ(entry.getNextNode()->getName(), "exit");
  EXPECT_EQ(entry.getArgument(0).getName(), "count");
  Operation &sum = entry.front();
  EXPECT_EQ(sum.getResult(0).getName(), "sum");
  // The value is written %7 in the input. The digits are not stored, so a printer is free to
  // number the value itself.
  EXPECT_FALSE(sum.getNextNode()->getResult(0).hasName());
  // Names set through the API are interned and cut at a NUL.
  sum.getResult(0).setName(std::string("total\0rest", 10));
  // The name was passed with an explicit length of 10, because a std::string built from the plain
  // literal would already end at the NUL. What is kept is the five bytes before it.
  EXPECT_EQ(sum.getResult(0).getName(), "total");
  sum.getResult(0).setName("");
  EXPECT_FALSE(sum.getResult(0).hasName());
  // A name of digits only is dropped (the printers number such values);
  // the digit check stops at the NUL as the copy does.
  const struct {
    // The names are std::string with explicit lengths where they hold a NUL. "12\0ab" is cut to 12
    // and then dropped as digits only, and "\0abc" has nothing before its NUL. The characters '/'
    // and ':' are the ASCII neighbours of '0' and '9', so "9/" and ":0" catch a digit test whose
    // range is one too wide.
    std::string given;
    const char *kept;  // nullptr: no name
  } cases[] = {
      {"123", nullptr},
      {std::string("12\0ab", 5), nullptr},
      {std::string("\0abc", 4), nullptr},
      {"1a", "1a"},
      {"a1", "a1"},
      {"0x1", "0x1"},
      {"9/", "9/"},
      {":0", ":0"},
      {std::string("x\0", 2), "x"},
      {"0", nullptr},
      {"", nullptr},
      {"12a3", "12a3"},
      {std::string("7\0", 2), nullptr},
      {"a_long_name_of_more_than_sixteen_bytes", "a_long_name_of_more_than_sixteen_bytes"},
  };
  // The cases run on the same value, one after the other, so their order matters. "12a3" leaves a
  // name behind, and the digits-only name that follows must clear it instead of leaving the old
  // one in place.
  for (const auto &c : cases) {
    Value v = sum.getResult(0);
    v.setName(c.given);
    if (!c.kept) {
      EXPECT_FALSE(v.hasName()) << c.given;
    } else {
      EXPECT_EQ(v.getName(), c.kept) << c.given;
    }
  }
}

TEST(TextParser, LocationsAreFirstTokensOrLocClauses) {
  Context ctx;
  ctx.loadAllDialects();
  const char *text =
      "// header\n"
      "  %a = emitc.literal {value = \"1\"} : i32\n"
      "emitc.func ({\n"
      "^bb0(%x: i32,\n"
      "     %y: i32):\n"
      "  emitc.return loc(\"other.c\":40:2)\n"
      "})\n";
  auto r = parseText(ctx, text, 10);
  ASSERT_TRUE(r.module);
  Block *top = r.module.get().getBody();
  Operation *lit = &top->front();
  EXPECT_EQ(lit->getLoc().getFilename(), "test.vx");
  EXPECT_EQ(lit->getLoc().getLine(), 11u);
  EXPECT_EQ(lit->getLoc().getColumn(), 3u);
  Operation *func = lit->getNextNode();
  EXPECT_EQ(func->getLoc().getLine(), 12u);
  Block &entry = func->getRegion(0).front();
  EXPECT_EQ(entry.getArgument(0).getLoc().getLine(), 13u);
  EXPECT_EQ(entry.getArgument(0).getLoc().getColumn(), 6u);
  EXPECT_EQ(entry.getArgument(1).getLoc().getLine(), 14u);
  EXPECT_EQ(entry.getArgument(1).getLoc().getColumn(), 6u);
  Location ret = entry.front().getLoc();
  EXPECT_EQ(ret.getFilename(), "other.c");
  EXPECT_EQ(ret.getLine(), 40u);
  EXPECT_EQ(ret.getColumn(), 2u);

  // Printing locations round-trips them.
  PrintOptions withLocs;
  withLocs.printLocations = true;
  std::string printed = printText(r.module.get(), withLocs);
  EXPECT_NE(printed.find("  return loc(\"other.c\":40:2)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("} loc(\"test.vx\":10:1)"), std::string::npos) << printed;
  auto again = parseText(ctx, printed);
  ASSERT_TRUE(again.module) << printed;
  // The second parse does not pass a first line, so its own token positions differ from those of
  // the first. The texts are equal because the loc clauses take the place of those positions.
  EXPECT_EQ(printText(again.module.get(), withLocs), printed);
  EXPECT_EQ(printText(again.module.get()).find("loc("), std::string::npos);
}

// What `{}` means depends on the operation that owns the region. Some regions always have a block
// and get an empty one, while others may have none, which for a function sets a declaration apart
// from a definition.
TEST(TextParser, RegionsWrittenEmpty) {
  Context ctx;
  ctx.loadAllDialects();
  auto r = parseText(ctx, "emitc.do ({}, {})\nfunc.func ({})\nemitc.class ({})\nemitc.file ({})\n");
  ASSERT_TRUE(r.module);
  Block *top = r.module.get().getBody();
  Operation *doOp = &top->front();
  EXPECT_EQ(doOp->getRegion(0).getNumBlocks(), 1u);  // the body: one block, no terminator
  // The second region of emitc.do, written in the same way as the first, stays without a block.
  EXPECT_EQ(doOp->getRegion(1).getNumBlocks(), 0u);
  Operation *func = doOp->getNextNode();
  EXPECT_EQ(func->getRegion(0).getNumBlocks(), 0u);
  // The class and the file are containers, so their empty regions get a block that operations can
  // be added to. The function before them gets none.
  EXPECT_EQ(func->getNextNode()->getRegion(0).getNumBlocks(), 1u);
  EXPECT_EQ(func->getNextNode()->getNextNode()->getRegion(0).getNumBlocks(), 1u);
  // A region holding one empty block elsewhere prints with its label.
  auto e = parseText(ctx, "func.func ({\n^bb0:\n})");
  ASSERT_TRUE(e.module);
  // A function with one empty block must not be printed as `({})`, because that would be read back
  // as a function without blocks. The label is what makes the block visible.
  EXPECT_EQ(printGenericText(e.module.get()), "module {\n  func.func ({\n  ^bb0:\n  })\n}\n");
}

// An opening parenthesis after the operation name may begin operands or regions. What follows it
// decides, a `{` for regions and a value name or `)` for operands, and the blanks in between must
// not matter.
TEST(TextParser, OperandListOrRegionList) {
  Context ctx;
  ctx.loadAllDialects();
  auto r = parseText(ctx, "emitc.do ( {} , {} )\nemitc.call_opaque ( ) {callee = \"f\"}\n");
  ASSERT_TRUE(r.module) << r.diagnostics[0];
  // An empty operand list means the same as none, so the generic form drops the parentheses of the
  // call. The short form below keeps `()` because it is part of how a call is written.
  EXPECT_EQ(printGenericText(r.module.get()),
            "module {\n  emitc.do ({}, {})\n  emitc.call_opaque {callee = \"f\"}\n}\n");
  EXPECT_EQ(printText(r.module.get()), "do {} while {}\ncall \"f\"()\n");
}

TEST(TextParser, CmpPredicatesBecomeIntegers) {
  Context ctx;
  ctx.loadAllDialects();
  const char *names[] = {"eq", "ne", "lt", "le", "gt", "ge", "three_way"};
  // The position in the list is the stored integer: "eq" gives 0, "lt" gives 2 and "three_way"
  // gives 6. Reordering the names here or in the dialect breaks text that uses the integers.
  for (int i = 0; i < 7; ++i) {
    std::string text =
        "%a = emitc.literal {value = \"a\"} : i32\n%c = emitc.cmp(%a, %a) {predicate = \"" +
        std::string(names[i]) + "\"} : i1";
    auto r = parseText(ctx, text);
    ASSERT_TRUE(r.module);
    Operation *cmp = r.module.get().getBody()->front().getNextNode();
    auto p = cmp->getAttrOfType<IntegerAttr>("predicate");
    ASSERT_TRUE(p);
    EXPECT_EQ(p.getInt(), i);
    // A predicate written as a name has no type in the text, so the type checked here was supplied
    // when the name was converted.
    EXPECT_EQ(p.getType(), IntegerType::get(&ctx, 64));
  }
  auto r = parseText(
      ctx,
      "%a = emitc.literal {value = \"a\"} : i32\n%c = emitc.cmp(%a, %a) {predicate = 4 : i8} : i1");
  ASSERT_TRUE(r.module);
  auto p = r.module.get().getBody()->back().getAttrOfType<IntegerAttr>("predicate");
  // The input says `4 : i8`, but the attribute comes out as i64. Code that reads a predicate
  // therefore meets one integer type, whichever way it was written.
  EXPECT_EQ(p.getType(), IntegerType::get(&ctx, 64));
  EXPECT_EQ(p.getInt(), 4);
  auto bad = parseText(ctx,
                       "%a = emitc.literal {value = \"a\"} : i32\n%c = emitc.cmp(%a, %a) "
                       "{predicate = \"lte\"} : i1");
  ASSERT_EQ(bad.diagnostics.size(), 1u);
  // The position is that of the value, not of the attribute name. `%c = emitc.cmp(%a, %a)
  // {predicate = ` takes 36 columns, so the opening quote of "lte" stands at column 37.
  EXPECT_EQ(bad.diagnostics[0],
            "test.vx:2:37: error: expected predicate 0-6 or one of \"eq\", \"ne\", \"lt\", \"le\", "
            "\"gt\", \"ge\", \"three_way\", found \"lte\"");
}

TEST(TextParser, UnknownAndUnregisteredOperations) {
  Context ctx;
  // Only the func dialect is loaded, so emitc.yield is an unknown name in this context although
  // its spelling is valid.
  ctx.loadDialect("func");
  auto r = parseText(ctx, "emitc.yield");
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0], "test.vx:1:1: error: unknown operation 'emitc.yield'");
  ctx.allowUnregisteredOps(true);
  auto u = parseText(ctx, "%r = my.op(%r) [^bb0] {k = 1 : i32} ({\n^bb0:\n}) : i32\nfoo");
  ASSERT_EQ(u.diagnostics.size(), 1u);
  // Unregistered operations still need a dialect prefix, so `my.op` is accepted and `foo` is not.
  // The error in `foo` is the only one reported, although the successor ^bb0 of the first
  // operation is not defined at the top level either.
  EXPECT_EQ(u.diagnostics[0], "test.vx:4:1: error: unknown operation 'foo'");
  auto ok = parseText(ctx, "%r = my.op(%r) {k = 1 : i32} ({\n^bb0:\n}) : i32\nemitc.yield");
  ASSERT_TRUE(ok.module);
  Operation *op = &ok.module.get().getBody()->front();
  EXPECT_FALSE(op->isRegistered());
  EXPECT_EQ(op->getName(), "my.op");
  // The operation uses its own result. The operand is read before the results exist, so this is a
  // forward reference that ends at the operation itself.
  EXPECT_EQ(op->getOperand(0), op->getResult(0));
  // emitc.yield keeps its full name in the default form here. The emitc dialect is not loaded, so
  // the operation is unregistered and has no short form.
  EXPECT_EQ(printText(ok.module.get()),
            "%r = my.op(%r) {k = 1 : i32} ({\n^bb0:\n}) : i32\nemitc.yield\n");
}

TEST(TextParser, SuccessorOperandsFollowTheOperationsOwn) {
  Context ctx;
  ctx.loadAllDialects();
  auto r = parseText(ctx, R"(func.func ({
^bb0(%c: i1, %a: i32, %b: i32):
  cf.cond_br(%c) [^bb1(%a, %b), ^bb2(%b)]
^bb1(%x: i32, %y: i32):
  func.return
^bb2(%z: i32):
  func.return
}))");
  ASSERT_TRUE(r.module) << r.diagnostics[0];
  Block &entry = r.module.get().getBody()->front().getRegion(0).front();
  Operation &br = entry.back();
  // The four operands are %c, then %a and %b for ^bb1, then %b for ^bb2, all in one list. The
  // successor operands are slices of it: ^bb1 owns positions 1 and 2, ^bb2 owns position 3.
  ASSERT_EQ(br.getNumOperands(), 4u);
  EXPECT_EQ(br.getOperand(0), entry.getArgument(0));
  EXPECT_EQ(br.getSuccessorOperands(0).size(), 2u);
  // Argument 2 of the entry block is %b. It appears in both successor lists, so a boundary between
  // the slices that is off by one would change the sizes checked here.
  EXPECT_EQ(br.getSuccessorOperands(0)[1], entry.getArgument(2));
  ASSERT_EQ(br.getSuccessorOperands(1).size(), 1u);
  EXPECT_EQ(br.getSuccessorOperands(1)[0], entry.getArgument(2));
  EXPECT_NE(printText(r.module.get()).find("cf.cond_br(%c) [^bb1(%a, %b), ^bb2(%b)]"),
            std::string::npos);
}

TEST(TextParser, SyntaxErrorsGiveOneDiagnostic) {
  Context ctx;
  ctx.loadAllDialects();
  // The columns follow a few rules. A wrong number of result types is reported at the ':', column
  // 34 for `i32, i32`, but an unknown type at the type itself, column 36. An unterminated string
  // is reported at its opening quote. End of file is reported behind the last text, and a final
  // line break does not move it: in the case with a missing '}' it is 3:2 and not 4:1.
  struct Case {
    const char *text, *diag;
  } cases[] = {
      {"module {", "test.vx:1:9: error: expected '}' to end region, found end of file"},
      {"module { } }", "test.vx:1:12: error: expected operation name, found '}'"},
      {"emitc.yield \x01", "test.vx:1:13: error: unexpected character '\\x01'"},
      {"emitc.yield ~", "test.vx:1:13: error: unexpected character '~'"},
      {"%a = emitc.literal {value = \"1\"}",
       "test.vx:1:33: error: expected ':' after result list, found end of file"},
      {"%a = emitc.literal {value = \"1\"} : i32, i32",
       "test.vx:1:34: error: expected 1 result type, found 2"},
      {"emitc.yield : i32", "test.vx:1:13: error: expected 0 result types, found 1"},
      {"%a = emitc.literal {value = \"1\"} : i32x", "test.vx:1:36: error: unknown type 'i32x'"},
      {"foo.bar", "test.vx:1:1: error: unknown operation 'foo.bar'"},
      {"%a = ", "test.vx:1:6: error: expected operation name, found end of file"},
      {"%a emitc.yield", "test.vx:1:4: error: expected '=' after result list, found 'emitc.yield'"},
      {"emitc.literal {value = \"abc\n\"}", "test.vx:1:24: error: unterminated string"},
      {"emitc.yield(%a",
       "test.vx:1:15: error: expected ')' to end operand list, found end of file"},
      {"emitc.yield(1)", "test.vx:1:13: error: expected value name in operand list, found '1'"},
      {"emitc.include {include = }", "test.vx:1:26: error: expected attribute, found '}'"},
      {"emitc.include {a, a}", "test.vx:1:19: error: duplicate attribute 'a'"},
      {"emitc.include {a b}",
       "test.vx:1:18: error: expected '}' to end attribute dictionary, found 'b'"},
      {"emitc.do ({}, )", "test.vx:1:15: error: expected '{' to begin region, found ')'"},
      {"emitc.do ({} {})", "test.vx:1:14: error: expected ')' to end region list, found '{'"},
      {"func.func ({\n^bb0(%a i32):\n})",
       "test.vx:2:9: error: expected ':' after block argument name, found 'i32'"},
      {"func.func ({\n^bb0\n})", "test.vx:3:1: error: expected ':' after block label, found '}'"},
      {"cf.br [^bb0", "test.vx:1:12: error: expected ']' to end successor list, found end of file"},
      {"emitc.yield loc(\"f\":1)",
       "test.vx:1:22: error: expected ':' after line number in location, found ')'"},
      {"emitc.yield loc(\"f\":x:1)",
       "test.vx:1:21: error: expected line number in location, found 'x'"},
      {"emitc.constant {value = 300 : i8}", "test.vx:1:25: error: integer 300 does not fit in i8"},
      {"emitc.constant {value = dense<[1, 2, 3]> : tensor<2x2xi32>}",
       "test.vx:1:25: error: expected 4 dense elements for tensor<2x2xi32>, found 3"},
      {"emitc.yield\n\n   %",
       "test.vx:3:4: error: expected value name after '%', found end of file"},
      {"module {\n  emitc.include {include = \"a\"\n}\n",
       "test.vx:3:2: error: expected '}' to end region, found end of file"},
      {"module {\n  emitc.include {include = \"a\"\n",
       "test.vx:2:31: error: expected '}' to end attribute dictionary, found end of file"},
  };
  for (const Case &c : cases) {
    auto r = parseText(ctx, c.text);
    EXPECT_FALSE(r.module) << c.text;
    // This case is about one error per mistake. A missing bracket tends to make the following
    // tokens look wrong too, and those follow-up errors must not be reported.
    ASSERT_EQ(r.diagnostics.size(), 1u) << c.text;
    EXPECT_EQ(r.diagnostics[0], c.diag) << c.text;
  }
}

// A dictionary whose bytes come again is taken from what the parser read
// the first time: the same bytes must mean the same for the same kind of
// operation only, end where the dictionary ends, leave the lexer where its
// tokens would, and report every error they held each time.
TEST(TextParser, RepeatedAttributeDictionariesReadAsTheirBytesSay) {
  Context ctx;
  ctx.loadAllDialects();
  ctx.allowUnregisteredOps(true);
  struct Case {
    // A null `printed` marks an input that must fail. Then only the diagnostics are compared.
    const char *text, *printed;
    // The list may hold several errors. After an error the parser goes on with the next top-level
    // operation, so two lines with the same bad dictionary give two diagnostics that differ only
    // in the line number.
    std::vector<std::string> diags;
  } cases[] = {
      // A spelling the dialect reads otherwise for one kind of operation.
      {"%a = emitc.literal {value = \"a\"} : i32\n"
       "%c = emitc.cmp(%a, %a) {predicate = \"lt\"} : i1\n"
       "%d = my.op(%a) {predicate = \"lt\"} : i1\n"
       "%e = emitc.cmp(%a, %a) {predicate = \"lt\"} : i1\n"
       "%f = my.op(%a) {predicate = \"lt\"} : i1",
       "%a = emitc.literal {value = \"a\"} : i32\n"
       "%c = emitc.cmp(%a, %a) {predicate = 2 : i64} : i1\n"
       "%d = my.op(%a) {predicate = \"lt\"} : i1\n"
       "%e = emitc.cmp(%a, %a) {predicate = 2 : i64} : i1\n"
       "%f = my.op(%a) {predicate = \"lt\"} : i1\n",
       {}},
      // A '}' within a string: the first '}' is not the dictionary's end,
      // nor one that ends the same way the next time.
      {"emitc.verbatim {value = \"a}b\"}\nemitc.verbatim {value = \"a}b\"}\n"
       "emitc.verbatim {value = \"a}\"}\nemitc.verbatim {value = \"a}\"}",
       "emitc.verbatim {value = \"a}b\"}\nemitc.verbatim {value = \"a}b\"}\n"
       "emitc.verbatim {value = \"a}\"}\nemitc.verbatim {value = \"a}\"}\n",
       {}},
      // Over a line break, and the lines after it.
      {"emitc.include {include = \"a\",\n is_standard_include}\n"
       "emitc.include {include = \"a\",\n is_standard_include}\nemitc.yield ~",
       nullptr,
       {"test.vx:5:13: error: unexpected character '~'"}},
      // The token right after a dictionary met before, and its column.
      {"emitc.include {include = \"a\"}\nemitc.include {include = \"a\"} ~\n",
       nullptr,
       {"test.vx:2:31: error: unexpected character '~'"}},
      {"%a = emitc.constant {value = 31 : ui32} : ui32\n"
       "%b = emitc.constant {value = 31 : ui32}: ui32\n"
       "%c = emitc.constant {value = 31 : ui32}\n",
       nullptr,
       {"test.vx:3:40: error: expected ':' after result list, found end of file"}},
      // Errors come each time their bytes do.
      {"emitc.constant {value = 300 : i8}\nemitc.constant {value = 300 : i8}",
       nullptr,
       {"test.vx:1:25: error: integer 300 does not fit in i8",
        "test.vx:2:25: error: integer 300 does not fit in i8"}},
      {"emitc.include {a, a}\nemitc.include {a, a}",
       nullptr,
       {"test.vx:1:19: error: duplicate attribute 'a'",
        "test.vx:2:19: error: duplicate attribute 'a'"}},
      // More entries than a cached dictionary holds, none, and one whose
      // name is not the first entry's.
      {"my.op {a, b, c, d, e}\nmy.op {a, b, c, d, e}\nmy.op {}\nmy.op {}\n"
       "my.op {k = 1 : i32}\nmy.op {k = 1 : i64}\nmy.op {k = 1 : i32}",
       "my.op {a, b, c, d, e}\nmy.op {a, b, c, d, e}\nmy.op\nmy.op\n"
       "my.op {k = 1 : i32}\nmy.op {k = 1 : i64}\nmy.op {k = 1 : i32}\n",
       {}},
  };
  for (const Case &c : cases) {
    // The context is shared by the cases, but each text repeats its dictionaries within itself, so
    // a case does not depend on the ones before it. In the first case {predicate = "lt"} becomes 2
    // for emitc.cmp and stays a string for my.op, in turns, so a lookup by bytes alone would give
    // one of them the other's attributes.
    auto r = parseText(ctx, c.text);
    EXPECT_EQ(r.diagnostics, c.diags) << c.text;
    if (c.printed) {
      ASSERT_TRUE(r.module) << c.text;
      // The generic form of the file's operations, in its module.
      std::string expected = "module {\n";
      // This builds the expected text of the whole module by indenting each line of `printed` by
      // two blanks. The step to eol + 1 relies on finding a line break, so each `printed` must end
      // in one.
      for (StringRef rest = c.printed; !rest.empty();) {
        size_t eol = rest.find('\n');
        expected += "  " + std::string(rest.substr(0, eol + 1));
        rest = rest.substr(eol + 1);
      }
      EXPECT_EQ(printGenericText(r.module.get()), expected + "}\n");
    }
  }
  // Runs of dictionaries that never repeat make the cache stand aside for a
  // while; those read meanwhile and after it are read alike.
  std::string text, expected = "module {\n";
  // In each run of 50 the last nine operations, 41 to 49, share one dictionary and the others are
  // distinct. That gives 246 different dictionaries and 54 equal ones in six groups, so repeats
  // come both after long stretches without any and within reach of each other.
  for (int i = 0; i < 300; ++i) {
    std::string op = "my.op {k = " + std::to_string(i) + " : i32}\n";
    if (i % 50 > 40) op = "my.op {k = 7 : i32, q = \"lt\"}\n";
    text += op;
    expected += "  " + op;
  }
  auto runs = parseText(ctx, text);
  ASSERT_TRUE(runs.module);
  EXPECT_EQ(printGenericText(runs.module.get()), expected + "}\n");
}

// `{value = 42 : type}` met for the first time is read from its bytes when
// its literal is a plain decimal and its type a scalar met before: every
// literal and type reads as it does token by token (here with a blank
// before the '}', which keeps the dictionary to its tokens), with the same
// attribute or the same error.
TEST(TextParser, IntegerDictionariesReadFromBytesAsFromTheirTokens) {
  Context ctx;
  ctx.loadAllDialects();
  // Many literals sit on both sides of a limit: 127 and 128 for i8, 255 and 256 for ui8, and the
  // largest 64-bit values and one more. Others change the number of digits without changing the
  // value much, such as twenty digits that mean 1. The last few are no plain decimals at all and
  // must be left to the tokens.
  const char *literals[] = {"0",
                            "7",
                            "-1",
                            "-0",
                            "007",
                            "1",
                            "127",
                            "128",
                            "-128",
                            "-129",
                            "255",
                            "256",
                            "4294967295",
                            "4294967296",
                            "-2147483648",
                            "9223372036854775807",
                            "-9223372036854775808",
                            "18446744073709551615",
                            "18446744073709551616",
                            "999999999999999999",
                            "1000000000000000000",
                            "00000000000000000001",
                            "0x10",
                            "1.5",
                            "- 1",
                            "1e3",
                            "true"};
  const char *types[] = {"i1",  "i8",   "si8",  "ui8",   "i32",  "si32", "ui32",
                         "i64", "si64", "ui64", "index", "i128", "f32"};
  // Every type meets every literal, 13 times 27 pairs, so most literals are also tried with types
  // they do not fit. Those pairs check that both ways reject with the same message.
  for (const char *type : types) {
    for (const char *literal : literals) {
      // The first line makes the type's keyword one met before.
      std::string first =
          std::string("%z = emitc.constant {value = 0 : ") + type + "} : " + type + "\n";
      // The blank that separates the two spellings goes behind the type. The literal and the type
      // keep their columns, so the diagnostics of both texts can be compared as they are.
      std::string dict = std::string("{value = ") + literal + " : " + type;
      std::string line = "%c = emitc.constant " + dict + "} : " + type + "\n";
      std::string tokens = "%c = emitc.constant " + dict + " } : " + type + "\n";
      auto bytes = parseText(ctx, first + line);
      auto generic = parseText(ctx, first + tokens);
      std::string what = std::string(literal) + " : " + type;
      EXPECT_EQ(bytes.diagnostics, generic.diagnostics) << what;
      // Both ways must agree on success before the modules are printed. Being an ASSERT, it also
      // keeps the code below from touching a module that only one of them produced.
      ASSERT_EQ(bool(bytes.module), bool(generic.module)) << what;
      if (bytes.module) {
        EXPECT_EQ(printGenericText(bytes.module.get()), printGenericText(generic.module.get()))
            << what;
      }
    }
  }
  // An attribute that the operation spells otherwise keeps to its tokens.
  for (const char *predicate : {"2", "9", "-1", "300"}) {
    auto read = [&](const char *blank) {
      return parseText(ctx, std::string("%a = emitc.constant {value = 1 : i64} : i64\n") +
                                "%c = emitc.cmp(%a, %a) {predicate = " + predicate + " : i64" +
                                blank + "} : i1\n");
    };
    auto bytes = read(""), generic = read(" ");
    EXPECT_EQ(bytes.diagnostics, generic.diagnostics) << predicate;
    ASSERT_EQ(bool(bytes.module), bool(generic.module)) << predicate;
    if (bytes.module) {
      EXPECT_EQ(printGenericText(bytes.module.get()), printGenericText(generic.module.get()))
          << predicate;
    }
  }
}

// A function or '!' type spelled by the bytes of one read before is taken
// from what the parser read then: whatever follows the bytes, the result
// and the diagnostics are those of reading its tokens (here after a first
// line that spells the type with a blank more, which the bytes never
// match).
TEST(TextParser, RepeatedCompositeTypesReadAsTheirBytesSay) {
  Context ctx;
  ctx.loadAllDialects();
  ctx.allowUnregisteredOps(true);
  struct Case {
    // `type` is spelled on a first line so that the parser has met it, and `line` is what follows.
    // Many lines start with the same bytes and then go on, such as `i32x` or `i32.x`, or stop
    // short, such as `i3`. Matching the known bytes is not enough there, since the token must end
    // where they do.
    const char *type, *line;
  } cases[] = {
      {"(i32) -> i32", "my.op {t = (i32) -> i32}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32x}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32.x}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32$}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32, u = (i32) -> i32}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32 -> i32}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32}}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i32 // c\n}"},
      {"(i32) -> i32", "my.op {t = (i32) ->\n i32}"},
      {"(i32) -> i32", "my.op {t = (i32) -> i3}"},
      {"(i32) -> i32", "my.op {t = (i32)}"},
      {"(i32) -> i32", "%r = my.op : (i32) -> i32"},
      {"(i32) -> i32", "%r = my.op : (i32) -> i32\n"},
      {"(i32) -> i32", "%r = my.op : (i32) -> i32 loc(\"a.c\":1:2)"},
      {"(i32) -> i32", "%r = my.op : (i32) -> i32, (i32) -> i32"},
      {"(i32) -> (i32)", "my.op {t = (i32) -> (i32)x}"},
      {"(i32) -> (i32)", "my.op {t = (i32) -> (i32)}"},
      {"(i32, f32) -> ()", "my.op {t = (i32, f32) -> ()}"},
      {"((i32) -> i32) -> i32", "my.op {t = ((i32) -> i32) -> i32, u = (i32) -> i32}"},
      {"(!emitc.ptr<i32>) -> i32", "my.op {t = (!emitc.ptr<i32>) -> i32}"},
      {"(!emitc.ptr<i32>) -> i32", "my.op {t = (!emitc.ptr<i32>) -> i32>}"},
      {"!emitc.lvalue<i32>", "%r = my.op : !emitc.lvalue<i32>"},
      {"!emitc.lvalue<i32>",
       "%r = my.op : !emitc.lvalue<i32>\n%s = my.op : !emitc.lvalue<i32>\n"
       "%t = my.op : !emitc.lvalue<i32> // c\n%u = my.op : !emitc.lvalue<i32>  \n"
       "%v = my.op : !emitc.lvalue<i32>\n"},
      {"!emitc.lvalue<i32>", "%r = my.op : !emitc.lvalue<i32>\n%s = my.op : !emitc.lvalue<i32>x"},
      {"!emitc.lvalue<i32>", "%r = my.op : !emitc.lvalue<i32>>"},
      {"!emitc.lvalue<i32>", "%r = my.op : !emitc.lvalue<i32> loc(\"a.c\":1:2)"},
      {"!emitc.lvalue<i32>", "my.op {t = !emitc.lvalue<i32>, u = !emitc.lvalue<i32>}"},
      {"!emitc.lvalue<i32>", "my.op {t = !emitc.lvalue<i32}"},
      {"!emitc.size_t", "my.op {t = !emitc.size_t}"},
      {"!emitc.size_t", "my.op {t = !emitc.size_tx}"},
      {"!emitc.size_t", "%r = my.op : !emitc.size_t\n%s = my.op : !emitc.size_t.x\n"},
      {"!emitc.ptr<!emitc.lvalue<i32>>", "my.op {t = !emitc.ptr<!emitc.lvalue<i32>>}"},
      // More types than the parser keeps, then the first again.
      {"(i1) -> i1",
       "my.op {t = (i8) -> i8}\nmy.op {t = (i16) -> i16}\nmy.op {t = (i32) -> i32}\n"
       "my.op {t = (i64) -> i64}\nmy.op {t = (f32) -> f32}\nmy.op {t = (i1) -> i1}\n"
       "my.op {t = (i8) -> i8}"},
  };
  for (const Case &c : cases) {
    // The blank goes behind the first character, which turns `(i32) -> i32` into `( i32) -> i32`.
    // It changes only the first line, so the second is the same in both texts and its diagnostics
    // have the same positions.
    std::string spaced = std::string(c.type).substr(0, 1) + " " + std::string(c.type).substr(1);
    auto bytes = parseText(ctx, std::string("my.op {a = ") + c.type + "}\n" + c.line);
    auto generic = parseText(ctx, "my.op {a = " + spaced + "}\n" + c.line);
    EXPECT_EQ(bytes.diagnostics, generic.diagnostics) << c.line;
    // Notes are compared along with the errors, so a message attached to a diagnostic cannot
    // differ unnoticed between the two ways.
    EXPECT_EQ(bytes.notes, generic.notes) << c.line;
    ASSERT_EQ(bool(bytes.module), bool(generic.module)) << c.line;
    if (bytes.module) {
      EXPECT_EQ(printGenericText(bytes.module.get()), printGenericText(generic.module.get()))
          << c.line;
    }
  }
}

// Whether the bytes of a dictionary fix its end is found by looking for its
// '}' and any line break before it: wherever in its bytes these stand, near
// the buffer's end or far from it, a dictionary met again reads as it did
// the first time.
TEST(TextParser, RepeatedDictionariesEndWhereverTheirBraceStands) {
  Context ctx;
  ctx.loadAllDialects();
  ctx.allowUnregisteredOps(true);
  // This returns the printed operations without the module around them, so that the results of
  // separate parses can be joined and compared. The prefix "module {\n" has 9 characters and the
  // closing "}\n" has 2, which gives the 11 subtracted here.
  auto body = [&](const std::string &text) {
    auto r = parseText(ctx, text);
    // An ASSERT returns without a value and would not compile in a lambda that returns a string.
    // So this is an EXPECT followed by an explicit return.
    EXPECT_TRUE(r.module) << text;
    if (!r.module) return std::string();
    std::string printed = printGenericText(r.module.get());
    return printed.substr(9, printed.size() - 11);  // inside "module {\n" ... "}\n"
  };
  // Eight lines of seven bytes put 56 bytes behind the dictionary under test. Code that looks at a
  // block of bytes at once has room to do so, whereas the inputs without this tail end right
  // there.
  const std::string tail = "my.end\nmy.end\nmy.end\nmy.end\nmy.end\nmy.end\nmy.end\nmy.end\n";
  // The growing word moves the closing brace one byte at a time. Wherever the boundaries of a
  // multi-byte scan fall, the brace and the line break land before, on and after them.
  for (size_t length = 0; length <= 60; ++length) {
    std::string word(length, 'w');
    // The four shapes put the brace right after the string, a line break between string and brace,
    // another entry on the same line, and a line break before the string.
    for (const std::string &op :
         {"my.op {k = \"" + word + "\"}", "my.op {k = \"" + word + "\",\n j}",
          "my.op {k = \"" + word + "\", j}", "my.op {k\n = \"" + word + "\"}"}) {
      std::string twice = op + "\n" + op + "\n";
      std::string once = body(op + "\n");
      EXPECT_EQ(body(twice + tail), once + once + body(tail)) << op;
      // Without a final line break the closing brace of the second dictionary is the last byte of
      // the input.
      EXPECT_EQ(body(op + "\n" + op), once + once) << op;
      // The line after them is where it is, far from the buffer's end and
      // near it.
      size_t lines = static_cast<size_t>(std::count(twice.begin(), twice.end(), '\n'));
      std::string diag =
          "test.vx:" + std::to_string(lines + 1) + ":10: error: unexpected character '~'";
      for (const std::string &after : {tail, std::string()}) {
        auto r = parseText(ctx, twice + "my.other ~\n" + after);
        ASSERT_EQ(r.diagnostics.size(), 1u) << op;
        EXPECT_EQ(r.diagnostics[0], diag) << op;
      }
    }
  }
}

// Operand lists and result types written plainly are read from their bytes,
// anything else token by token: however an operation is spaced, its
// operands, types and diagnostics are the same.
TEST(TextParser, OperandsAndResultTypesReadAlikeHoweverWritten) {
  Context ctx;
  ctx.loadAllDialects();
  ctx.allowUnregisteredOps(true);
  const std::string defs = "%a = my.src : i32\n%b = my.src : i32\n";
  // The parse of the plain spelling sets the expected output. The variants below must all print
  // the same, so the comparison covers operands, their order and the result type.
  auto canonical = parseText(ctx, defs + "%r = my.op(%a, %b) : i32\n");
  ASSERT_TRUE(canonical.module);
  std::string expected = printGenericText(canonical.module.get());
  for (const char *op :
       {"%r = my.op(%a,%b) : i32", "%r = my.op(%a , %b) :i32", "%r = my.op( %a, %b ):  i32",
        "%r = my.op(%a,\t%b)\t: i32", "%r = my.op(%a,\n %b) : i32",
        "%r = my.op(%a, %b) // c\n : i32", "%r = my.op(%a, %b) :\ni32", "%r = my.op(%a,  %b) : i32",
        "%r=my.op(%a, %b) : i32", "%r =my.op(%a, %b) : i32", "%r  = my.op(%a, %b) : i32",
        "%r = \n my.op(%a, %b) : i32", "%r =\n my.op(%a, %b) : i32", "%r\n= my.op(%a, %b) : i32"}) {
    // The variants are appended without a final line break, so in each of them the type is also
    // the last thing in the buffer.
    auto r = parseText(ctx, defs + op);
    ASSERT_TRUE(r.module) << op;
    EXPECT_EQ(printGenericText(r.module.get()), expected) << op;
  }

  // A use before the definition, a name of every name byte, more operands
  // than are read at once, two result types.
  auto fwd = parseText(ctx,
                       "%r = my.op(%b-1.x$, %c) : i32\n%b-1.x$ = my.src : i32\n"
                       "%c = my.src : i32\n"
                       "%m, %n = my.op(%c, %c, %c, %c, %c, %c, %c, %c, %c, %r) : i32, f32");
  ASSERT_TRUE(fwd.module) << fwd.diagnostics[0];
  // The name %b-1.x$ must be taken whole, up to the closing '$'. If it were cut at the '-', the
  // use and the definition would be different names or the rest would be a syntax error.
  Operation &use = fwd.module.get().getBody()->front();
  EXPECT_EQ(use.getOperand(0), use.getNextNode()->getResult(0));
  EXPECT_EQ(use.getOperand(1), use.getNextNode()->getNextNode()->getResult(0));
  Operation &many = fwd.module.get().getBody()->back();
  // The list has nine times %c and then %r. Checking the last operand shows that the ones past the
  // first batch are appended in order and not lost.
  ASSERT_EQ(many.getNumOperands(), 10u);
  EXPECT_EQ(many.getOperand(9), use.getResult(0));
  EXPECT_EQ(many.getResult(1).getType(), FloatType::get(&ctx, orvan::FloatSemantics::Single));

  // These inputs leave the plain form at different points: inside the operand list, at its end, at
  // the type, or at the '='. The column must be exact in each. With `%u, %v = my.op(%a) : i32` the
  // missing type is reported at the ':' in column 20, and an unknown type is reported at the type.
  struct Case {
    const char *text, *diag;
  } cases[] = {
      {"%r = my.op(%a, %zz-1.x$) : i32\n%a = my.src : i32",
       "test.vx:1:16: error: use of undefined value %zz-1.x$"},
      {"func.func ({\n^bb0:\n  %r = my.op(%q) : i32\n  func.return\n})",
       "test.vx:3:14: error: use of undefined value %q"},
      {"%a = my.src : i32\nmy.op(%a)~", "test.vx:2:10: error: unexpected character '~'"},
      {"%a = my.src : i32\n%b = my.op(%a) : i32~", "test.vx:2:21: error: unexpected character '~'"},
      {"%a = my.src : i32\nmy.op(%a",
       "test.vx:2:9: error: expected ')' to end operand list, found end of file"},
      {"%a = my.src : i32\nmy.op(%a,",
       "test.vx:2:10: error: expected value name in operand list, found end of file"},
      {"%a = my.src : i32\nmy.op(%a %a)",
       "test.vx:2:10: error: expected ')' to end operand list, found '%a'"},
      {"%a = my.src : i32\nmy.op(%)",
       "test.vx:2:7: error: expected value name after '%', found ')'"},
      {"%a = my.src : i32\nmy.op(%a,)",
       "test.vx:2:10: error: expected value name in operand list, found ')'"},
      {"%a = my.src : i32\n%r = my.op(%a) :",
       "test.vx:2:17: error: expected type, found end of file"},
      {"%a = my.src : i32\n%r = my.op(%a) : i32\n%s = my.op(%a) : i32x",
       "test.vx:3:18: error: unknown type 'i32x'"},
      {"%a = my.src : i32\n%r = my.op(%a) : i32\n%s = my.op(%a) : i32.x",
       "test.vx:3:18: error: unknown type 'i32.x'"},
      {"%a = my.src : i32\n%u, %v = my.op(%a) : i32",
       "test.vx:2:20: error: expected 2 result types, found 1"},
      {"%a = my.src : i32\n%a = my.op(%a) : i32", "test.vx:2:1: error: redefinition of value %a"},
      {"%a = my.src : i32\n%r = ~", "test.vx:2:6: error: unexpected character '~'"},
      {"%a = my.src : i32\n%r =", "test.vx:2:5: error: expected operation name, found end of file"},
      {"%a = my.src : i32\n%r=", "test.vx:2:4: error: expected operation name, found end of file"},
      {"%a = my.src : i32\n%r = %a", "test.vx:2:6: error: expected operation name, found '%a'"},
  };
  for (const Case &c : cases) {
    auto r = parseText(ctx, c.text);
    EXPECT_FALSE(r.module) << c.text;
    ASSERT_EQ(r.diagnostics.size(), 1u) << c.text;
    EXPECT_EQ(r.diagnostics[0], c.diag) << c.text;
  }
}

// `%r = name(%a, %b) : type` is read from its bytes without making its
// tokens, the name too once it has been met. Whatever follows such a head,
// the operation, its locations and the diagnostics are those of the generic
// way, token by token: each case is read after two lines that leave
// emitc.add unseen, after two that name it, and as an unregistered
// operation of a name as long (which the bytes never read).
TEST(TextParser, OperationHeadsReadFromBytesAsFromTheirTokens) {
  Context ctx;
  ctx.loadAllDialects();
  ctx.allowUnregisteredOps(true);
  const std::string unseen =
      "%a = emitc.constant {value = 1 : i32} : i32\n%b = emitc.constant {value = 2 : i32} : i32\n";
  const std::string seen =
      "%a = emitc.constant {value = 1 : i32} : i32\n%b = emitc.add(%a, %a) : i32\n";
  // The search goes on behind the inserted text, so a replacement that contained the searched text
  // would not be replaced again without end.
  auto replaceAll = [](std::string text, StringRef from, StringRef to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), std::string(to));
    return text;
  };
  // The lines begin with the plain head and small changes of its blanks, go on to heads that stop
  // or turn into something else at each point, and end with operations without results and with
  // forward references. A new piece of syntax that may follow a head belongs in this list.
  const char *lines[] = {
      "%r = emitc.add(%a, %b) : i32",
      "%r = emitc.add(%a, %b) : i32\n",
      "%r = emitc.add(%a,%b):i32",
      "%r = emitc.add(%a, %b) :i32",
      "%r = emitc.add(%a, %b)  : i32",
      "%r = emitc.add(%a, %b) :  i32",
      "%r = emitc.add (%a, %b) : i32",
      "%r =emitc.add(%a, %b) : i32",
      "%r=emitc.add(%a, %b) : i32",
      "%r =  emitc.add(%a, %b) : i32",
      "%r = emitc.add(%a, %b)\n : i32",
      "%r = emitc.add(%a, %b) // c\n : i32",
      "%r = emitc.add(%a, %b) :\ni32",
      "%r = emitc.add(%a, %b) : i32 loc(\"x.c\":4:2)",
      "%r = emitc.add(%a, %b) : i32\nloc(\"x.c\":4:2)",
      "%r = emitc.add(%a, %b) : i32 loc(\"x.c\":4)",
      "%r = emitc.add(%b, %a) : i32\n%s = emitc.add(%r, %r) : i32\nemitc.yield(%s)",
      // What the bytes cannot hold: the generic way reports it.
      "%r = emitc.add(%a, %b) : i32x",
      "%r = emitc.add(%a, %b) : i32.x",
      "%r = emitc.add(%a, %b) : f32",
      "%r = emitc.add(%a, %b) :: i32",
      "%r = emitc.add(%a, %b) : i32, i32",
      "%r = emitc.add(%a, %b) : i32,",
      "%r = emitc.add(%a, %b) : i32, f32",
      "%r = emitc.add(%a, %b) : i32 : i32",
      "%r = emitc.add(%a, %b) : i32~",
      "%r = emitc.add(%a, %b) : i32 %",
      "%r = emitc.add(%a, %b) : !emitc.ptr<i32>",
      "%r, %s = emitc.add(%a, %b) : i32",
      "%r = emitc.add(%a, %q) : i32",
      "%a = emitc.add(%a, %b) : i32",
      "%r = emitc.add(%a, %b)",
      "%r = emitc.add(%a, %b) :",
      "%r = emitc.add(%a, %b",
      "%r = emitc.add(",
      "%r = emitc.add",
      "%r = emitc.add()",
      "%r = emitc.add() : i32",
      "%r = emitc.add(%a, %b, %a, %b, %a, %b, %a, %b, %a) : i32",
      "%r = emitc.add(%a,, %b) : i32",
      "%r = emitc.add(%, %b) : i32",
      "%r = emitc.add(%a, %b) {x} : i32",
      // A dictionary met before for the operation is read from its bytes
      // too.
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x}: i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} :i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x}  : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b)  {x} : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b){x} : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x}\n : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} : i32x",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} : i32, i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} {x} : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} ({}) : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x}",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x} : i32 loc(\"x.c\":1:2)",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {x, y} : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add(%a, %b) {y} : i32",
      "%r = emitc.add(%a, %b) {x} : i32\n%s = emitc.add {x} : i32",
      "%r = emitc.add {x} : i32\n%s = emitc.add {x} : i32\n%t = emitc.add {x}\n",
      "%r = emitc.add(%a, %b) {x = \"}\"} : i32\n%s = emitc.add(%a, %b) {x = \"}\"} : i32",
      "%r = emitc.add(%a, %b) [^bb1] : i32",
      "%r = emitc.add(%a, %b) ({}) : i32",
      "%r = emitc.add({}) : i32",
      "%r = emitc.addx(%a, %b) : i32",
      "%r = emitc.add.x(%a, %b) : i32",
      "%r = emitc.ad(%a, %b) : i32",
      "%r = emitc.add\xC3\xA9(%a, %b) : i32",
      "%r = emitc.add$(%a, %b) : i32",
      // Without results the operation ends after its operands or its
      // dictionary, unless successors, a dictionary, regions, types or a
      // location follow.
      "emitc.add(%a, %b)",
      "emitc.add(%a, %b)\n%r = emitc.add(%a, %b) : i32",
      "emitc.add(%a,%b)\nemitc.add(%a, %b)",
      "emitc.add()",
      "emitc.add(%a, %b) {x}",
      "emitc.add(%a, %b) {x} : i32",
      "emitc.add(%a, %b) : i32",
      "emitc.add(%a, %b) : f32",
      "emitc.add(%a, %b) [^bb1]",
      "emitc.add(%a, %b) ({})",
      "emitc.add(%a, %b) loc(\"x.c\":4:2)",
      "emitc.add(%a, %b)\nloc(\"x.c\":4:2)",
      "emitc.add(%a, %b) loc",
      "emitc.add(%a, %b) {x}\nemitc.add(%a, %b) {x}",
      "emitc.add(%a, %b) {x}\nemitc.add(%a, %b) {x} {y}",
      "emitc.add(%a, %b) {x}\nemitc.add(%a, %b) {x} : i32",
      "emitc.add(%a, %b) {x}\nemitc.add(%a, %b) {x} : !emitc.ptr<i32>",
      "emitc.add(%a, %b) {x}\nemitc.add(%a, %b) {x} ({})",
      "emitc.add(%a, %b) {x}\nemitc.add(%a, %b) {x} loc(\"x.c\":4:2)",
      "emitc.add {x}\nemitc.add {x}",
      "emitc.add(%a, %b",
      "emitc.add(%q)",
      "emitc.add",
      // A name defined later is resolved once the whole list has been read,
      // in the order of the list.
      "%r = emitc.add(%q, %a, %q) : i32\n%q = emitc.add(%a, %a) : i32",
      "%r = emitc.add(%q, %a, %p) : i32\n%p = emitc.add(%a, %a) : i32\n%q = emitc.add(%p, %a) : "
      "i32",
      "%r = emitc.add(%q, %a,, %q) : i32\n%q = emitc.add(%a, %a) : i32",
      "%r = emitc.add(%q, %a) : i32x\n%q = emitc.add(%a, %a) : i32",
      "%r = emitc.add(%q, %p) : i32",
      "%r = emitc.add(%q, %q) {x} : i32\n%s = emitc.add(%q, %a) {x} : i32\n%q = emitc.add(%a, %a) "
      ": i32",
      "emitc.add(%q, %a)\n%q = emitc.add(%a, %a) : i32",
      "emitc.add(%q, %a) {x}\nemitc.add(%a, %q) {x}\n%q = emitc.add(%a, %a) : i32",
  };
  // The second line differs; all after it (the module's first three
  // lines) must print alike, locations included.
  PrintOptions options;
  // The generic form with locations shows the most, including the column at which each operation
  // was found to begin.
  options.printGeneric = true;
  options.printLocations = true;
  // This cuts the printed module behind its third line, which removes `module {` and the two
  // definitions. These are the lines in which the seen and unseen prefixes differ. A text with
  // fewer lines gives an empty result.
  auto tail = [&](Operation *module) {
    std::string text = printText(module, options);
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) at = text.find('\n', at + 1);
    return at == std::string::npos ? std::string() : text.substr(at);
  };
  for (const char *line : lines) {
    auto fast = parseText(ctx, seen + line);
    auto first = parseText(ctx, unseen + line);
    // `ezitc.add` has the same length as `emitc.add`, so all columns stay the same and only the
    // name has to be put back before comparing. The prefix keeps its emitc.add, since only the
    // tested line is rewritten.
    auto generic = parseText(ctx, seen + replaceAll(line, "emitc.add", "ezitc.add"));
    for (std::string &d : generic.diagnostics) d = replaceAll(d, "ezitc.add", "emitc.add");
    for (std::string &d : generic.notes) d = replaceAll(d, "ezitc.add", "emitc.add");
    EXPECT_EQ(fast.diagnostics, generic.diagnostics) << line;
    EXPECT_EQ(fast.notes, generic.notes) << line;
    EXPECT_EQ(first.diagnostics, fast.diagnostics) << line;
    EXPECT_EQ(first.notes, fast.notes) << line;
    ASSERT_EQ(bool(fast.module), bool(generic.module)) << line;
    ASSERT_EQ(bool(fast.module), bool(first.module)) << line;
    // Inputs that fail have nothing to print. By now their diagnostics and notes have been
    // compared in all three ways.
    if (!fast.module) continue;
    std::string printed = tail(fast.module.get());
    EXPECT_EQ(printed, replaceAll(tail(generic.module.get()), "ezitc.add", "emitc.add")) << line;
    EXPECT_EQ(printed, tail(first.module.get())) << line;
  }

  // The column of what the generic way reports is that of its token.
  struct Case {
    // The lines above are only compared with each other and could all be wrong alike, so a few
    // positions are fixed here. In `%r = emitc.add(%a, %b) : i32x` the type begins at column 26,
    // behind 25 characters.
    const char *line, *diag;
  } cases[] = {
      {"%r, %s = emitc.add(%a, %b) : i32", "test.vx:3:28: error: expected 2 result types, found 1"},
      {"%r = emitc.add(%a, %q) : i32", "test.vx:3:20: error: use of undefined value %q"},
      {"%r = emitc.add(%a, %b) : i32x", "test.vx:3:26: error: unknown type 'i32x'"},
      {"%r = emitc.add(%a, %b) : i32~", "test.vx:3:29: error: unexpected character '~'"},
  };
  for (const Case &c : cases) {
    auto r = parseText(ctx, seen + c.line);
    ASSERT_EQ(r.diagnostics.size(), 1u) << c.line;
    EXPECT_EQ(r.diagnostics[0], c.diag) << c.line;
  }
}

// Names are scanned many bytes at a time: whatever their length, and
// wherever in such a stride the name ends (at the end of the buffer, at a
// byte outside ASCII, at a '-' that only value names may hold), the token
// ends there and the column after it is exact.
TEST(TextParser, NamesOfEveryLengthEndWhereTheirBytesEnd) {
  Context ctx;
  ctx.loadAllDialects();
  // The name is an 'n' followed by the alphabet taken round and round from its second character. A
  // length of 4 with the first alphabet gives `nZ_9`. Each kind of name character thus comes to
  // stand at many offsets.
  auto name = [](size_t length, StringRef alphabet) {
    std::string s = "n";
    for (size_t i = 1; i < length; ++i) s += alphabet[i % alphabet.size()];
    return s;
  };
  for (size_t length = 1; length <= 40; ++length) {
    std::string word = name(length, "aZ_9$.");
    std::string value = name(length, "a-Z_9$.");
    // `emitc.include {` takes 15 columns, so the word begins at column 16 and the next byte is at
    // 16 + length. `emitc.yield(%` takes 13, so a value name begins at column 14 and ends before
    // 14 + length.
    std::string wordEnd = std::to_string(16 + length);
    std::string valueEnd = std::to_string(14 + length);
    // The name is ended in turn by the end of the buffer, by a byte outside ASCII, by a '-' after
    // an attribute name, and by a blank. Value names contain '-' themselves, so for them it must
    // not end the token.
    struct Case {
      std::string text, diag;
    } cases[] = {
        {"emitc.include {" + word,
         "test.vx:1:" + wordEnd +
             ": error: expected '}' to end attribute dictionary, found end of file"},
        {"emitc.include {" + word + "\x80}",
         "test.vx:1:" + wordEnd + ": error: unexpected character '\\x80'"},
        {"emitc.include {" + word + "-}",
         "test.vx:1:" + wordEnd + ": error: expected '}' to end attribute dictionary, found '-'"},
        {"emitc.yield(%" + value,
         "test.vx:1:" + valueEnd + ": error: expected ')' to end operand list, found end of file"},
        {"emitc.yield(%" + value + "\xC3\xA9)",
         "test.vx:1:" + valueEnd + ": error: unexpected character '\\xC3'"},
        {"emitc.yield(%" + value + " " + word + ")",
         "test.vx:1:" + std::to_string(15 + length) +
             ": error: expected ')' to end operand list, found '" + word.substr(0, 40) +
             (word.size() > 40 ? "...'" : "'")},
    };
    for (const Case &c : cases) {
      auto r = parseText(ctx, c.text);
      EXPECT_FALSE(r.module) << c.text;
      ASSERT_EQ(r.diagnostics.size(), 1u) << c.text;
      EXPECT_EQ(r.diagnostics[0], c.diag) << c.text;
    }
  }
}

TEST(TextParser, FirstLineOffsetsDiagnostics) {
  Context ctx;
  ctx.loadAllDialects();
  auto r = parseText(ctx, "\n\nfoo.bar", 100);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  // The first line of the text is number 100, and two line breaks bring `foo.bar` to 102. The
  // column is not shifted.
  EXPECT_EQ(r.diagnostics[0], "test.vx:102:1: error: unknown operation 'foo.bar'");
}

//===--- hostile inputs ------------------------------------------------------===//

std::string nestingDiagnostic(unsigned line, unsigned column) {
  // The limit of 512 is part of the message, and the tests below compute their columns from the
  // same number. A change of the parser's limit has to be made in all of these places.
  return "test.vx:" + std::to_string(line) + ":" + std::to_string(column) +
         ": error: nesting exceeds 512 levels";
}

TEST(TextParserLimits, MillionNestedBracketsGiveOneDiagnostic) {
  Context ctx;
  ctx.loadAllDialects();
  // `emitc.include {a = ` takes 19 columns, so the first bracket is at column 20 and the 513th at
  // 20 + 512 = 532. Nothing is closed, but the limit must be reported long before the end of the
  // input is reached.
  std::string text = "emitc.include {a = " + std::string(1000000, '[');
  auto r = parseText(ctx, text);
  EXPECT_FALSE(r.module);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  // The attribute value is level 1, so the 513th '[' is the one refused.
  EXPECT_EQ(r.diagnostics[0], nestingDiagnostic(1, 20 + 512));
}

TEST(TextParserLimits, MillionNestedRegionsGiveOneDiagnostic) {
  Context ctx;
  ctx.loadAllDialects();
  std::string text;
  text.reserve(12000000);
  // Each `emitc.do ({` has 11 characters and opens its region with the last one. After 512 of them
  // the next '{' is at column 512 * 11 + 11 = 5643, which is where the error is expected.
  for (int i = 0; i < 1000000; ++i) text += "emitc.do ({";
  auto r = parseText(ctx, text);
  EXPECT_FALSE(r.module);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0], nestingDiagnostic(1, 512 * 11 + 11));
}

TEST(TextParserLimits, DeepTypesAndDenseListsGiveOneDiagnostic) {
  Context ctx;
  ctx.loadAllDialects();
  std::string tensors;
  for (int i = 0; i < 100000; ++i) tensors += "tensor<";
  std::string funcs(100000, '(');
  std::string ptrs;
  for (int i = 0; i < 100000; ++i) ptrs += "!emitc.ptr<";
  std::string dense = "emitc.include {a = dense<" + std::string(100000, '[') + "1";
  // Tensor types, function types, pointer types and dense lists are nested through different
  // syntax, and each must count its levels. Only the text of the message is checked, since the
  // column depends on how the levels are spelled.
  for (const std::string &t : {"%a = emitc.literal {value = \"x\"} : " + tensors,
                               "%a = emitc.literal {value = \"x\"} : " + funcs,
                               "%a = emitc.literal {value = \"x\"} : " + ptrs, dense}) {
    auto r = parseText(ctx, t);
    EXPECT_FALSE(r.module);
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_NE(r.diagnostics[0].find("error: nesting exceeds 512 levels"), std::string::npos)
        << r.diagnostics[0];
  }
}

TEST(TextParserLimits, NestingUpToTheLimitIsFine) {
  Context ctx;
  ctx.loadAllDialects();
  std::string text;
  // With 500 levels the text stays below the limit of 512. Each closing line ends one body and
  // adds the empty second region of its emitc.do.
  for (int i = 0; i < 500; ++i) text += "emitc.do ({";
  for (int i = 0; i < 500; ++i) text += "}, {})\n";
  auto r = parseText(ctx, text);
  ASSERT_TRUE(r.module) << r.diagnostics[0];
  // The printer has to cope with the same depth, and its output must not need more levels than the
  // input did, or the next parse would refuse it.
  std::string printed = printText(r.module.get());
  auto again = parseText(ctx, printed);
  ASSERT_TRUE(again.module);
  EXPECT_EQ(printText(again.module.get()), printed);
}

// A dictionary read at the top level and again deep in regions: there its
// nesting goes past the limit, as it would have the first time.
TEST(TextParserLimits, RepeatedDictionaryDeepInRegionsStillCountsItsNesting) {
  Context ctx;
  ctx.loadAllDialects();
  std::string text = "emitc.include {a = [[[1]]]}\n";
  // The 509 open regions leave three levels. The three brackets of the dictionary take levels 510
  // to 512, and the `1` inside them would be level 513.
  for (int i = 0; i < 509; ++i) text += "emitc.do ({";
  text += "emitc.include {a = [[[1]]]}";
  auto r = parseText(ctx, text);
  EXPECT_FALSE(r.module);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0], nestingDiagnostic(2, 509 * 11 + 23));
}

TEST(TextParserLimits, LargeFilesParseInOnePass) {
  Context ctx;
  ctx.loadAllDialects();
  // 200k operations in one block, every second one used before it is
  // defined in another block (forward references at scale).
  constexpr int kOps = 100000;
  std::string text = "func.func ({\n";
  text.reserve(kOps * 80);
  // Each %u takes the %v of the same number, and these are defined only in the next block. By the
  // time ^def is reached, 100000 names are waiting for a definition, so a search through a list
  // for each of them would take very long.
  for (int i = 0; i < kOps; ++i)
    text +=
        "  %u" + std::to_string(i) + " = emitc.unary_minus(%v" + std::to_string(i) + ") : i32\n";
  text += "  cf.br [^def]\n^def:\n";
  for (int i = 0; i < kOps; ++i)
    text += "  %v" + std::to_string(i) + " = emitc.literal {value = \"1\"} : i32\n";
  text += "  func.return\n})\n";
  auto r = parseText(ctx, text);
  ASSERT_TRUE(r.module) << r.diagnostics[0];
  Region &body = r.module.get().getBody()->front().getRegion(0);
  // The extra operation is the branch to ^def that ends the first block.
  EXPECT_EQ(body.front().getNumOperations(), size_t(kOps) + 1);
  // The first literal must be used by the first negation. This checks that among so many pending
  // names a definition reaches its own use.
  EXPECT_EQ(body.back().front().getResult(0).getUses().begin()->getOwner(), &body.front().front());
  std::string printed = printText(r.module.get());
  EXPECT_GT(printed.size(), size_t(kOps) * 40);
}

TEST(TextParserLimits, LongLinesAndStringsAreFine) {
  Context ctx;
  ctx.loadAllDialects();
  std::string big(2000000, 'x');
  auto r = parseText(ctx, "emitc.verbatim {value = \"" + big + "\"}");
  ASSERT_TRUE(r.module);
  EXPECT_EQ(r.module.get().getBody()->front().getAttrOfType<StringAttr>("value").getValue().size(),
            big.size());
  auto bad = parseText(ctx, "emitc.verbatim {value = \"" + big);
  ASSERT_EQ(bad.diagnostics.size(), 1u);
  // The position is that of the opening quote, column 25, although the string is found to be
  // unterminated two million characters later.
  EXPECT_EQ(bad.diagnostics[0], "test.vx:1:25: error: unterminated string");
}

TEST(TextParserLimits, ArbitraryBytesNeverCrash) {
  Context ctx;
  ctx.loadAllDialects();
  ctx.allowUnregisteredOps(true);
  // Every prefix of a valid file, and the file with each byte replaced.
  std::string text = kRepresentative;
  // The cuts are seven bytes apart and fall inside names, strings, types and regions. A cut can
  // also leave a complete file, so the test does not expect an error.
  for (size_t n = 0; n < text.size(); n += 7) {
    auto r = parseText(ctx, text.substr(0, n));
    EXPECT_LE(r.diagnostics.size(), 1u);
    // A module is returned exactly when nothing was reported. Callers can rely on either one to
    // tell whether the parse succeeded.
    EXPECT_EQ(static_cast<bool>(r.module), r.diagnostics.empty());
  }
  // These are the characters that open or close something, start a name or end a line, with a NUL
  // and a byte outside ASCII. The array is made from single characters and has no terminating NUL,
  // so its size is the number of entries, 12.
  const char replacements[] = {'\0', '{', '}', '(', ')', '%', '^', '"', '[', ':', '\n', '\xff'};
  for (size_t i = 0; i < text.size(); i += 5) {
    std::string mutated = text;
    // Because 5 and 12 have no common divisor, i % 12 runs through all twelve characters,
    // beginning with positions 0, 5, 10 and 3.
    mutated[i] = replacements[i % sizeof(replacements)];
    auto r = parseText(ctx, mutated);
    // One error at most for each top-level operation the parser resumes at.
    EXPECT_LE(r.diagnostics.size(), 20u);
    EXPECT_EQ(static_cast<bool>(r.module), r.diagnostics.empty());
  }
}

}  // namespace
}  // namespace vexil
