// Printing a module one top-level operation at a time writes exactly what
// printing it whole writes, with every option, or declines: the type
// aliases are chosen from every operation once all are printed, in the
// order of the whole module's count.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text_test_util.h"
#include "vexil/verifier.h"

namespace vexil {
namespace {

using testing::parseText;
using testing::printText;

// How the printer is asked for the text: kept in the printer, or written
// into a stream after what the stream held (a chunk before it), the type
// aliases then put in place by edits counted from where it began.
enum class Into { Printer, Stream };

// Prints text one top-level operation at a time as the tool does, freeing
// nothing; nothing when the printer declines.
std::optional<std::string> printByOperation(StringRef text, const PrintOptions &options,
                                            Into into = Into::Printer) {
  Context ctx;
  ctx.loadAllDialects();
  bool diagnosed = false;
  ctx.setDiagnosticHandler([&](const Diagnostic &) { diagnosed = true; });
  TopLevelParser parser(text, "test.vx", &ctx);
  ModuleOp module = parser.getModule();
  TopLevelVerifier verifier(module.getOperation());
  const std::string before = "text of an earlier chunk\n";
  std::string streamed = before;
  orvan::raw_string_ostream os(streamed);
  os.SetBuffered();
  std::unique_ptr<TopLevelPrinter> owned =
      into == Into::Printer ? std::make_unique<TopLevelPrinter>(module.getOperation(), options)
                            : std::make_unique<TopLevelPrinter>(module.getOperation(), options, os);
  TopLevelPrinter &printer = *owned;
  for (;;) {
    TopLevelParser::Step step = parser.parseNext();
    EXPECT_FALSE(diagnosed) << text;
    if (step == TopLevelParser::Step::End) break;
    if (step != TopLevelParser::Step::Operation) return std::nullopt;
    Operation &op = module.getBody()->back();
    EXPECT_TRUE(succeeded(verifier.verifyNext(&op))) << text;
    if (!printer.printNext(&op)) return std::nullopt;
  }
  EXPECT_TRUE(succeeded(verifier.finish())) << text;
  if (into == Into::Printer) return printer.finish();
  std::string header;
  std::vector<TextEdit> edits;
  if (!printer.finish(header, edits)) return std::nullopt;
  os.flush();
  EXPECT_EQ(streamed.substr(0, before.size()), before);
  return applyTextEdits(StringRef(streamed).substr(before.size()), header, edits);
}

PrintOptions optionsOf(bool generic, bool locations) {
  PrintOptions options;
  options.printGeneric = generic;
  options.printLocations = locations;
  return options;
}

TEST(TextTopLevelPrinter, PrintsAsTheWholeModuleWithEveryOption) {
  const char *const cases[] = {
      // A type written twice in one function's body only.
      R"(emitc.func @f(%p: !emitc.ptr<!emitc.opaque<"struct Node">>) {
  %a = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Node">>>
  %b = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Node">>>
  return
}
)",
      // Types met nested in an earlier function and in the signature of a
      // later one: the whole module counts every signature first, so the
      // later function's type gets its alias (and its line) first.
      R"(emitc.func @f() {
  %a = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Second">>>
  %b = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Second">>>
  return
}
emitc.func @g(%p: !emitc.ptr<!emitc.opaque<"struct First">>, %q: !emitc.ptr<!emitc.opaque<"struct First">>) {
  return
}
)",
      // Aliases whose names meet once cut to length get suffixes in count
      // order; a type used once keeps its text.
      R"(emitc.func @f(%p: !emitc.ptr<!emitc.opaque<"a_very_long_type_name_one">>, %q: !emitc.ptr<!emitc.opaque<"a_very_long_type_name_one">>) {
  return
}
emitc.func @g(%p: !emitc.ptr<!emitc.opaque<"a_very_long_type_name_two">>, %q: !emitc.ptr<!emitc.opaque<"a_very_long_type_name_two">>, %r: !emitc.ptr<!emitc.opaque<"used_once_only_here">>) {
  return
}
)",
      // Aliased types inside short heads (a global, a call, a bare
      // constant before them) and in block arguments of several blocks.
      R"(emitc.global @g : !emitc.array<4x5xi32> = dense<0>
