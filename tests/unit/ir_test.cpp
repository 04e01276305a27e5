// The IR core: uniquing, use lists, blocks, walks, symbols and diagnostics.
#include "vexil/ir/ir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"

namespace vexil {
namespace {

using IRTest = test_support::ModuleTest;

TEST_F(IRTest, TypesAreUniqued) {
  EXPECT_EQ(IntegerType::get(&ctx, 32), b.getI32Type());
  EXPECT_NE(IntegerType::get(&ctx, 32, IntegerType::Unsigned), b.getI32Type());
  Type arr = emitc::ArrayType::get({2, 3}, b.getF32Type());
  EXPECT_EQ(arr, emitc::ArrayType::get({2, 3}, b.getF32Type()));
  EXPECT_NE(arr, emitc::ArrayType::get({3, 2}, b.getF32Type()));
  EXPECT_EQ(FunctionType::get(&ctx, {b.getI32Type()}, {}),
            FunctionType::get(&ctx, {b.getI32Type()}, {}));
  EXPECT_NE(FunctionType::get(&ctx, {b.getI32Type()}, {}),
            FunctionType::get(&ctx, {}, {b.getI32Type()}));
  EXPECT_TRUE(isa<Float16Type>(Type(FloatType::get(&ctx, orvan::FloatSemantics::Half))));
  EXPECT_FALSE(isa<BFloat16Type>(Type(FloatType::get(&ctx, orvan::FloatSemantics::Half))));
  auto fn = FunctionType::get(&ctx, {b.getI32Type(), b.getF32Type()}, {b.getI64Type()});
  ASSERT_EQ(fn.getInputs().size(), 2u);
  EXPECT_EQ(fn.getResults()[0], b.getI64Type());
}

// List types are found through a small cache in front of the keyed table:
// the same members split differently between inputs and results, or held
// by a tuple, are distinct types, and every one comes back the same after
// many others have passed through the cache.
TEST_F(IRTest, ListTypesAreUniquedThroughTheirCache) {
  Type i32 = b.getI32Type(), i64 = b.getI64Type();
  const struct {
    std::vector<Type> inputs, results;
    bool tuple;
  } lists[] = {
      {{}, {}, false},         {{}, {}, true},          {{i32, i32}, {}, false},
      {{i32}, {i32}, false},   {{}, {i32, i32}, false}, {{i32, i32}, {}, true},
      {{i32, i64}, {}, false}, {{i64, i32}, {}, false}, {{i32}, {i64}, false},
  };
  auto get = [&](const auto &l) -> Type {
    if (l.tuple) return TupleType::get(&ctx, l.inputs);
    return FunctionType::get(&ctx, l.inputs, l.results);
  };
  std::vector<Type> first;
  for (const auto &l : lists) first.push_back(get(l));
  for (size_t i = 0; i < first.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " and " << j;
  // Enough other signatures to take every slot of the cache many times.
  std::vector<Type> many;
  for (unsigned width = 1; width < 1000; ++width)
    many.push_back(FunctionType::get(&ctx, {IntegerType::get(&ctx, width)}, {i32}));
  for (size_t i = 0; i < std::size(lists); ++i) EXPECT_EQ(get(lists[i]), first[i]) << i;
  for (unsigned width = 1; width < 1000; ++width) {
    auto again = FunctionType::get(&ctx, {IntegerType::get(&ctx, width)}, {i32});
    ASSERT_EQ(again, many[width - 1]) << width;
    EXPECT_EQ(again.getInputs()[0], Type(IntegerType::get(&ctx, width)));
  }
}

// Strings are uniqued by their text through every growth of the table:
// texts of every length the comparison treats apart (empty, under 4, under
// 8, up to 16 and longer), texts that differ in their last byte only.
TEST_F(IRTest, StringsAreUniquedByTheirText) {
  std::vector<std::string> texts{""};
  for (int i = 0; i < 3000; ++i) {
    std::string n = std::to_string(i);
    for (std::string text :
         {n, "s" + n, "name_" + n, "a_longer_name_" + n, std::string(20, 'x') + n + "y"}) {
      texts.push_back(text);
      texts.push_back(text + "z");
    }
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::vector<StringAttr> made;
  for (const std::string &text : texts) made.push_back(StringAttr::get(&ctx, text));
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(made[i].getValue(), texts[i]);
    // A copy of the text elsewhere finds the same attribute.
    std::string copy = texts[i];
    ASSERT_EQ(StringAttr::get(&ctx, copy), made[i]) << texts[i];
    if (i) {
      ASSERT_NE(made[i], made[i - 1]);
    }
  }
  // Looking a symbol up by a text no attribute holds makes no attribute.
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module->getOperation(), "never_made"), nullptr);
  auto g = b.create<emitc::GlobalOp>(loc(), "never_made", b.getI32Type());
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module->getOperation(), "never_made"), g.getOperation());
}

TEST_F(IRTest, UseListsFollowOperandChanges) {
  auto c1 = b.create<emitc::ConstantOp>(loc(), b.getI32Type(), b.getI32IntegerAttr(1));
  auto c2 = b.create<emitc::ConstantOp>(loc(), b.getI32Type(), b.getI32IntegerAttr(2));
  Value v1 = c1.getResult(), v2 = c2.getResult();
  auto add = b.create<emitc::AddOp>(loc(), b.getI32Type(), v1, v1);
  EXPECT_FALSE(v1.hasOneUse());
  EXPECT_TRUE(v2.use_empty());
  add->setOperand(1, v2);
  EXPECT_TRUE(v1.hasOneUse());
  EXPECT_TRUE(v2.hasOneUse());
  EXPECT_EQ(v2.getUses().begin()->getOwner(), add.getOperation());
  EXPECT_EQ(v2.getUses().begin()->getOperandNumber(), 1u);
  v1.replaceAllUsesWith(v2);
  EXPECT_TRUE(v1.use_empty());
  int uses = 0;
  for (OpOperand &u : v2.getUses()) {
    (void)u;
    ++uses;
  }
  EXPECT_EQ(uses, 2);
  add->erase();
  EXPECT_TRUE(v2.use_empty());
  EXPECT_EQ(v1.getDefiningOp(), c1.getOperation());
}

