// Fuzzes the translation of IR that was never verified: the input drives
// the builder to make operations of every registered kind with operand,
// result, attribute, region and successor counts that may break their
// rules (null operands and successors included), then translates the
// module without verifying it first, with variables declared where they
// are made and at the top of each function. The translation must fail
// only with a diagnostic, succeed only without one, and never read out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orvan/raw_ostream.h"
#include "vexil/ir/ir.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"

using namespace vexil;

namespace {

// The fuzz input, read a byte at a time; zeros once it runs out.
struct Input {
  // Borrowed from the caller of the fuzz target, so the bytes must outlive this reader.
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
  uint8_t next() { return pos < size ? data[pos++] : 0; }
  bool done() const { return pos >= size; }
  // Spends one byte and reduces it modulo n, so byte 200 with n = 16 gives 8. An n of 0 spends
  // nothing and gives 0, which avoids a division by zero.
  size_t pick(size_t n) { return n ? next() % n : 0; }
};

// Turns input bytes into IR: fill() and build() call each other to nest operations, and type() and
// value() draw from pools. The order of the draws is the format of a kept input, so changing it
// gives the same bytes another meaning.
struct Builder {
  Input &in;
  Context &ctx;
  // Initialized from ctx, which must therefore stay declared above it.
  OpBuilder b{&ctx};
  std::vector<Type> types;
  std::vector<NamedAttribute> attributes;
  // Results and block arguments from every region built so far, so an operand may name a value
  // that its own block cannot see.
  std::vector<Value> values;
  // Limits the whole module through the check in fill(), and numbers the lines of the locations.
  size_t operations = 0;

  Builder(Input &input, Context &context) : in(input), ctx(context) {
    const char *typeTexts[] = {"i1",
                               "i32",
                               "index",
                               "f32",
                               "!emitc.lvalue<i32>",
                               "!emitc.ptr<i32>",
                               "!emitc.array<2xi32>",
                               "!emitc.opaque<\"T\">",
                               "tensor<2xi32>",
                               "() -> ()",
                               "(i32) -> i32"};
    for (const char *text : typeTexts) types.push_back(parseType(text, &ctx));
    // Several names come with values of different kinds, such as callee as a symbol and as a
    // string, so that wrongly typed attributes reach the translation too.
    const char *attributeTexts[][2] = {
        {"value", "1 : i32"},
        {"value", "1.5 : f32"},
        {"value", "0 : index"},
        {"value", "\"text\""},
        {"value", "#emitc.opaque<\"x\">"},
        {"value", "dense<[1, 2]> : tensor<2xi32>"},
        {"sym_name", "\"f\""},
        {"sym_name", "\"g\""},
        {"sym_name", "@f"},
        {"function_type", "() -> ()"},
        {"function_type", "(i32) -> i32"},
        {"function_type", "\"() -> ()\""},
        {"type", "i32"},
        {"type", "!emitc.array<2xi32>"},
        {"initial_value", "dense<[1, 2]> : tensor<2xi32>"},
        {"initial_value", "1 : i32"},
        {"callee", "@f"},
        {"callee", "\"f\""},
        {"name", "@g"},
        {"member", "\"m\""},
        {"field_name", "@m"},
        {"include", "\"stdio.h\""},
        {"is_standard_include", "unit"},
        {"id", "\"main\""},
        {"args", "[0 : index, \"x\"]"},
        {"template_args", "[i32]"},
        {"predicate", "0 : i64"},
        {"predicate", "9 : i64"},
        {"cases", "[1, 2]"},
        {"specifiers", "[\"static\"]"},
        {"const_specifier", "unit"},
        {"do_not_inline", "unit"},
        {"format_string", "\"{}\""},
        {"arg_attrs", "[{}]"},
        {"applicableOperator", "\"&\""},
    };
    for (auto &entry : attributeTexts) {
      Attribute attr = parseAttribute(entry[1], &ctx);
      // A text that gives no attribute is left out, so every entry of the pool has a value.
      if (attr) attributes.push_back({ctx.intern(entry[0]), attr});
    }
  }

  // A first byte divisible by 16 gives a null type. Once the input has run out every draw is 0, so
  // the result is null from then on.
  Type type() { return in.pick(16) == 0 ? Type() : types[in.pick(types.size())]; }
  Value value() {
    if (values.empty() || in.pick(16) == 0) return Value();
    return values[in.pick(values.size())];
  }

