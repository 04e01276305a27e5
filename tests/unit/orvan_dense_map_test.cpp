// DenseMap against std::unordered_map under a long random mix of
// insertions, lookups and erasures: the backward shift on erase must keep
// every remaining key reachable, across growth and around the array's end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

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

}  // namespace