TEST_F(IRTest, AttributesAreSortedAndReplaced) {
  OperationState st(loc(), "emitc.global");
  st.addAttribute("type", b.getTypeAttr(b.getI32Type()));
  st.addAttribute("sym_name", b.getStringAttr("g"));
  st.addAttribute("const_specifier", b.getUnitAttr());
  st.addAttribute("sym_name", b.getStringAttr("h"));
  Operation *op = b.create(st);
  std::vector<std::string> names;
  for (const NamedAttribute &a : op->getAttrs()) names.emplace_back(a.getName());
  EXPECT_EQ(names, (std::vector<std::string>{"const_specifier", "sym_name", "type"}));
  EXPECT_EQ(cast<emitc::GlobalOp>(op).getSymName(), "h");
  op->setAttr("initial_value", b.getI32IntegerAttr(3));
  op->removeAttr("const_specifier");
  EXPECT_EQ(op->getAttrs().front().getName(), "initial_value");
  EXPECT_FALSE(cast<emitc::GlobalOp>(op).getConstSpecifier());
}

// A value keeps its name up to the first NUL, and no name made only of
// digits: every length up to past the widest load, a NUL at every place.
TEST_F(IRTest, ValueNamesStopAtNulAndDropDigitsOnly) {
  auto c = b.create<emitc::ConstantOp>(loc(), b.getI32Type(), b.getI32IntegerAttr(1));
  Value x = c.getResult();
  for (size_t n = 1; n <= 20; ++n) {
    std::string name;
    for (size_t i = 0; i < n; ++i) name += static_cast<char>('a' + i % 26);
    x.setName(name);
    EXPECT_EQ(x.getName(), name);
    for (size_t i = 0; i < n; ++i) {
      std::string cut = name;
      cut[i] = '\0';
      x.setName(cut);
      EXPECT_EQ(x.getName(), name.substr(0, i)) << n << " " << i;
      EXPECT_EQ(x.hasName(), i != 0) << n << " " << i;
    }
    std::string digits(n, '7');
    x.setName(digits);
    EXPECT_FALSE(x.hasName()) << n;
    x.setName(digits + "x");
    EXPECT_EQ(x.getName(), digits + "x");
  }
  x.setName("");
  EXPECT_FALSE(x.hasName());
  x.setName(std::string(5000, 'q'));
  EXPECT_EQ(x.getName(), std::string(5000, 'q'));
}

// Results, operands, successors, regions, attributes, operand groups and an
// unregistered name share the operation's one allocation: each must stay
// right when another grows past its original room.
TEST_F(IRTest, TrailingPartsSurviveChangesToEachOther) {
  ctx.allowUnregisteredOps(true);
  auto c = b.create<emitc::ConstantOp>(loc(), b.getI32Type(), b.getI32IntegerAttr(1));
  Value x = c.getResult();
  Block *dest = new Block();
  dest->addArgument(b.getI32Type(), loc());
  Type i32 = b.getI32Type();
  Type types[] = {i32, i32};
  Value operands[] = {x, x};
  NamedAttribute attrs[] = {{"b", b.getUnitAttr()}, {"a", b.getI32IntegerAttr(2)}};
  Block *successors[] = {dest};
  uint32_t segments[] = {1, 1};
  Operation *op = Operation::create(loc(), &getOpInfo(OpKind::Unregistered), "test.everything",
                                    types, operands, attrs, successors, 2, segments);
  EXPECT_EQ(op->getName(), "test.everything");
  EXPECT_EQ(op->getResult(1).getOwner(), op);
  EXPECT_EQ(op->getResult(1).getResultNumber(), 1u);
  EXPECT_EQ(op->getSuccessor(0), dest);
  EXPECT_EQ(op->getRegion(1).getParentOp(), op);
  EXPECT_EQ(op->getSuccessorOperands(0).size(), 1u);

  // Attributes outgrow their room, one at a time, and stay sorted.
  for (int i = 0; i < 20; ++i) op->setAttr("k" + std::to_string(19 - i), b.getI32IntegerAttr(i));
  op->removeAttr("a");
  op->setAttr("b", b.getI32IntegerAttr(7));
  ASSERT_EQ(op->getAttrs().size(), 21u);
  EXPECT_EQ(op->getAttrs().front().getName(), "b");
  EXPECT_EQ(cast<IntegerAttr>(op->getAttr("k0")).getInt(), 19);
  EXPECT_EQ(cast<IntegerAttr>(op->getAttr("b")).getInt(), 7);
  EXPECT_FALSE(op->getAttr("a"));

  // Operands move to the heap; successors, regions and the name stay put.
  Value more[] = {x, x, x};
  op->setOperands(more, {2, 1});
  EXPECT_EQ(op->getNumOperands(), 3u);
  EXPECT_EQ(op->getSuccessor(0), dest);
  EXPECT_EQ(op->getSuccessorOperands(0).size(), 1u);
  EXPECT_EQ(op->getRegion(0).getParentOp(), op);
  EXPECT_EQ(op->getName(), "test.everything");
  op->destroy();
  delete dest;
}

