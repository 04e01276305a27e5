// A hash table whose insertions belong to the innermost open scope and vanish
// when that scope closes; a binding hides an outer one until then.
//
// Bindings are made for every value a parser or an emitter names, so they
// cost no allocation of their own: entries come from chunks the table keeps
// and reuses, and the keys live in one open-addressing array.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/dense_map.h"
#include "orvan/large_memory.h"

namespace orvan {

template <typename K, typename V, typename Hash = DenseHash<K>>
class ScopedHashTableScope;

template <typename K, typename V, typename Hash = DenseHash<K>>
class ScopedHashTable {
 public:
  using ScopeTy = ScopedHashTableScope<K, V, Hash>;

  ScopedHashTable() = default;
  ScopedHashTable(const ScopedHashTable &) = delete;
  ScopedHashTable &operator=(const ScopedHashTable &) = delete;
  ~ScopedHashTable() {
    assert(!currentScope_ && "scopes must close before the table");
    for (const Chunk &chunk : chunks_) freeLarge(chunk.entries, chunk.count * sizeof(EntryBytes));
  }

  // Binds key in the innermost open scope, which must exist; returns the
  // bound value.
  V &insert(const K &key, V value) {
    assert(currentScope_ && "insert needs an open scope");
    Entry *&slot = map_[key];
    Entry *entry = allocate(key, std::move(value), slot, currentScope_->lastEntry_);
    if (slot) ++currentScope_->numShadowing_;
    slot = entry;
    currentScope_->lastEntry_ = entry;
    ++currentScope_->numEntries_;
    return entry->value;
  }

  // Binds key in the innermost open scope unless any scope binds it
  // already; null then, and nothing changes, else the bound value. One hash
  // of the key for what contains() and insert() would do with two.
  V *insertNew(const K &key, V value) {
    assert(currentScope_ && "insert needs an open scope");
    auto [slot, inserted] = map_.tryEmplace(key);
    if (!inserted) return nullptr;
    Entry *entry = allocate(key, std::move(value), nullptr, currentScope_->lastEntry_);
    *slot = entry;
    currentScope_->lastEntry_ = entry;
    ++currentScope_->numEntries_;
    return &entry->value;
  }

  size_t count(const K &key) const { return map_.count(key); }
  bool contains(const K &key) const { return map_.contains(key); }

  // The innermost binding of key, or null.
  const V *lookupPtr(const K &key) const {
    Entry *const *slot = map_.find(key);
    return slot ? &(*slot)->value : nullptr;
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
    Entry *shadowed;     // the binding this one hides, in an outer scope
    Entry *prevInScope;  // the entry made before this one in its scope
  };
  // What a released entry's storage holds until it is reused.
  struct FreeEntry {
    FreeEntry *next;
  };
  // Chunks double from the first size to the last: a large table's entries
  // then lie in few large chunks, which go on huge pages (see
  // large_memory.h), as lookups reach them at random.
  static constexpr size_t kFirstChunkEntries = 256;
  static constexpr size_t kLastChunkEntries = 65536;
  struct alignas(Entry) EntryBytes {
    unsigned char bytes[sizeof(Entry)];
  };

  Entry *allocate(const K &key, V value, Entry *shadowed, Entry *prevInScope) {
    void *memory;
    if (freeEntries_) {
      memory = freeEntries_;
      freeEntries_ = freeEntries_->next;
    } else {
      if (chunks_.empty() || usedInChunk_ == chunks_[currentChunk_].count) {
        if (!chunks_.empty()) ++currentChunk_;
        if (currentChunk_ == chunks_.size()) {
          size_t count = chunks_.empty() ? kFirstChunkEntries
                                         : std::min(chunks_.back().count * 2, kLastChunkEntries);
          chunks_.push_back(
              {static_cast<EntryBytes *>(allocateLarge(count * sizeof(EntryBytes))), count});
        }
        usedInChunk_ = 0;
      }
      memory = &chunks_[currentChunk_].entries[usedInChunk_++];
    }
    return new (memory) Entry{key, std::move(value), shadowed, prevInScope};
  }
  void release(Entry *e) {
    e->~Entry();
    freeEntries_ = new (static_cast<void *>(e)) FreeEntry{freeEntries_};
  }
  // Forgets every entry at once, when none is bound any more: the chunks are
  // handed out again from the first.
  void releaseAll() {
    freeEntries_ = nullptr;
    currentChunk_ = 0;
    usedInChunk_ = 0;
  }

  DenseMap<K, Entry *, Hash> map_;
  ScopeTy *currentScope_ = nullptr;
  struct Chunk {
    EntryBytes *entries;
    size_t count;
  };
  std::vector<Chunk> chunks_;
  size_t currentChunk_ = 0;  // the chunk entries are taken from
  size_t usedInChunk_ = 0;   // entries of it taken
  FreeEntry *freeEntries_ = nullptr;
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
    // A scope that made every key of the map and hid nothing leaves the
    // map empty: rather than erase its keys one by one, each at a random
    // place, reset the map's array when it is not much larger than the
    // scope, or drop it when the scope is large; no entry is bound then.
    if (numShadowing_ == 0 && numEntries_ == table_.map_.size() && numEntries_ != 0) {
      constexpr size_t kSlotsPerEntryToReset = 8;
      constexpr size_t kDropWholeAtLeast = 4096;
      bool reset = table_.map_.capacity() <= kSlotsPerEntryToReset * numEntries_;
      if (reset || numEntries_ >= kDropWholeAtLeast) {
        if (reset)
          table_.map_.clearKeepingCapacity();
        else
          table_.map_.clear();
        if constexpr (!std::is_trivially_destructible_v<Entry>) {
          while (Entry *e = lastEntry_) {
            lastEntry_ = e->prevInScope;
            e->~Entry();
          }
        }
        lastEntry_ = nullptr;
        table_.releaseAll();
      }
    }
    while (Entry *e = lastEntry_) {
      lastEntry_ = e->prevInScope;
      if (e->shadowed)
        *table_.map_.find(e->key) = e->shadowed;
      else
        table_.map_.erase(e->key);
      table_.release(e);
    }
    table_.currentScope_ = parent_;
  }

 private:
  friend class ScopedHashTable<K, V, Hash>;
  using Entry = typename ScopedHashTable<K, V, Hash>::Entry;
  ScopedHashTable<K, V, Hash> &table_;
  ScopedHashTableScope *parent_;
  Entry *lastEntry_ = nullptr;
  size_t numEntries_ = 0;    // bindings made in this scope
  size_t numShadowing_ = 0;  // of them, those that hide an outer binding
};

}  // namespace orvan