emitc.global @h : !emitc.array<4x5xi32> = dense<1>
emitc.func @f(%x: i32, %p: !emitc.ptr<!emitc.opaque<"struct T">>) -> !emitc.ptr<!emitc.opaque<"struct T">> {
  %c = emitc.constant 7 : i32
  %v = emitc.call_opaque "make"(%x, %c) : !emitc.ptr<!emitc.opaque<"struct T">>
  cf.br [^next(%v)]
^next(%w: !emitc.ptr<!emitc.opaque<"struct T">>):
  emitc.return(%w)
}
)",
      // Names restart in every function; numbered and repeated names.
      R"(emitc.func @f(%0: i32) -> i32 {
  %1 = emitc.add(%0, %0) : i32
  emitc.return(%1)
}
emitc.func @g(%x: i32) -> i32 {
  %y = emitc.add(%x, %x) : i32
  emitc.return(%y)
}
emitc.include <"stdio.h">
)",
      // Nested regions named as the printer reaches them: a nested name
      // that the enclosing region defines later gets a suffix there (the
      // enclosing region is named first), sibling regions reuse names,
      // numbers count on through regions that are not functions, and a
      // switch (whose default region is written last) between them. Types
      // nested in regions count in numbering's order.
      R"(emitc.func @f(%c: i1, %lo: index, %hi: index, %st: index, %k: i32) -> i32 {
  %7 = emitc.mul %k, %k : i32
  emitc.for %i in %lo to %hi step %st {
    %x = emitc.add %k, %k : i32
    %3 = emitc.sub %x, %k : i32
    emitc.if %c {
      %z = emitc.mul %x, %k : i32
      %9 = emitc.add %z, %z : i32
      %p = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Inner">>>
      emitc.yield
    } else {
      %z = emitc.sub %x, %k : i32
      %9 = emitc.add %z, %z : i32
      %q = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Outer">>>
      emitc.yield
    }
    emitc.yield
  }
  emitc.switch %k case 1 {
    %x = emitc.add %k, %k : i32
    %2 = emitc.add %x, %x : i32
    emitc.if %c {
      %z = emitc.add %2, %2 : i32
      emitc.yield
    }
    emitc.yield
  } default {
    %x = emitc.add %k, %k : i32
    %2 = emitc.add %x, %x : i32
    %p = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Inner">>>
    emitc.yield
  }
  %x = emitc.add %k, %k : i32
  %e = emitc.expression(%y = %x) : i32 {
    %z = emitc.add %y, %y : i32
    emitc.yield(%z)
  }
  %o = emitc.variable 0 : !emitc.lvalue<!emitc.ptr<!emitc.opaque<"struct Outer">>>
  %z = emitc.add %e, %7 : i32
  emitc.return(%z)
}
emitc.func @g(%x: i32) -> i32 {
  %5 = emitc.add %x, %x : i32
  emitc.return(%5)
}
)",
      // A nested region that uses a value of a block written after it: the
      // whole enclosing region is named before its first block is written.
      R"(emitc.func @f(%c: i1, %k: i32) {
  cf.br [^later]
^first:
  emitc.if %c {
    %u = emitc.add %v, %v : i32
    %v_1 = emitc.add %u, %u : i32
    emitc.yield
  }
  emitc.return
^later:
  %v = emitc.add %k, %k : i32
  cf.br [^first]
}
)",
  };
  for (const char *text : cases) {
    for (bool generic : {false, true})
      for (bool locations : {false, true}) {
        PrintOptions options = optionsOf(generic, locations);
        Context ctx;
        ctx.loadAllDialects();
        auto parsed = parseText(ctx, text);
        ASSERT_TRUE(parsed.module) << text;
        ASSERT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front();
        ASSERT_TRUE(succeeded(verify(parsed.module.get()))) << text;
        std::string whole = printText(parsed.module.get(), options);
        for (Into into : {Into::Printer, Into::Stream}) {
          std::optional<std::string> byOperation = printByOperation(text, options, into);
          ASSERT_TRUE(byOperation) << "declined:\n" << text;
          EXPECT_EQ(*byOperation, whole) << "generic " << generic << " locations " << locations
                                         << " into a stream " << (into == Into::Stream);
        }
      }
  }
}

TEST(TextTopLevelPrinter, DeclinesWhatOnlyTheWholeModulePrintsRight) {
  // A file of no operations prints as an empty module; a file holding a
  // module is that module, which the parser leaves to the whole path.
  const char *const cases[] = {"", "// nothing but a comment\n", "module {\n}\n",
                               "module @m {\n  emitc.include <\"a.h\">\n}\n"};
  for (const char *text : cases)
    for (bool generic : {false, true})
      for (Into into : {Into::Printer, Into::Stream})
        EXPECT_FALSE(printByOperation(text, optionsOf(generic, false), into)) << text;
}

// A caller that stops midway (a later operation fails to parse or verify)
// drops the printer with text still buffered.
TEST(TextTopLevelPrinter, PrinterDroppedMidwayLeavesNothingBehind) {
  const char *text = R"(emitc.func @f() {
  return
}
emitc.func @f() {
  return
}
)";
  Context ctx;
  ctx.loadAllDialects();
  ctx.setDiagnosticHandler([](const Diagnostic &) {});
  TopLevelParser parser(text, "test.vx", &ctx);
  ModuleOp module = parser.getModule();
  TopLevelVerifier verifier(module.getOperation());
  auto printer = std::make_unique<TopLevelPrinter>(module.getOperation(), PrintOptions());
  ASSERT_EQ(parser.parseNext(), TopLevelParser::Step::Operation);
  ASSERT_TRUE(succeeded(verifier.verifyNext(&module.getBody()->back())));
  EXPECT_TRUE(printer->printNext(&module.getBody()->back()));
  ASSERT_EQ(parser.parseNext(), TopLevelParser::Step::Operation);
  EXPECT_TRUE(failed(verifier.verifyNext(&module.getBody()->back())));
  printer.reset();
}

}  // namespace
}  // namespace vexil