// A name given more than once keeps its last value wherever the repeats
// stand; the names come from buffers of their own, as a caller's would, so
// that equal names are not one string to begin with.
TEST_F(IRTest, RepeatedAttributeNamesKeepTheirLastValue) {
  struct Case {
    std::vector<std::pair<std::string, int>> given;
    std::vector<std::pair<std::string, int>> kept;
  };
  std::vector<Case> cases = {
      {{{"a", 1}, {"a", 2}}, {{"a", 2}}},
      {{{"a", 1}, {"b", 2}, {"a", 3}}, {{"a", 3}, {"b", 2}}},
      {{{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"b", 5}}, {{"a", 4}, {"b", 5}}},
      {{{"x", 1}, {"xy", 2}, {"x", 3}}, {{"x", 3}, {"xy", 2}}},
      {{{"c", 1}, {"b", 2}, {"a", 3}}, {{"a", 3}, {"b", 2}, {"c", 1}}},
      {{{"b", 1}, {"a", 2}, {"a", 3}, {"c", 4}, {"a", 5}}, {{"a", 5}, {"b", 1}, {"c", 4}}},
  };
  // Dictionaries in reverse order with every name given twice, at the
  // sizes around the switch from sorting by insertion to std::stable_sort:
  // the last value of each name must win whichever sort puts them in place.
  for (int n : {8, 15, 16, 17, 40}) {
    Case c;
    for (int i = n; i-- > 0;) c.given.push_back({"k" + std::to_string(100 + i / 2), i});
    // Name k(100 + j) is given as 2j + 1 first, then as 2j.
    for (int j = 0; j < (n + 1) / 2; ++j) c.kept.push_back({"k" + std::to_string(100 + j), 2 * j});
    cases.push_back(c);
  }
  for (const auto &c : cases) {
    std::vector<std::string> names;
    for (const auto &[name, value] : c.given) names.push_back(name);
    std::vector<NamedAttribute> attrs;
    for (size_t i = 0; i < names.size(); ++i)
      attrs.push_back({names[i], b.getI32IntegerAttr(c.given[i].second)});
    Operation *op =
        Operation::create(loc(), &getOpInfo(OpKind::emitc_VerbatimOp), "", {}, {}, attrs, {}, 0);
    std::vector<std::pair<std::string, int>> kept;
    for (const NamedAttribute &a : op->getAttrs())
      kept.emplace_back(std::string(a.getName()),
                        static_cast<int>(cast<IntegerAttr>(a.getValue()).getInt()));
    EXPECT_EQ(kept, c.kept) << c.given.size() << " given";
    for (const auto &[name, value] : c.kept)
      EXPECT_EQ(cast<IntegerAttr>(op->getAttr(name)).getInt(), value) << name;
    // A name of the same length that is not there, and the empty name.
    EXPECT_FALSE(op->getAttr("z"));
    EXPECT_FALSE(op->getAttr(""));
    op->destroy();
  }
}

// Erasing takes every operand and successor of the operation and of what
// it holds out of the use lists, whatever parts of it went to the heap;
// ASan catches a use list left pointing into freed storage.
TEST_F(IRTest, ErasedOperationsLeaveNoUsesBehind) {
  ctx.allowUnregisteredOps(true);
  auto fn = b.create<emitc::FuncOp>(loc(), "f", b.getFunctionType({}, {}));
  Block *entry = fn.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  Type i32 = b.getI32Type();
  Value x = b.create<emitc::ConstantOp>(loc(), i32, b.getI32IntegerAttr(1)).getResult();
  Value y = b.create<emitc::ConstantOp>(loc(), i32, b.getI32IntegerAttr(2)).getResult();
  Value cond = b.create<emitc::LiteralOp>(loc(), b.getI1Type(), "true")->getResult(0);
  Block *dest = new Block();
  fn.getBody().push_back(dest);
  dest->addArgument(i32, loc());

  const struct {
    const char *what;
    std::function<Operation *()> make;
  } cases[] = {
      {"plain", [&] { return b.create<emitc::AddOp>(loc(), i32, x, y).getOperation(); }},
      {"operands on the heap",
       [&] {
         Operation *op = b.create<emitc::AddOp>(loc(), i32, x, y);
         Value more[] = {y, x, y};
         op->setOperands(more);
         return op;
       }},
      {"attributes on the heap",
       [&] {
         Operation *op = b.create<emitc::AddOp>(loc(), i32, x, x);
         for (int i = 0; i < 4; ++i) op->setAttr("k" + std::to_string(i), b.getUnitAttr());
         return op;
       }},
      {"operand groups on the heap",
       [&] {
         OperationState st(loc(), "test.grouped");
         st.addOperands({x, y});
         Operation *op = b.create(st);
         Value more[] = {x, y, x};
         op->setOperands(more, {1, 2});
         return op;
       }},
      {"successor", [&] { return b.create<cf::BranchOp>(loc(), dest, ArrayRef<Value>(&x, 1)); }},
      {"nested uses",
       [&] {
         auto ifOp = b.create<emitc::IfOp>(loc(), cond, true);
         OpBuilder inner(&ctx);
         inner.setInsertionPointToStart(&ifOp.getThenRegion().front());
         auto sum = inner.create<emitc::AddOp>(loc(), i32, x, y);
         inner.create<emitc::AddOp>(loc(), i32, sum.getResult(), x);
         inner.setInsertionPointToStart(&ifOp.getElseRegion().front());
         inner.create<emitc::AddOp>(loc(), i32, y, y);
         return ifOp.getOperation();
       }},
      {"cached symbol table",
       [&] {
         OperationState st(loc(), "builtin.module");
         st.addRegion();
         Operation *table = b.create(st);
         Block *body = new Block();
         table->getRegion(0).push_back(body);
         OpBuilder inner(&ctx);
         inner.setInsertionPointToEnd(body);
         inner.create<emitc::GlobalOp>(loc(), "g", i32);
         EXPECT_TRUE(SymbolTable::lookupSymbolIn(table, "g"));
         EXPECT_TRUE(table->getSymbolMapCache());
         return table;
       }},
  };
  for (const auto &c : cases) {
    b.setInsertionPointToEnd(entry);
    Operation *op = c.make();
    EXPECT_FALSE(x.use_empty() && y.use_empty() && cond.use_empty() && dest->hasNoPredecessors() &&
                 !op->getSymbolMapCache())
        << c.what;
    op->erase();
    EXPECT_TRUE(x.use_empty()) << c.what;
    EXPECT_TRUE(y.use_empty()) << c.what;
    EXPECT_TRUE(cond.use_empty()) << c.what;
    EXPECT_TRUE(dest->hasNoPredecessors()) << c.what;
    // The storage goes back for reuse: a new operation linked to the same
    // values finds their lists whole.
    auto again = b.create<emitc::AddOp>(loc(), i32, x, y);
    EXPECT_TRUE(x.hasOneUse() && y.hasOneUse()) << c.what;
    again->erase();
  }
}

