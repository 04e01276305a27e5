// The table of the names given to values: a flat open-addressing table from
// a value to its name's code, and a log of the keys bound, from which a
// closing scope drops its own.
//
// A name is looked up for nearly every operand and made for nearly every
// result, so a binding is one slot of sixteen bytes, the value's address
// and the code, with no entry elsewhere to reach: a function of a million
// values keeps its table in a cache that a table of separate entries would
// outgrow. A value is named at most once while its name is visible, so no
// binding ever hides another, and a scope needs no more than its keys to
// undo itself.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvan/large_memory.h"
#include "vexil/ir/value.h"

namespace vexil::emit {

class ValueNameMap {
 public:
  ValueNameMap() : salt_(reinterpret_cast<uintptr_t>(this) * 0xD6E8FEB86659FD93ull) {}
  ValueNameMap(const ValueNameMap &) = delete;
  ValueNameMap &operator=(const ValueNameMap &) = delete;
  ~ValueNameMap() { orvan::freeLarge(slots_, capacity() * sizeof(Slot)); }

  size_t size() const { return size_; }
  size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

  // The code bound to value, or null.
  const uint64_t *find(Value value) const {
    if (size_ == 0) return nullptr;
    const void *key = value.getImpl();
    for (size_t i = indexOf(key);; i = (i + 1) & mask_) {
      const Slot &slot = slots_[i];
      if (slot.key == key) return &slot.code;
      if (!slot.key) return nullptr;
    }
  }
  bool contains(Value value) const { return find(value) != nullptr; }

  // Binds value to code unless it is bound already (false then, and
  // nothing changes). The binding belongs to the innermost open scope.
  bool insertNew(Value value, uint64_t code) {
    if ((size_ + 1) * 4 > capacity() * 3) grow();
    const void *key = value.getImpl();
    for (size_t i = indexOf(key);; i = (i + 1) & mask_) {
      Slot &slot = slots_[i];
      if (slot.key == key) return false;
      if (!slot.key) {
        slot = Slot{key, code};
        ++size_;
        keys_.push_back(key);
        return true;
      }
    }
  }

  // A scope: the position in the log where its bindings start.
  size_t openScope() const { return keys_.size(); }
  // Drops every binding made since openScope returned mark.
  void closeScope(size_t mark) {
    assert(mark <= keys_.size() && "scopes must close innermost first");
    size_t count = keys_.size() - mark;
    if (count != 0 && count == size_) {
      // The scope made every binding: rather than erase its keys one by
      // one, each at a random place, clear the array when it is small and
      // not much larger than the scope, or drop it when the scope is large
      // (clearing a function's million names would write megabytes that
      // the next function, which grows its own, may never read).
      constexpr size_t kSlotsPerBindingToClear = 8;
      constexpr size_t kClearSlotsBelow = size_t(1) << 16;
      constexpr size_t kDropWholeAtLeast = 4096;
      if (capacity() < kClearSlotsBelow && capacity() <= kSlotsPerBindingToClear * count) {
        std::memset(static_cast<void *>(slots_), 0, capacity() * sizeof(Slot));
        size_ = 0;
      } else if (count >= kDropWholeAtLeast) {
        orvan::freeLarge(slots_, capacity() * sizeof(Slot));
        slots_ = nullptr;
        mask_ = 0;
        shift_ = 63;
        size_ = 0;
      }
      if (size_ == 0) {
        keys_.resize(mark);
        return;
      }
    }
    while (keys_.size() > mark) {
      erase(keys_.back());
      keys_.pop_back();
    }
  }

 private:
  struct Slot {
    const void *key;  // null: empty
    uint64_t code;
  };

  // Multiplying by 2^64 / phi spreads the addresses; the index takes the
  // well-mixed high bits. The salt makes each table's order its own, so
  // that filling one table in the slot order of another cannot pile every
  // key into one run.
  size_t indexOf(const void *key) const {
    uint64_t h =
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) ^ salt_) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> shift_);
  }

  void erase(const void *key) {
    size_t i = indexOf(key);
    while (slots_[i].key != key) {
      assert(slots_[i].key && "erasing a key that is not bound");
      i = (i + 1) & mask_;
    }
    // Move back every later key of the run whose home is at or before the
    // hole, so that no probe sequence crosses an empty slot.
    for (size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
      size_t home = indexOf(slots_[j].key);
      bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (!movable) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{nullptr, 0};
    --size_;
  }

  void grow() {
    size_t oldCapacity = capacity();
    size_t newCapacity = oldCapacity ? oldCapacity * 2 : 64;
    Slot *old = slots_;
    slots_ = static_cast<Slot *>(orvan::allocateLarge(newCapacity * sizeof(Slot)));
    std::memset(static_cast<void *>(slots_), 0, newCapacity * sizeof(Slot));
    mask_ = newCapacity - 1;
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(newCapacity));
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (!old[i].key) continue;
      size_t j = indexOf(old[i].key);
      while (slots_[j].key) j = (j + 1) & mask_;
      slots_[j] = old[i];
    }
    orvan::freeLarge(old, oldCapacity * sizeof(Slot));
  }

  Slot *slots_ = nullptr;
  size_t mask_ = 0;
  unsigned shift_ = 63;
  size_t size_ = 0;
  uint64_t salt_;
  // The keys bound, in the order bound: each open scope owns a tail.
  std::vector<const void *> keys_;
};

}  // namespace vexil::emit
