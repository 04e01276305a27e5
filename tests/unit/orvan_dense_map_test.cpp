// DenseMap against std::unordered_map under a long random mix of
// insertions, lookups and erasures: the backward shift on erase must keep
// every remaining key reachable, across growth and around the array's end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "colliding_names.h"
#include "orvan/dense_map.h"
#include "orvan/scoped_hash_table.h"

namespace {

TEST(DenseMapTest, AgreesWithUnorderedMapUnderRandomOperations) {
  orvan::DenseMap<uint64_t, uint64_t> map;
  std::unordered_map<uint64_t, uint64_t> reference;
  std::mt19937_64 random(7);
  for (int step = 0; step < 200000; ++step) {
    // Few distinct keys, so that erasures hit and runs form.
    uint64_t key = random() % 3000;
    switch (random() % 3) {
      case 0:
        map[key] = step;
        reference[key] = step;
        break;
      case 1:
        EXPECT_EQ(map.erase(key), reference.erase(key) == 1);
        break;
      default: {
        const uint64_t *found = map.find(key);
        auto it = reference.find(key);
        ASSERT_EQ(found != nullptr, it != reference.end());
        if (found) {
          EXPECT_EQ(*found, it->second);
        }
      }
    }
    ASSERT_EQ(map.size(), reference.size());
  }
  size_t seen = 0;
  map.forEach([&](uint64_t key, uint64_t value) {
    ++seen;
    EXPECT_EQ(reference.at(key), value);
  });
  EXPECT_EQ(seen, reference.size());
}

TEST(DenseMapTest, StringKeysAndShadowingScopes) {
  orvan::ScopedHashTable<std::string, int> table;
  orvan::ScopedHashTable<std::string, int>::ScopeTy outer(table);
  for (int i = 0; i < 1000; ++i) table.insert("v" + std::to_string(i), i);
  {
    orvan::ScopedHashTable<std::string, int>::ScopeTy inner(table);
    for (int i = 0; i < 1000; i += 2) table.insert("v" + std::to_string(i), -i);
    EXPECT_EQ(table.lookup("v10"), -10);
    EXPECT_EQ(table.lookup("v11"), 11);
  }
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(table.lookup("v" + std::to_string(i)), i);
  EXPECT_FALSE(table.contains("v1000"));
}

// A large scope is dropped whole only when it made every key the table
// holds; otherwise, or when it hid a binding, its keys are taken back one by
// one. Either way the table ends as it was before the scope.
TEST(DenseMapTest, LargeScopesCloseToWhatWasThere) {
  orvan::ScopedHashTable<int, int> table;
  for (bool outerBindings : {false, true}) {
    for (bool shadow : {false, true}) {
      orvan::ScopedHashTable<int, int>::ScopeTy outer(table);
      if (outerBindings)
        for (int i = 0; i < 10; ++i) table.insert(-1 - i, i);
      {
        orvan::ScopedHashTable<int, int>::ScopeTy inner(table);
        for (int i = 0; i < 10000; ++i) table.insert(i, i * 2);
        if (shadow && outerBindings) table.insert(-1, 99);
        EXPECT_EQ(table.lookup(9999), 19998);
      }
      EXPECT_FALSE(table.contains(0));
      EXPECT_FALSE(table.contains(9999));
      EXPECT_EQ(table.contains(-1), outerBindings);
      if (outerBindings) {
        EXPECT_EQ(table.lookup(-1), 0);
      }
      table.insert(5, 7);
      EXPECT_EQ(table.lookup(5), 7);
    }
    EXPECT_FALSE(table.contains(5));
  }
}

// Scopes that each bind every key of the table, as a function's names do,
// reset the table's array on closing; the next scope starts empty and
// reuses the entries' storage.
TEST(DenseMapTest, SmallScopesThatHoldEveryKeyLeaveNothingBehind) {
  orvan::ScopedHashTable<std::string, int> table;
  orvan::ScopedHashTable<std::string, int>::ScopeTy module(table);
  for (int round = 0; round < 4; ++round) {
    {
      orvan::ScopedHashTable<std::string, int>::ScopeTy function(table);
      for (int i = 0; i < 300 + round * 100; ++i)
        table.insert("v" + std::to_string(round) + "_" + std::to_string(i), i);
      EXPECT_EQ(table.lookup("v" + std::to_string(round) + "_7"), 7);
      if (round > 0) {
        EXPECT_FALSE(table.contains("v" + std::to_string(round - 1) + "_7"));
      }
    }
    EXPECT_FALSE(table.contains("v" + std::to_string(round) + "_7"));
  }
  // A binding of the outer scope survives an inner scope that adds keys.
  table.insert("kept", 1);
  {
    orvan::ScopedHashTable<std::string, int>::ScopeTy inner(table);
    for (int i = 0; i < 50; ++i) table.insert("t" + std::to_string(i), i);
  }
  EXPECT_EQ(table.lookup("kept"), 1);
  EXPECT_FALSE(table.contains("t3"));
}

// Names made to share one hash under the former unkeyed hash do share it
// there (so the helper is right), and under the keyed hash they spread:
// no two of 100,000 have one hash, and a table of them finds each.
TEST(HashBytesTest, NamesCraftedAgainstAnUnkeyedHashDoNotCollide) {
  std::vector<std::string> names = vexil_test::collidingNames(100000);
  std::unordered_set<std::string> distinct(names.begin(), names.end());
  ASSERT_EQ(distinct.size(), names.size());
  uint64_t former = vexil_test::formerUnkeyedHash(names[0].data(), names[0].size());
  std::unordered_set<uint64_t> hashes;
  for (const std::string &name : names) {
    ASSERT_EQ(vexil_test::formerUnkeyedHash(name.data(), name.size()), former);
    hashes.insert(orvan::hashBytes(name.data(), name.size()));
  }
  EXPECT_EQ(hashes.size(), names.size());
  orvan::DenseMap<std::string_view, size_t> map;
  for (size_t i = 0; i < names.size(); ++i) map[names[i]] = i;
  for (size_t i = 0; i < names.size(); i += 997) EXPECT_EQ(*map.find(names[i]), i);
}

// Every byte of the name counts, whatever its length and position: the
// tail of 1 to 7 bytes is read by overlapping loads.
TEST(HashBytesTest, EveryByteChangesTheHash) {
  for (size_t size = 0; size <= 40; ++size) {
    std::string text(size, 'a');
    uint64_t base = orvan::hashBytes(text.data(), size);
    std::string longer(size + 1, 'a');
    EXPECT_NE(orvan::hashBytes(longer.data(), longer.size()), base);
    for (size_t i = 0; i < size; ++i) {
      std::string changed = text;
      changed[i] = 'b';
      EXPECT_NE(orvan::hashBytes(changed.data(), size), base) << "size " << size << " byte " << i;
    }
  }
}

}  // namespace