// Symbol references are uniqued like strings: the same names give the same
// attribute, any difference in a name or in the nesting another.
TEST_F(IRTest, SymbolReferencesAreUniquedByTheirNames) {
  const struct {
    StringRef root;
    std::vector<StringRef> nested;
  } refs[] = {{"f", {}},     {"g", {}},  {"f", {"g"}},           {"g", {"f"}}, {"f", {"g", "h"}},
              {"f", {"gh"}}, {"fg", {}}, {"f", {"g", "h", "i"}}, {"", {}}};
  for (const auto &a : refs) {
    SymbolRefAttr first = SymbolRefAttr::get(&ctx, a.root, a.nested);
    EXPECT_EQ(first.getRootReference().getValue(), a.root);
    ASSERT_EQ(first.getNestedReferences().size(), a.nested.size());
    for (size_t i = 0; i < a.nested.size(); ++i)
      EXPECT_EQ(first.getNestedReferences()[i].getValue(), a.nested[i]);
    EXPECT_EQ(first.getLeafReference().getValue(), a.nested.empty() ? a.root : a.nested.back());
    for (const auto &b2 : refs) {
      bool same = a.root == b2.root && a.nested == b2.nested;
      EXPECT_EQ(SymbolRefAttr::get(&ctx, b2.root, b2.nested) == first, same)
          << a.root.data() << " " << a.nested.size() << " / " << b2.root.data() << " "
          << b2.nested.size();
    }
  }
  EXPECT_EQ(b.getSymbolRefAttr("f"), SymbolRefAttr::get(&ctx, "f"));
}

// Block arguments keep their number, owner, type, location and uses at any
// count, whether their storage comes from the context (a type or location
// of one) or from the heap (neither), and go with their block.
TEST_F(IRTest, BlockArgumentsKeepTheirPartsAtAnyCount) {
  Type types[] = {b.getI32Type(), b.getI1Type(), b.getF64Type()};
  for (unsigned count : {0u, 1u, 2u, 3u, 17u}) {
    for (bool withContext : {true, false}) {
      auto *block = new Block();
      for (unsigned i = 0; i < count; ++i) {
        Type t = withContext && i % 2 == 0 ? types[i % 3] : Type();
        Location l = withContext && i % 2 == 1 ? loc(i + 1) : Location();
        BlockArgument arg = block->addArgument(t, l);
        EXPECT_EQ(arg.getArgNumber(), i);
      }
      ASSERT_EQ(block->getNumArguments(), count);
      ASSERT_EQ(block->getArguments().size(), count);
      for (unsigned i = 0; i < count; ++i) {
        BlockArgument arg = block->getArgument(i);
        EXPECT_EQ(arg, block->getArguments()[i]);
        EXPECT_EQ(arg.getOwner(), block);
        EXPECT_EQ(arg.getArgNumber(), i);
        EXPECT_EQ(arg.getType(), withContext && i % 2 == 0 ? types[i % 3] : Type());
        EXPECT_EQ(arg.getLoc(), withContext && i % 2 == 1 ? loc(i + 1) : Location());
        EXPECT_EQ(block->getArgumentTypes()[i], arg.getType());
      }
      if (withContext && count != 0) {
        OpBuilder in(&ctx);
        in.setInsertionPointToEnd(block);
        Value first = block->getArgument(0);
        auto sum = in.create<emitc::AddOp>(loc(), b.getI32Type(), first, first);
        EXPECT_FALSE(first.use_empty());
        first.setName("arg0");
        EXPECT_EQ(first.getName(), "arg0");
        EXPECT_EQ(sum->getOperand(1), first);
      }
      delete block;
    }
  }
}

// A value keeps its name up to the first NUL, none when that part is empty
// or only digits, at every length: the short names are copied in a few
// overlapping words, so a NUL or a digit at any position of any size must
// be seen. Many names in a row cross from one chunk of name storage to the
// next, and each keeps its own text.
TEST_F(IRTest, ValueNamesAreKeptUpToTheirFirstNulAtEveryLength) {
  Type i32 = b.getI32Type();
  Value v = b.create<emitc::LiteralOp>(loc(), i32, "0")->getResult(0);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz_.$-0123456789";
  for (size_t size = 1; size <= 24; ++size) {
    std::string plain = letters.substr(0, size);
    v.setName(plain);
    EXPECT_EQ(v.getName(), plain) << size;
    std::string digits(size, '7');
    v.setName(digits);
    EXPECT_FALSE(v.hasName()) << size;
    std::string leadingDigit = "9" + plain.substr(1);
    v.setName(leadingDigit);
    EXPECT_EQ(v.getName(), size == 1 ? "" : leadingDigit) << size;
    for (size_t nul = 0; nul < size; ++nul) {
      std::string given = plain;
      given[nul] = '\0';
      v.setName(given);
      EXPECT_EQ(v.getName(), plain.substr(0, nul)) << size << " " << nul;
      EXPECT_EQ(v.hasName(), nul != 0) << size << " " << nul;
    }
  }
  v.setName("");
  EXPECT_FALSE(v.hasName());
  std::vector<Value> values;
  for (int i = 0; i < 20000; ++i) {
    Value w = b.create<emitc::LiteralOp>(loc(), i32, "0")->getResult(0);
    w.setName("name_" + std::to_string(i));
    values.push_back(w);
  }
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(values[i].getName(), "name_" + std::to_string(i));
}