  // Fills block with operations; depth bounds the nesting of regions.
  void fill(Block *block, unsigned depth, std::vector<Block *> &siblings) {
    // build() fills nested blocks in the middle of the loop below; without the guard the rest of
    // this block's operations would land in the nested one.
    OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(block);
    // At most five operations a block, and none once the input is spent or 200 exist at any depth,
    // so that every input ends.
    for (size_t n = in.pick(6); n > 0 && !in.done() && operations < 200; --n)
      build(depth, siblings);
  }

  void build(unsigned depth, std::vector<Block *> &siblings) {
    ArrayRef<OpInfo> infos = getAllOpInfos();
    const OpInfo &info = infos[in.pick(infos.size())];
    ++operations;
    OperationState state(ctx.getLocation("fuzz.vx", static_cast<uint32_t>(operations), 1),
                         info.name);
    // Counts near the operation's own, and now and then past them.
    auto around = [&](int min, int max) {
      // With min 1 and max 3 the count starts at 1 to 3, and the final draw may move it to 0 or 4.
      // A negative min counts as 0, and a negative max adds up to two to the minimum.
      int count = min < 0 ? 0 : min;
      if (max > count) count += static_cast<int>(in.pick(static_cast<size_t>(max - count) + 1));
      if (max < 0) count += static_cast<int>(in.pick(3));
      switch (in.pick(8)) {
        case 0:
          return count + 1;
        case 1:
          return count > 0 ? count - 1 : 0;
        default:
          return count;
      }
    };
    for (int i = around(info.minOperands, info.maxOperands); i > 0; --i)
      state.operands.push_back(value());
    for (int i = around(info.minResults, info.maxResults); i > 0; --i)
      state.types.push_back(type());
    // Up to three attributes, drawn without regard to the operation; the same name may come up
    // twice.
    for (size_t i = in.pick(4); i > 0; --i) {
      const NamedAttribute &a = attributes[in.pick(attributes.size())];
      state.addAttribute(a.name, a.value);
    }
    // One draw in eight asks for a successor too many. At module level siblings is empty, so each
    // successor there is null.
    for (int i = info.numSuccessors + (in.pick(8) == 0 ? 1 : 0); i > 0; --i)
      state.addSuccessor(
          siblings.empty() || in.pick(8) == 0 ? nullptr : siblings[in.pick(siblings.size())], {});
    // Ends the recursion between build() and fill(): operations at depth 4 get no regions, even
    // where their kind requires some.
    if (depth < 4)
      for (int i = around(info.minRegions, info.maxRegions); i > 0; --i) state.addRegion();
    Operation *op = b.create(state);
    for (unsigned r = 0; r < op->getNumRegions(); ++r) {
      Region *region = &op->getRegion(r);
      // All blocks of a region are made before the first is filled, so that successors can point
      // forward as well as back.
      std::vector<Block *> blocks;
      for (size_t i = in.pick(3); i > 0; --i) {
        OpBuilder::InsertionGuard guard(b);
        std::vector<Type> args;
        for (size_t j = in.pick(3); j > 0; --j) args.push_back(types[in.pick(types.size())]);
        Block *block = b.createBlock(region, args);
        // Added before the bodies are filled, so that operations inside can use the arguments.
        for (BlockArgument arg : block->getArguments()) values.push_back(arg);
        blocks.push_back(block);
      }
      for (Block *block : blocks) fill(block, depth + 1, blocks);
    }
    // Added only after the regions are filled, so an operation's own body never uses its results.
    for (unsigned i = 0; i < op->getNumResults(); ++i) values.push_back(op->getResult(i));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  // Declared before the builder and the module, so the context is destroyed after both.
  fuzz::FuzzSession session(/*allowUnregistered=*/in.pick(2) == 0);
  Builder builder(in, session.context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(session.context.getLocation("fuzz.vx", 1, 1));
  std::vector<Block *> none;
  builder.fill(module->getBody(), 0, none);
  for (bool atTop : {false, true}) {
    // Taken anew for each mode, so that diagnostics from building the IR or from the earlier mode
    // do not count.
    uint64_t before = session.diagnostics;
    std::string text;
    orvan::raw_string_ostream os(text);
    bool translated = succeeded(emitc::translateToCpp(module.get(), os, atTop));
    // Success must match an unchanged count: if translated is true while the count went from 3 to
    // 4, true != false reports the input.
    if (translated != (session.diagnostics == before))
      fuzz::fail(translated ? "the translation succeeded with an error"
                            : "the translation failed without a diagnostic",
                 text);
  }
  return 0;
}
