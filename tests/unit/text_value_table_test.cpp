// The parser's table of value names: names of every length, spelled in the
// parser's text or elsewhere; scopes that close over their names; names
// that share one hash, which go to the keyed table past a few slots; and a
// long random run checked against a plain model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text/value_table.h"
#include "text_test_util.h"

namespace vexil::text {
namespace {

using vexil::testing::parseText;

// Hashes that make names collide: all in one slot, or in a few.
struct OneHash {
  uint64_t operator()(uint64_t, const char *, size_t) const { return 0x8000000000000000ull; }
};
struct FourHashes {
  uint64_t operator()(uint64_t first, const char *, size_t size) const {
    return ((first + size) & 3) << 62;
  }
};

// Text in storage of its exact size, so that a read past its end is an
// error under the address sanitizer.
struct ExactText {
  explicit ExactText(const std::string &s) : size(s.size()), bytes(new char[s.size()]) {
    std::memcpy(bytes.get(), s.data(), s.size());
  }
  std::string_view view(size_t pos, size_t n) const { return {bytes.get() + pos, n}; }
  size_t size;
  std::unique_ptr<char[]> bytes;
};

TEST(ValueNameTable, NamesOfEveryLengthInTheTextAndOutside) {
  // Names of 1 to 40 bytes that share prefixes and differ in one byte,
  // each spelled at the very end of the text once (no eight bytes follow).
  std::vector<std::string> names;
  for (size_t n = 1; n <= 40; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
    names.push_back(a);
    for (size_t i : {size_t(0), n / 2, n - 1}) {
      std::string b = a;
      b[i] = '_';
      if (std::find(names.begin(), names.end(), b) == names.end()) names.push_back(b);
    }
  }
  for (size_t last = 0; last < names.size(); last += 7) {
    std::string text;
    std::vector<size_t> at;
    for (size_t k = 0; k < names.size(); ++k) {
      if (k == last) continue;
      at.push_back(text.size());
      text += names[k] + " ";
    }
    size_t lastAt = text.size();
    text += names[last];
    ExactText exact(text);
    ValueNameTable<int> table;
    table.setText(exact.bytes.get(), exact.bytes.get() + exact.size);
    size_t mark = table.mark();
    for (size_t k = 0, j = 0; k < names.size(); ++k) {
      std::string_view spelled =
          k == last ? exact.view(lastAt, names[k].size()) : exact.view(at[j++], names[k].size());
      ASSERT_TRUE(table.insertNew(spelled, static_cast<int>(k))) << names[k];
    }
    for (size_t k = 0; k < names.size(); ++k) {
      // Looked up by a copy that is not in the text.
      const int *v = table.lookup(names[k]);
      ASSERT_NE(v, nullptr) << names[k];
      EXPECT_EQ(*v, static_cast<int>(k)) << names[k];
      EXPECT_FALSE(table.insertNew(names[k], -1)) << names[k];
    }
    EXPECT_EQ(table.lookup(exact.view(lastAt, names[last].size())) - table.lookup(names[last]), 0);
    EXPECT_EQ(table.lookup("zzz"), nullptr);
    EXPECT_EQ(table.lookup(std::string(41, 'a')), nullptr);
    table.popTo(mark);
    EXPECT_EQ(table.lookup(names[last]), nullptr);
  }
}

TEST(ValueNameTable, ScopesForgetTheirNamesAndKeepOuterOnes) {
  // The table keeps views of the names, as of the parser's text.
  std::vector<std::string> t, v;
  for (int i = 0; i < 100000; ++i) {
    t.push_back("t" + std::to_string(i));
    v.push_back("v" + std::to_string(i));
  }
  ValueNameTable<int> table;
  ASSERT_TRUE(table.insertNew("a", 1));
  size_t outer = table.mark();
  ASSERT_TRUE(table.insertNew("b", 2));
  // An outer name may not be bound again inside.
  EXPECT_FALSE(table.insertNew("a", 3));
  size_t inner = table.mark();
  // Enough names to grow the array while the inner scope is open.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(table.insertNew(t[i], i));
  EXPECT_EQ(*table.lookup("t999"), 999);
  table.popTo(inner);
  EXPECT_EQ(table.lookup("t0"), nullptr);
  EXPECT_EQ(table.lookup("t999"), nullptr);
  EXPECT_EQ(*table.lookup("b"), 2);
  // A sibling scope may use the names again.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(table.insertNew(t[i], -i));
  EXPECT_EQ(*table.lookup("t9"), -9);
  table.popTo(outer);
  EXPECT_EQ(table.lookup("b"), nullptr);
  EXPECT_EQ(*table.lookup("a"), 1);
  // Emptied at once, after a large scope and after a small one.
  for (int round = 0; round < 3; ++round) {
    int count = round == 0 ? 100000 : 5;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(table.insertNew(v[i], i));
    table.popTo(0);
    EXPECT_EQ(table.lookup("a"), nullptr);
    EXPECT_EQ(table.lookup("v3"), nullptr);
    ASSERT_TRUE(table.insertNew("v3", 7));
    EXPECT_EQ(*table.lookup("v3"), 7);
    table.popTo(0);
  }
}

// Names that share their slot fill a short run; the rest go to the keyed
// table, are found there, refused as duplicates and forgotten with their
// scope, and the slots and the keyed table stay consistent throughout.
template <typename H>
void checkCollidingNames() {
  ValueNameTable<int, H> table;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("n" + std::to_string(i));
  ASSERT_TRUE(table.insertNew("outer", -1));
  size_t mark = table.mark();
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(table.insertNew(names[i], i)) << names[i];
  for (int i = 0; i < 2000; ++i) {
    const int *v = table.lookup(names[i]);
    ASSERT_NE(v, nullptr) << names[i];
    EXPECT_EQ(*v, i);
    EXPECT_FALSE(table.insertNew(names[i], 0)) << names[i];
  }
  EXPECT_EQ(table.lookup(names[2500]), nullptr);
  // Drop the later half of the scope, then the whole.
  size_t half = table.mark();
  for (int i = 2000; i < 3000; ++i) ASSERT_TRUE(table.insertNew(names[i], i));
  table.popTo(half);
  for (int i = 2000; i < 3000; ++i) EXPECT_EQ(table.lookup(names[i]), nullptr) << names[i];
  for (int i = 0; i < 2000; i += 97) EXPECT_EQ(*table.lookup(names[i]), i);
  table.popTo(mark);
  for (int i = 0; i < 3000; i += 7) EXPECT_EQ(table.lookup(names[i]), nullptr) << names[i];
  EXPECT_EQ(*table.lookup("outer"), -1);
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(table.insertNew(names[i], i + 1));
  EXPECT_EQ(*table.lookup(names[2999]), 3000);
}

TEST(ValueNameTable, NamesSharingOneSlotGoToTheKeyedTable) { checkCollidingNames<OneHash>(); }
TEST(ValueNameTable, NamesInFewSlotsGoToTheKeyedTable) { checkCollidingNames<FourHashes>(); }

// Random definitions, lookups, scopes and closes against a map and a stack:
// with few distinct hashes, closing a scope moves slots back across runs
// that wrap around the array's end.
template <typename H>
void checkAgainstModel(unsigned seed) {
  std::mt19937 rng(seed);
  ValueNameTable<int, H> table;
  std::map<std::string, int> model;
  std::vector<std::pair<size_t, std::vector<std::string>>> scopes;
  scopes.push_back({table.mark(), {}});
  // The table keeps views of the names, as of the parser's text.
  std::vector<std::string> pool;
  for (int i = 0; i < 400; ++i) pool.push_back("x" + std::to_string(i));
  auto name = [&]() -> const std::string & { return pool[rng() % pool.size()]; };
  for (int step = 0; step < 20000; ++step) {
    unsigned what = rng() % 100;
    if (what < 45) {
      const std::string &n = name();
      bool fresh = !model.count(n);
      ASSERT_EQ(table.insertNew(n, step), fresh) << n << " at " << step;
      if (fresh) {
        model[n] = step;
        scopes.back().second.push_back(n);
      }
    } else if (what < 90) {
      const std::string &n = name();
      const int *v = table.lookup(n);
      auto it = model.find(n);
      ASSERT_EQ(v != nullptr, it != model.end()) << n << " at " << step;
      if (v) {
        ASSERT_EQ(*v, it->second);
      }
    } else if (what < 95 || scopes.size() == 1) {
      scopes.push_back({table.mark(), {}});
    } else {
      table.popTo(scopes.back().first);
      for (const std::string &n : scopes.back().second) model.erase(n);
      scopes.pop_back();
    }
  }
}

TEST(ValueNameTable, AgreesWithAModel) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    checkAgainstModel<ValueNameHash>(seed);
    checkAgainstModel<FourHashes>(seed);
  }
}