// Clearing a block frees its operations at once. A use that comes before
// its definition, or one outside the block, is dropped (its operand
// becomes null) rather than left pointing at freed storage, and the values
// and blocks from outside keep whole use lists.
TEST_F(IRTest, ClearingABlockLeavesNoUseOrEdgeBehind) {
  ctx.allowUnregisteredOps(true);
  Type i32 = b.getI32Type();
  auto fn = b.create<emitc::FuncOp>(loc(), "f", b.getFunctionType({i32}, {}));
  Block *entry = fn.addEntryBlock();
  Value arg = entry->getArgument(0);
  Block *dest = b.createBlock(&fn.getBody(), {i32}, {loc()});
  b.setInsertionPointToEnd(entry);
  Value outer = b.create<emitc::ConstantOp>(loc(), i32, b.getI32IntegerAttr(1)).getResult();
  Value cond = b.create<emitc::LiteralOp>(loc(), b.getI1Type(), "true")->getResult(0);

  const struct {
    const char *what;
    // Fills the block; may return an operation outside it that uses a
    // value of the block, whose operand must become null.
    std::function<Operation *(OpBuilder &)> fill;
  } cases[] = {
      {"a chain in order",
       [&](OpBuilder &in) -> Operation * {
         Value s = in.create<emitc::AddOp>(loc(), i32, outer, arg).getResult();
         for (int i = 0; i < 5; ++i) s = in.create<emitc::AddOp>(loc(), i32, s, outer).getResult();
         return nullptr;
       }},
      {"a use before its definition",
       [&](OpBuilder &in) -> Operation * {
         auto first = in.create<emitc::AddOp>(loc(), i32, outer, outer);
         auto second = in.create<emitc::AddOp>(loc(), i32, arg, outer);
         first->setOperand(0, second.getResult());
         return nullptr;
       }},
      {"operands on the heap and many attributes",
       [&](OpBuilder &in) -> Operation * {
         Operation *op = in.create<emitc::AddOp>(loc(), i32, outer, outer);
         Value more[] = {arg, outer, cond};
         op->setOperands(more);
         for (int i = 0; i < 12; ++i) op->setAttr("k" + std::to_string(i), b.getUnitAttr());
         in.create<emitc::AddOp>(loc(), i32, op->getResult(0), arg);
         return nullptr;
       }},
      {"nested regions using values of the block",
       [&](OpBuilder &in) -> Operation * {
         Value s = in.create<emitc::AddOp>(loc(), i32, outer, arg).getResult();
         auto ifOp = in.create<emitc::IfOp>(loc(), cond, true);
         OpBuilder inner(&ctx);
         inner.setInsertionPointToStart(&ifOp.getThenRegion().front());
         auto t = inner.create<emitc::AddOp>(loc(), i32, s, outer);
         auto nested = inner.create<emitc::IfOp>(loc(), cond, false);
         inner.setInsertionPointToStart(&nested.getThenRegion().front());
         inner.create<emitc::AddOp>(loc(), i32, t.getResult(), arg);
         inner.setInsertionPointToStart(&ifOp.getElseRegion().front());
         inner.create<emitc::AddOp>(loc(), i32, s, s);
         return nullptr;
       }},
      {"a branch to another block",
       [&](OpBuilder &in) -> Operation * {
         Value s = in.create<emitc::AddOp>(loc(), i32, outer, arg).getResult();
         in.create<cf::BranchOp>(loc(), dest, ArrayRef<Value>(&s, 1));
         return nullptr;
       }},
      {"a region of blocks using each other's values, deeper than the walk's limit",
       [&](OpBuilder &in) -> Operation * {
         // A chain of holders, each of two blocks: the second uses a value
         // of the first, the first one of the second (before its
         // definition), both one from outside.
         OpBuilder at = in;
         for (int level = 0; level < 40; ++level) {
           OperationState st(loc(), "test.holder");
           st.addRegion();
           Operation *holder = at.create(st);
           Block *first = new Block();
           Block *second = new Block();
           holder->getRegion(0).push_back(first);
           holder->getRegion(0).push_back(second);
           OpBuilder one(&ctx), two(&ctx);
           one.setInsertionPointToEnd(first);
           two.setInsertionPointToEnd(second);
           auto a = one.create<emitc::AddOp>(loc(), i32, outer, arg);
           auto c = two.create<emitc::AddOp>(loc(), i32, a.getResult(), outer);
           one.create<emitc::AddOp>(loc(), i32, c.getResult(), a.getResult());
           at.setInsertionPointToEnd(level % 2 ? first : second);
         }
         return nullptr;
       }},
      {"a branch and a use into the region of a later operation",
       [&](OpBuilder &in) -> Operation * {
         // The later operation goes first, its blocks with it, while the
         // branch and the use into them are still there.
         Operation *holders[2];
         Block *blocks[2];
         for (int i = 0; i < 2; ++i) {
           OperationState st(loc(), "test.holder");
           st.addRegion();
           holders[i] = in.create(st);
           blocks[i] = new Block();
           holders[i]->getRegion(0).push_back(blocks[i]);
         }
         Value there = blocks[1]->addArgument(i32, loc());
         OpBuilder one(&ctx);
         one.setInsertionPointToEnd(blocks[0]);
         one.create<emitc::AddOp>(loc(), i32, there, outer);
         one.create<cf::BranchOp>(loc(), blocks[1], ArrayRef<Value>(&there, 1));
         return nullptr;
       }},
      {"a use outside the block",
       [&](OpBuilder &in) -> Operation * {
         Value s = in.create<emitc::AddOp>(loc(), i32, outer, arg).getResult();
         OpBuilder there(&ctx);
         there.setInsertionPointToEnd(dest);
         return there.create<emitc::AddOp>(loc(), i32, s, outer).getOperation();
       }},
  };
  for (const auto &c : cases) {
    auto holder = b.create<emitc::IfOp>(loc(), cond, false);
    Block *body = &holder.getThenRegion().front();
    OpBuilder in(&ctx);
    in.setInsertionPointToEnd(body);
    Operation *outside = c.fill(in);
    EXPECT_FALSE(body->empty()) << c.what;
    body->clear();
    EXPECT_TRUE(body->empty()) << c.what;
    EXPECT_EQ(body->getNumOperations(), 0u) << c.what;
    EXPECT_TRUE(arg.use_empty()) << c.what;
    EXPECT_TRUE(dest->hasNoPredecessors()) << c.what;
    if (outside) {
      EXPECT_FALSE(outside->getOperand(0)) << c.what;
      EXPECT_EQ(outside->getOperand(1), outer) << c.what;
      outside->erase();
    }
    // Only the holder's condition and nothing of the block remain.
    EXPECT_TRUE(outer.use_empty()) << c.what;
    EXPECT_TRUE(cond.hasOneUse()) << c.what;
    // The storage goes back for reuse: operations made again find the use
    // lists whole, and the cleared block takes new operations.
    in.setInsertionPointToEnd(body);
    auto again = in.create<emitc::AddOp>(loc(), i32, outer, arg);
    in.create<emitc::AddOp>(loc(), i32, again.getResult(), again.getResult());
    EXPECT_TRUE(outer.hasOneUse() && arg.hasOneUse()) << c.what;
    EXPECT_EQ(body->getNumOperations(), 2u) << c.what;
    EXPECT_TRUE(again->isBeforeInBlock(&body->back())) << c.what;
    holder->erase();
    EXPECT_TRUE(outer.use_empty() && arg.use_empty()) << c.what;
  }
}

