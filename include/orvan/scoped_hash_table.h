// A hash table whose insertions belong to the innermost open scope and vanish
// when that scope closes; a binding hides an outer one until then.
#pragma once

#include <cassert>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace orvan {

template <typename K, typename V, typename Hash = std::hash<K>>
class ScopedHashTableScope;

template <typename K, typename V, typename Hash = std::hash<K>>
class ScopedHashTable {
 public:
  using ScopeTy = ScopedHashTableScope<K, V, Hash>;

  ScopedHashTable() = default;
  ScopedHashTable(const ScopedHashTable &) = delete;
  ScopedHashTable &operator=(const ScopedHashTable &) = delete;
  ~ScopedHashTable() { assert(!currentScope_ && "scopes must close before the table"); }

  // Binds key in the innermost open scope. There must be an open scope.
  void insert(const K &key, V value) {
    assert(currentScope_ && "insert needs an open scope");
    Entry *&slot = map_[key];
    Entry *entry = new Entry{key, std::move(value), slot, currentScope_->lastEntry_};
    slot = entry;
    currentScope_->lastEntry_ = entry;
  }

  size_t count(const K &key) const { return map_.count(key); }
  bool contains(const K &key) const { return map_.count(key) != 0; }

  // The innermost binding of key, or null.
  const V *lookupPtr(const K &key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second->value;
  }
  V lookup(const K &key) const {
    const V *v = lookupPtr(key);
    return v ? *v : V();
  }

 private:
  friend class ScopedHashTableScope<K, V, Hash>;
  struct Entry {
    K key;
    V value;
    Entry *shadowed;       // the binding this one hides, in an outer scope
    Entry *prevInScope;    // the entry made before this one in its scope
  };
  std::unordered_map<K, Entry *, Hash> map_;
  ScopeTy *currentScope_ = nullptr;
};

template <typename K, typename V, typename Hash>
class ScopedHashTableScope {
 public:
  explicit ScopedHashTableScope(ScopedHashTable<K, V, Hash> &table)
      : table_(table), parent_(table.currentScope_) {
    table.currentScope_ = this;
  }
  ScopedHashTableScope(const ScopedHashTableScope &) = delete;
  ScopedHashTableScope &operator=(const ScopedHashTableScope &) = delete;
  ~ScopedHashTableScope() {
    assert(table_.currentScope_ == this && "scopes must close innermost first");
    while (Entry *e = lastEntry_) {
      lastEntry_ = e->prevInScope;
      auto it = table_.map_.find(e->key);
      if (e->shadowed)
        it->second = e->shadowed;
      else
        table_.map_.erase(it);
      delete e;
    }
    table_.currentScope_ = parent_;
  }

 private:
  friend class ScopedHashTable<K, V, Hash>;
  using Entry = typename ScopedHashTable<K, V, Hash>::Entry;
  ScopedHashTable<K, V, Hash> &table_;
  ScopedHashTableScope *parent_;
  Entry *lastEntry_ = nullptr;
};

}  // namespace orvan