// Labels past the scanned few are found through the index, whether met
// first as a successor or as a block, and keep the order of insertion.
TEST(LabelTable, FindsEveryLabelBeforeAndAfterTheIndex) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("bb" + std::to_string(i));
  LabelTable<int> table;
  for (int i = 0; i < 40; ++i) {
    auto [v, inserted] = table.tryEmplace(names[i]);
    ASSERT_TRUE(inserted) << i;
    *v = i;
    for (int j = 0; j <= i; ++j) {
      auto [w, again] = table.tryEmplace(names[j]);
      ASSERT_FALSE(again) << i << " " << j;
      ASSERT_EQ(*w, j) << i << " " << j;
    }
  }
  std::vector<int> order;
  table.forEach([&](int v) { order.push_back(v); });
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[i], i);
}

// The parser's labels and names in regions of many blocks: forward
// successors, a redefined label and an undefined one past the first few,
// and names used across blocks before their definition.
TEST(LabelTable, ManyBlocksInARegion) {
  Context ctx;
  ctx.loadAllDialects();
  auto region = [](int blocks, const std::string &extra) {
    std::string text = "func.func {sym_name = \"f\", function_type = () -> ()} ({\n";
    text += "  cf.br [^b" + std::to_string(blocks - 1) + "]\n";
    for (int i = blocks - 1; i >= 0; --i) {
      text += "^b" + std::to_string(i) + ":\n";
      if (i == 0) {
        text += extra + "  func.return\n";
      } else {
        text += "  %v" + std::to_string(i) + " = emitc.literal {value = \"1\"} : i32\n";
        text += "  cf.br [^b" + std::to_string(i - 1) + "]\n";
      }
    }
    return text + "})\n";
  };
  {
    auto r = parseText(ctx, region(30, ""));
    ASSERT_TRUE(r.module) << r.diagnostics[0];
    Region &body = r.module.get().getBody()->front().getRegion(0);
    EXPECT_EQ(body.getNumBlocks(), 31u);
    // Blocks keep text order although each was named first by a branch.
    EXPECT_EQ(body.front().back().getSuccessor(0), body.front().getNextNode());
  }
  struct Case {
    const char *extra, *diag;
  } cases[] = {
      {"  cf.br [^b17]\n^b17:\n", "test.vx:62:1: error: redefinition of block ^b17"},
      {"  cf.br [^b99]\n", "test.vx:61:10: error: use of undefined block ^b99"},
      {"  %v12 = emitc.literal {value = \"2\"} : i32\n",
       "test.vx:61:3: error: redefinition of value %v12"},
  };
  for (const Case &c : cases) {
    auto r = parseText(ctx, region(20, c.extra));
    EXPECT_FALSE(r.module) << c.extra;
    ASSERT_FALSE(r.diagnostics.empty()) << c.extra;
    EXPECT_EQ(r.diagnostics[0], c.diag) << c.extra;
  }
}

}  // namespace
}  // namespace vexil::text