// A block deleted with operations still in it destroys them without
// recursing into their regions, however deeply they nest.
TEST_F(IRTest, DeletingABlockOfDeeplyNestedOperationsDoesNotRecurse) {
  Block *block = new Block();
  OpBuilder inner(&ctx);
  inner.setInsertionPointToEnd(block);
  Value cond = inner.create<emitc::LiteralOp>(loc(), b.getI1Type(), "true")->getResult(0);
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    auto ifOp = inner.create<emitc::IfOp>(loc(), cond, false);
    Block *then = &ifOp.getThenRegion().front();
    inner.setInsertionPointToEnd(then);
    inner.create<emitc::YieldOp>(loc());
    inner.setInsertionPointToStart(then);
  }
  EXPECT_EQ(block->getNumOperations(), 2u);
  delete block;
}

TEST_F(IRTest, BlocksKnowPredecessorsAndTerminators) {
  auto fn = b.create<func::FuncOp>(loc(), "f", b.getFunctionType({b.getI1Type()}, {}));
  Block *entry = fn.addEntryBlock();
  Block *left = b.createBlock(&fn.getBody());
  Block *join = b.createBlock(&fn.getBody(), {b.getI32Type()}, {loc()});
  b.setInsertionPointToEnd(entry);
  auto c = b.create<emitc::ConstantOp>(loc(), b.getI32Type(), b.getI32IntegerAttr(7));
  Value cv = c.getResult();
  b.create<cf::CondBranchOp>(loc(), entry->getArgument(0), left, std::vector<Value>{}, join,
                             std::vector<Value>{cv});
  b.setInsertionPointToEnd(left);
  b.create<cf::BranchOp>(loc(), join, std::vector<Value>{cv});
  b.setInsertionPointToEnd(join);
  b.create<func::ReturnOp>(loc());

  EXPECT_TRUE(entry->hasNoPredecessors());
  std::vector<Block *> preds;
  for (Block *p : join->getPredecessors()) preds.push_back(p);
  EXPECT_EQ(preds.size(), 2u);
  auto br = cast<cf::CondBranchOp>(entry->getTerminator());
  EXPECT_EQ(br.getTrueDestOperands().size(), 0u);
  ASSERT_EQ(br.getFalseDestOperands().size(), 1u);
  EXPECT_EQ(br.getFalseDestOperands()[0], cv);
  EXPECT_EQ(br->getOperandGroupStartAndSize(2), std::make_pair(1u, 1u));
  int count = 0;
  for (Operation &op : entry->without_terminator()) {
    EXPECT_EQ(&op, c.getOperation());
    ++count;
  }
  EXPECT_EQ(count, 1);
  // Erasing the branch from `left` leaves the conditional branch as the only
  // predecessor edge of `join`.
  left->getTerminator()->erase();
  preds.clear();
  for (Block *p : join->getPredecessors()) preds.push_back(p);
  EXPECT_EQ(preds, std::vector<Block *>{entry});
}

TEST_F(IRTest, WalkIsPreOrderAndHonoursSkipAndInterrupt) {
  auto outer = b.create<emitc::FuncOp>(loc(), "f", b.getFunctionType({}, {}));
  b.setInsertionPointToEnd(outer.addEntryBlock());
  auto cond = b.create<emitc::LiteralOp>(loc(), b.getI1Type(), "true");
  auto ifOp = b.create<emitc::IfOp>(loc(), cond->getResult(0), true);
  b.setInsertionPointToEnd(&ifOp.getThenRegion().front());
  b.create<emitc::VerbatimOp>(loc(), "then");
  b.create<emitc::YieldOp>(loc());
  b.setInsertionPointToEnd(&ifOp.getElseRegion().front());
  b.create<emitc::VerbatimOp>(loc(), "else");
  b.create<emitc::YieldOp>(loc());
  b.setInsertionPointAfter(ifOp);
  b.create<emitc::ReturnOp>(loc());

  auto names = [&](auto decide) {
    std::vector<std::string> seen;
    module.get()->walk([&](Operation *op) -> WalkResult {
      std::string n(op->getName());
      if (auto v = dyn_cast<emitc::VerbatimOp>(op)) n += ":" + std::string(v.getValue());
      seen.push_back(n);
      return decide(op);
    });
    return seen;
  };
  EXPECT_EQ(names([](Operation *) { return WalkResult::advance(); }),
            (std::vector<std::string>{"module", "emitc.func", "emitc.literal", "emitc.if",
                                      "emitc.verbatim:then", "emitc.yield", "emitc.verbatim:else",
                                      "emitc.yield", "emitc.return"}));
  EXPECT_EQ(names([](Operation *op) {
              return isa<emitc::IfOp>(op) ? WalkResult::skip() : WalkResult::advance();
            }),
            (std::vector<std::string>{"module", "emitc.func", "emitc.literal", "emitc.if",
                                      "emitc.return"}));
  EXPECT_EQ(names([](Operation *op) {
              return isa<emitc::YieldOp>(op) ? WalkResult::interrupt() : WalkResult::advance();
            }),
            (std::vector<std::string>{"module", "emitc.func", "emitc.literal", "emitc.if",
                                      "emitc.verbatim:then", "emitc.yield"}));
  std::vector<std::string> post;
  module.get()->walkPostOrder([&](Operation *op) { post.emplace_back(op->getName()); });
  EXPECT_EQ(post.front(), "emitc.literal");
  EXPECT_EQ(post.back(), "module");
}

TEST_F(IRTest, SymbolLookupGoesOutwardThroughNestedTables) {
  b.create<emitc::GlobalOp>(loc(), "g", b.getI32Type());
  auto file = b.create<emitc::FileOp>(loc(), "one");
  b.setInsertionPointToEnd(file.getBody());
  auto cls = b.create<emitc::ClassOp>(loc(), "C");
  b.setInsertionPointToEnd(cls.getBody());
  auto field = b.create<emitc::FieldOp>(loc(), "x", b.getI32Type());
  auto method = b.create<emitc::FuncOp>(loc(), "m", b.getFunctionType({}, {}));
  b.setInsertionPointToEnd(method.addEntryBlock());
  auto getField = b.create<emitc::GetFieldOp>(loc(), emitc::LValueType::get(b.getI32Type()), "x");
  b.create<emitc::ReturnOp>(loc());

  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(getField, getField.getFieldNameAttr()),
            field.getOperation());
  Operation *g = SymbolTable::lookupNearestSymbolFrom(getField, b.getSymbolRefAttr("g"));
  ASSERT_TRUE(g);
  EXPECT_EQ(SymbolTable::getSymbolName(g), "g");
  EXPECT_EQ(
      SymbolTable::lookupNearestSymbolFrom(module.get(), SymbolRefAttr::get(&ctx, "C", {"x"})),
      nullptr);  // C lives in the file's table, not the module's
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(file, SymbolRefAttr::get(&ctx, "C", {"x"})),
            field.getOperation());
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(getField, b.getSymbolRefAttr("nope")), nullptr);

  // A symbol added after a lookup is found: the cache follows changes.
  b.setInsertionPointToEnd(module->getBody());
  auto late = b.create<emitc::GlobalOp>(loc(), "late", b.getI32Type());
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(getField, b.getSymbolRefAttr("late")),
            late.getOperation());
  late->erase();
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(getField, b.getSymbolRefAttr("late")), nullptr);

  // An operation without regions holds no symbols and keeps no cache: a
  // lookup in it finds nothing, again and again.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(SymbolTable::lookupSymbolIn(g, StringRef("g")), nullptr);
  EXPECT_EQ(g->getSymbolMapCache(), nullptr);
}

// The table kept between lookups is updated in place when a symbol is
// appended and rebuilt after any other change; either way a lookup finds
// the first definition of the name in the order of the body.
TEST_F(IRTest, SymbolLookupFindsTheFirstDefinitionAfterEveryKindOfChange) {
  auto lookup = [&](StringRef name) {
    return SymbolTable::lookupSymbolIn(module->getOperation(), name);
  };
  auto first = b.create<emitc::GlobalOp>(loc(), "s", b.getI32Type());
  EXPECT_EQ(lookup("s"), first.getOperation());
  // Appended again: the earlier one still wins.
  auto again = b.create<emitc::GlobalOp>(loc(), "s", b.getI32Type());
  EXPECT_EQ(lookup("s"), first.getOperation());
  // Inserted in front of both: it is now the first.
  b.setInsertionPoint(first.getOperation());
  auto front = b.create<emitc::GlobalOp>(loc(), "s", b.getI32Type());
  EXPECT_EQ(lookup("s"), front.getOperation());
  front->erase();
  first->erase();
  EXPECT_EQ(lookup("s"), again.getOperation());
  // A new name appended after the table was rebuilt.
  b.setInsertionPointToEnd(module->getBody());
  auto other = b.create<emitc::GlobalOp>(loc(), "t", b.getI32Type());
  EXPECT_EQ(lookup("t"), other.getOperation());
}

// A name's attribute holds its symbol for one table and the other tables
// that define the name keep it apart: with the same names in several
// tables, looked up in every order, each table finds its own definitions,
// also after a table goes and after one is rebuilt.
// A block moved into the body of a symbol table and appended to there is
// seen by the table's lookups; moved out, appending to it no longer
// concerns the table. Appending keeps the order in either place.
TEST_F(IRTest, SymbolLookupFollowsBlocksMovedInAndOutOfATable) {
  ctx.allowUnregisteredOps(true);
  OwningOpRef<ModuleOp> tableOp = ModuleOp::create(loc());
  Operation *table = tableOp->getOperation();
  ASSERT_TRUE(table->hasTrait(OpTrait::SymbolTable));
  OperationState plainState(loc(), "test.plain");
  plainState.addRegion();
  Operation *plain = b.create(plainState);
  auto *block = new Block();
  plain->getRegion(0).push_back(block);
  OpBuilder in(&ctx);
  in.setInsertionPointToEnd(block);
  auto before = in.create<emitc::GlobalOp>(loc(), "before", b.getI32Type());
  EXPECT_FALSE(SymbolTable::lookupSymbolIn(table, "before"));
  plain->getRegion(0).remove(block);
  table->getRegion(0).push_back(block);
  EXPECT_EQ(SymbolTable::lookupSymbolIn(table, "before"), before.getOperation());
  in.setInsertionPointToEnd(block);
  auto inside = in.create<emitc::GlobalOp>(loc(), "inside", b.getI32Type());
  EXPECT_EQ(SymbolTable::lookupSymbolIn(table, "inside"), inside.getOperation());
  EXPECT_TRUE(before->isBeforeInBlock(inside));
  table->getRegion(0).remove(block);
  EXPECT_FALSE(SymbolTable::lookupSymbolIn(table, "inside"));
  plain->getRegion(0).push_back(block);
  in.setInsertionPointToEnd(block);
  auto after = in.create<emitc::GlobalOp>(loc(), "after", b.getI32Type());
  EXPECT_FALSE(SymbolTable::lookupSymbolIn(table, "after"));
  EXPECT_TRUE(inside->isBeforeInBlock(after) && before->isBeforeInBlock(after));
  EXPECT_FALSE(after->isBeforeInBlock(before));
}

TEST_F(IRTest, TablesSharingNamesEachFindTheirOwn) {
  auto global = [&](StringRef name) {
    return b.create<emitc::GlobalOp>(loc(), name, b.getI32Type()).getOperation();
  };
  auto file = [&](StringRef id, std::vector<StringRef> names) {
    b.setInsertionPointToEnd(module->getBody());
    auto f = b.create<emitc::FileOp>(loc(), id);
    b.setInsertionPointToEnd(f.getBody());
    std::map<std::string, Operation *> defined;
    for (StringRef name : names) defined[std::string(name)] = global(name);
    return std::make_pair(f.getOperation(), defined);
  };
  Operation *moduleA = global("a");
  Operation *moduleB = global("b");
  auto [f1, in1] = file("one", {"a", "c"});
  auto [f2, in2] = file("two", {"b", "c"});
  std::map<std::string, Operation *> inModule{{"a", moduleA}, {"b", moduleB}};

  struct Table {
    Operation *op;
    const std::map<std::string, Operation *> *defined;
  };
  auto check = [&](std::vector<Table> tables, const char *when) {
    for (const Table &t : tables)
      for (StringRef name : {"a", "b", "c", "d"}) {
        auto it = t.defined->find(std::string(name));
        Operation *expected = it == t.defined->end() ? nullptr : it->second;
        EXPECT_EQ(SymbolTable::lookupSymbolIn(t.op, name), expected)
            << when << ": " << name << " in " << t.op->getName();
      }
  };
  // A file is no symbol: the module's table holds its own globals alone.
  // The tables are made in one order and read in others.
  check({{f1, &in1}, {module->getOperation(), &inModule}, {f2, &in2}}, "first");
  check({{f2, &in2}, {f1, &in1}, {module->getOperation(), &inModule}}, "again");

  // The first file's table goes with it; the names it held are found in
  // the others, and a new file defining them finds its own.
  f1->erase();
  check({{module->getOperation(), &inModule}, {f2, &in2}}, "after erasing a file");
  auto [f3, in3] = file("three", {"c", "a"});
  check({{f3, &in3}, {f2, &in2}, {module->getOperation(), &inModule}}, "a new file");

  // A changed body rebuilds its table.
  in2.at("c")->erase();
  in2.erase("c");
  check({{f2, &in2}, {f3, &in3}, {module->getOperation(), &inModule}}, "rebuilt");
}

TEST_F(IRTest, DiagnosticsCarryLocationNameTypesAndAttributes) {
  auto c = b.create<emitc::ConstantOp>(loc(4), b.getI32Type(), b.getI32IntegerAttr(-5));
  c->emitOpError("bad type ") << c.getResult().getType() << " with " << c.getValue();
  emitError(loc(7), "at a place ")
      << static_cast<int64_t>(-3) << " " << static_cast<uint64_t>(18446744073709551615ull);
  c->emitError() << emitc::PointerType::get(emitc::ArrayType::get({2}, b.getF32Type()));
  ASSERT_EQ(diagnostics.size(), 3u);
  EXPECT_EQ(diagnostics[0], "t.vx:4:3: error: 'emitc.constant' op bad type i32 with -5 : i32");
  EXPECT_EQ(diagnostics[1], "t.vx:7:3: error: at a place -3 18446744073709551615");
  EXPECT_EQ(diagnostics[2], "t.vx:4:3: error: !emitc.ptr<!emitc.array<2xf32>>");
  EXPECT_EQ(ctx.getNumErrors(), 3u);
  LogicalResult r = c->emitOpError("x");
  EXPECT_TRUE(failed(r));
}

TEST_F(IRTest, CExpressionInterfaceFollowsTheTable) {
  Type i32 = b.getI32Type();
  auto lit = b.create<emitc::LiteralOp>(loc(), i32, "1");
  auto var = b.create<emitc::VariableOp>(loc(), emitc::LValueType::get(i32),
                                         emitc::OpaqueAttr::get(&ctx, ""));
  auto load = b.create<emitc::LoadOp>(loc(), i32, std::vector<Value>{var.getResult()});
  auto memberL =
      b.create<emitc::MemberOp>(loc(), emitc::LValueType::get(i32), "a", lit->getResult(0));
  auto memberV = b.create<emitc::MemberOp>(loc(), i32, "a", lit->getResult(0));
  auto check = [](Operation *op, bool isExpr, bool inl, bool effects) {
    SCOPED_TRACE(std::string(op->getName()));
    auto e = dyn_cast<emitc::CExpressionInterface>(op);
    ASSERT_EQ(static_cast<bool>(e), isExpr);
    if (!e) return;
    EXPECT_EQ(e.alwaysInline(), inl);
    EXPECT_EQ(e.hasSideEffects(), effects);
  };
  check(lit, true, true, false);
  check(var, false, false, false);
  check(load, true, false, true);
  check(memberL, true, true, false);
  check(memberV, true, false, false);
}

TEST_F(IRTest, DeeplyNestedIRIsWalkedAndDestroyedWithoutRecursion) {
  auto fn = b.create<emitc::FuncOp>(loc(), "deep", b.getFunctionType({}, {}));
  b.setInsertionPointToEnd(fn.addEntryBlock());
  Value cond = b.create<emitc::LiteralOp>(loc(), b.getI1Type(), "true")->getResult(0);
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    auto ifOp = b.create<emitc::IfOp>(loc(), cond, false);
    Block *then = &ifOp.getThenRegion().front();
    b.setInsertionPointToEnd(then);
    b.create<emitc::YieldOp>(loc());
    b.setInsertionPointToStart(then);
  }
  int ifs = 0;
  module.get()->walk([&](Operation *op) { ifs += isa<emitc::IfOp>(op); });
  EXPECT_EQ(ifs, kDepth);
  module.reset();
}

TEST_F(IRTest, VerbatimFormatStrings) {
  std::vector<emitc::VerbatimOp::ReplacementItem> items;
  size_t offset = 0;
  ASSERT_TRUE(emitc::splitVerbatimFormat("a {} b {{c} {}", items, offset));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(std::get<orvan::StringRef>(items[0]), "a ");
  EXPECT_TRUE(std::holds_alternative<emitc::VerbatimOp::Placeholder>(items[1]));
  EXPECT_EQ(std::get<orvan::StringRef>(items[2]), " b {");
  EXPECT_EQ(std::get<orvan::StringRef>(items[3]), "c} ");
  EXPECT_TRUE(std::holds_alternative<emitc::VerbatimOp::Placeholder>(items[4]));
  EXPECT_FALSE(emitc::splitVerbatimFormat("x {y}", items, offset));
  EXPECT_EQ(offset, 2u);
  EXPECT_FALSE(emitc::splitVerbatimFormat("trailing {", items, offset));
}

}  // namespace
}  // namespace vexil
