// The names of the values a parse has defined and can still see: those of
// the region being parsed and of the regions around it.
//
// Every operation looks up about two names and defines one, so the table
// is built for that: a name is found by a cheap unkeyed hash of its bytes
// in an array of 8-byte slots (a 32-bit tag of the hash and the index of
// the entry), and the entries lie in the order of definition, which is the
// order the scopes close in. Most uses name a value defined shortly before,
// whose entry is still in the cache however many names the function holds;
// the names of up to 8 bytes are compared as one word kept in the entry,
// without reading the text they were spelled in.
//
// Input chooses the names, and with an unkeyed hash it can choose names
// that share a slot. A lookup therefore reads at most kMaxProbe slots: a
// name that finds no free slot that close to its own doubles the array,
// and when the array is sparse already, goes to a table under the keyed
// hash instead (orvan::DenseMap, SipHash), which is asked only while it
// holds a name. Colliding names cost a bounded scan and the keyed
// lookup; others never pay for them.
//
// A scope's names are the last ones defined when it closes (an inner
// scope's are gone by then): closing it drops the entries after its mark.
// A scope opened on an empty table (a function at the top level) forgets
// them all at once, without visiting one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvan/dense_map.h"
#include "orvan/large_memory.h"
#include "orvan/small_vector.h"

namespace vexil::text {

// The unkeyed hash of a name: first (the name's first eight bytes, zero
// beyond its end) and size, and for a longer name its further bytes, eight
// at a time. The slot and the tag take the top bits of the product, which
// every bit of the name reaches.
struct ValueNameHash {
  uint64_t operator()(uint64_t first, const char *data, size_t size) const {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = (first + size) * kMul;
    for (size_t i = 8; i < size; i += 8) {
      uint64_t word;
      // The last 1 to 7 bytes as the 8 bytes that end the name.
      std::memcpy(&word, data + (size - i >= 8 ? i : size - 8), 8);
      h ^= h >> 32;
      h = (h ^ word) * kMul;
    }
    return h;
  }
};

template <typename V, typename Hash = ValueNameHash>
class ValueNameTable {
 public:
  // How far from its own slot a name may lie; one further goes to the keyed
  // table. Eight slots are one cache line.
  static constexpr size_t kMaxProbe = 16;

  ValueNameTable() = default;
  ValueNameTable(const ValueNameTable &) = delete;
  ValueNameTable &operator=(const ValueNameTable &) = delete;
  ~ValueNameTable() { freeSlots(); }

  // The text most names are spelled in: the first eight bytes of a name
  // there are read by one load when eight bytes follow its start.
  void setText(const char *begin, const char *end) {
    textBegin_ = reinterpret_cast<uintptr_t>(begin);
    textSize_ = static_cast<size_t>(end - begin);
  }

  // The names defined so far: a scope opens at this mark and closes with
  // popTo(mark).
  size_t mark() const { return entries_.size(); }

  // The value bound to name, or null.
  const V *lookup(std::string_view name) const {
    Key key = makeKey(name);
    uint32_t tag = static_cast<uint32_t>(key.hash >> 32);
    size_t i = homeOf(tag);
    for (size_t d = 0; d < kMaxProbe; ++d, i = (i + 1) & mask_) {
      uint64_t s = slots_[i];
      if (s == 0) break;
      if (static_cast<uint32_t>(s >> 32) == tag) {
        const Entry &e = entries_[indexOf(s)];
        if (sameKey(e, key)) return &e.value;
      }
    }
    if (!overflow_.empty()) [[unlikely]]
      return lookupOverflow(name);
    return nullptr;
  }

  // Binds name to value unless it is bound already: false then, and
  // nothing changes.
  bool insertNew(std::string_view name, V value) {
    if (frontCount_ == growAt_) [[unlikely]]
      grow();
    Key key = makeKey(name);
    uint32_t tag = static_cast<uint32_t>(key.hash >> 32);
    size_t i = homeOf(tag);
    size_t freeSlot = kNoSlot;
    for (size_t d = 0; d < kMaxProbe; ++d, i = (i + 1) & mask_) {
      uint64_t s = slots_[i];
      if (s == 0) {
        freeSlot = i;
        break;
      }
      if (static_cast<uint32_t>(s >> 32) == tag && sameKey(entries_[indexOf(s)], key)) return false;
    }
    size_t index = entries_.size();
    if (freeSlot == kNoSlot || !overflow_.empty() || index >= kMaxSlotEntries) [[unlikely]]
      return insertSlow(key, std::move(value), tag, freeSlot);
    entries_.push_back(Entry{key.first, name.data(), name.size(), value});
    slots_[freeSlot] = makeSlot(tag, index);
    ++frontCount_;
    return true;
  }

  // Forgets the names defined since mark.
  void popTo(size_t mark) {
    if (mark == 0) {
      forgetAll();
      return;
    }
    for (size_t index = entries_.size(); index-- > mark;) {
      const Entry &e = entries_[index];
      if (!eraseSlot(index, e)) overflow_.erase(std::string_view(e.data, e.size));
    }
    entries_.resize(mark);
  }

 private:
  struct Key {
    uint64_t first;
    const char *data;
    size_t size;
    uint64_t hash;
  };
  struct Entry {
    uint64_t first;  // the first eight bytes of the name, zero beyond it
    const char *data;
    size_t size;
    V value;
  };
  static constexpr size_t kNoSlot = ~size_t(0);
  static constexpr size_t kFirstCapacity = 128;
  // An array with at most one name in this many slots is sparse.
  static constexpr size_t kSparse = 8;
  // Entries past this index go to the keyed table: a slot holds the index
  // in 32 bits, and the array of slots stays under 2^32 slots.
  static constexpr size_t kMaxSlotEntries = size_t(1) << 30;
  // An array this large or larger than the scope that filled it is freed
  // when the table empties, rather than cleared for the next function.
  static constexpr size_t kKeptCapacity = 4096;

  // The first eight bytes of the name at p, without reading past its end
  // unless the text holds the bytes.
  uint64_t firstWord(const char *p, size_t size) const {
    uint64_t word = 0;
    if (reinterpret_cast<uintptr_t>(p) - textBegin_ + 8 <= textSize_) [[likely]] {
      std::memcpy(&word, p, 8);
      return size >= 8 ? word : word & ((uint64_t(1) << (size * 8)) - 1);
    }
    if (size >= 8) {
      std::memcpy(&word, p, 8);
    } else if (size >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + size - 4, 4);
      word = lo | static_cast<uint64_t>(hi) << ((size - 4) * 8);
    } else if (size != 0) {
      word = static_cast<unsigned char>(p[0]) |
             static_cast<uint64_t>(static_cast<unsigned char>(p[size / 2])) << ((size / 2) * 8) |
             static_cast<uint64_t>(static_cast<unsigned char>(p[size - 1])) << ((size - 1) * 8);
    }
    return word;
  }
  Key makeKey(std::string_view name) const {
    uint64_t first = firstWord(name.data(), name.size());
    return {first, name.data(), name.size(), Hash()(first, name.data(), name.size())};
  }
  static bool sameKey(const Entry &e, const Key &key) {
    return e.first == key.first && e.size == key.size &&
           (key.size <= 8 || orvan::equalBytes(e.data + 8, key.data + 8, key.size - 8));
  }
  static uint64_t makeSlot(uint32_t tag, size_t index) {
    return static_cast<uint64_t>(tag) << 32 | static_cast<uint64_t>(index + 1);
  }
  static size_t indexOf(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
  size_t capacity() const { return mask_ + 1; }
  // The slot a tag (the top 32 bits of the hash) belongs in.
  size_t homeOf(uint32_t tag) const { return static_cast<size_t>(tag) >> tagShift_; }

  [[gnu::noinline]] const V *lookupOverflow(std::string_view name) const {
    const size_t *index = overflow_.find(name);
    return index ? &entries_[*index].value : nullptr;
  }
  // insertNew for a name not in a slot when the keyed table holds names,
  // or when it finds no free slot near its own.
  [[gnu::noinline]] bool insertSlow(const Key &key, V value, uint32_t tag, size_t freeSlot) {
    std::string_view name(key.data, key.size);
    if (!overflow_.empty() && overflow_.find(name)) return false;
    // A long run in an array not yet sparse is chance: the array doubles,
    // which ends the run. Only names that crowd a sparse array (as names
    // chosen to collide do) go to the keyed table.
    if (freeSlot == kNoSlot && frontCount_ * kSparse >= capacity()) {
      grow();
      freeSlot = findFreeSlot(tag);
    }
    size_t index = entries_.size();
    entries_.push_back(Entry{key.first, key.data, key.size, value});
    if (freeSlot != kNoSlot && index < kMaxSlotEntries) {
      slots_[freeSlot] = makeSlot(tag, index);
      ++frontCount_;
    } else {
      overflow_[name] = index;
    }
    return true;
  }

  size_t findFreeSlot(uint32_t tag) const {
    size_t i = homeOf(tag);
    for (size_t d = 0; d < kMaxProbe; ++d, i = (i + 1) & mask_)
      if (slots_[i] == 0) return i;
    return kNoSlot;
  }

  // Empties the slot of entry index, moving back the later slots of its run
  // that may lie there, so that no run holds a free slot before its end;
  // false when the entry has no slot (it is in the keyed table).
  bool eraseSlot(size_t index, const Entry &e) {
    uint32_t tag = static_cast<uint32_t>(Hash()(e.first, e.data, e.size) >> 32);
    size_t i = homeOf(tag);
    uint64_t wanted = makeSlot(tag, index);
    for (size_t d = 0; slots_[i] != wanted; ++d, i = (i + 1) & mask_)
      if (d == kMaxProbe || slots_[i] == 0) return false;
    for (size_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
      size_t home = homeOf(static_cast<uint32_t>(slots_[j] >> 32));
      bool staysAtJ = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (staysAtJ) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = 0;
    --frontCount_;
    return true;
  }

  [[gnu::noinline]] void forgetAll() {
    size_t count = entries_.size();
    entries_.clear();
    overflow_.clear();
    frontCount_ = 0;
    if (slots_ == &noSlots_) return;
    if (capacity() <= kKeptCapacity || capacity() <= 8 * count)
      std::memset(slots_, 0, capacity() * sizeof(uint64_t));
    else
      freeSlots();
  }

  [[gnu::noinline]] void grow() {
    size_t oldCapacity = slots_ == &noSlots_ ? 0 : capacity();
    uint64_t *old = slots_;
    size_t newCapacity = oldCapacity ? oldCapacity * 2 : kFirstCapacity;
    slots_ = static_cast<uint64_t *>(orvan::allocateLarge(newCapacity * sizeof(uint64_t)));
    std::memset(slots_, 0, newCapacity * sizeof(uint64_t));
    mask_ = newCapacity - 1;
    tagShift_ = 32 - static_cast<unsigned>(__builtin_ctzll(newCapacity));
    growAt_ = newCapacity / 2;
    for (size_t k = 0; k < oldCapacity; ++k) {
      uint64_t s = old[k];
      if (s == 0) continue;
      size_t i = homeOf(static_cast<uint32_t>(s >> 32));
      size_t d = 0;
      while (d < kMaxProbe && slots_[i] != 0) {
        i = (i + 1) & mask_;
        ++d;
      }
      if (d < kMaxProbe) {
        slots_[i] = s;
        continue;
      }
      const Entry &e = entries_[indexOf(s)];
      overflow_[std::string_view(e.data, e.size)] = indexOf(s);
      --frontCount_;
    }
    if (oldCapacity) orvan::freeLarge(old, oldCapacity * sizeof(uint64_t));
  }

  void freeSlots() {
    if (slots_ != &noSlots_) orvan::freeLarge(slots_, capacity() * sizeof(uint64_t));
    slots_ = &noSlots_;
    mask_ = 0;
    tagShift_ = 32;
    growAt_ = 0;
  }

  // Per slot: 0 when free, else the top 32 bits of the name's hash over
  // the index of its entry plus one. Before the first name, one free slot
  // that is never written: the first insertion grows the array first.
  static inline uint64_t noSlots_ = 0;
  uint64_t *slots_ = &noSlots_;
  size_t mask_ = 0;
  unsigned tagShift_ = 32;
  size_t frontCount_ = 0;  // entries in slots
  size_t growAt_ = 0;      // the frontCount_ at which the array doubles
  // The entries in the order of definition. Realloc grows a large array
  // by remapping its pages rather than copying them.
  class EntryStack {
   public:
    static_assert(std::is_trivially_copyable_v<Entry>);
    EntryStack() = default;
    EntryStack(const EntryStack &) = delete;
    EntryStack &operator=(const EntryStack &) = delete;
    ~EntryStack() { std::free(data_); }
    size_t size() const { return size_; }
    Entry &operator[](size_t i) { return data_[i]; }
    const Entry &operator[](size_t i) const { return data_[i]; }
    void push_back(const Entry &e) {
      if (size_ == capacity_) [[unlikely]]
        grow();
      data_[size_++] = e;
    }
    // Drops the entries from size on.
    void resize(size_t size) { size_ = size; }
    void clear() { size_ = 0; }

   private:
    [[gnu::noinline]] void grow() {
      size_t capacity = capacity_ ? capacity_ * 2 : 256;
      void *data = std::realloc(static_cast<void *>(data_), capacity * sizeof(Entry));
      if (!data) throw std::bad_alloc();
      data_ = static_cast<Entry *>(data);
      capacity_ = capacity;
    }
    Entry *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };
  EntryStack entries_;
  // Entries that found no slot near their own, by name (keyed hash).
  orvan::DenseMap<std::string_view, size_t> overflow_;
  uintptr_t textBegin_ = 0;
  size_t textSize_ = 0;
};

// The labels of one region, by name: a region has few, as a rule one or
// two, so a short list is scanned; a region of more than kScanned indexes
// them under the keyed hash. An entry stays where it is until the next
// insertion.
template <typename T>
class LabelTable {
 public:
  // The entry of name, made by T() when new; the flag says whether it was.
  std::pair<T *, bool> tryEmplace(std::string_view name) {
    if (index_.empty()) {
      for (Named &n : list_)
        if (orvan::denseKeysEqual(n.name, name)) return {&n.value, false};
    } else if (const size_t *at = index_.find(name)) {
      return {&list_.data()[*at].value, false};
    }
    list_.push_back(Named{name, T()});
    if (list_.size() == kScanned + 1) {
      for (size_t i = 0; i < list_.size(); ++i) index_[list_.data()[i].name] = i;
    } else if (list_.size() > kScanned + 1) {
      index_[name] = list_.size() - 1;
    }
    return {&list_.back().value, true};
  }

  // Calls fn(value) for every entry, in the order of insertion.
  template <typename Fn>
  void forEach(Fn &&fn) const {
    for (const Named &n : list_) fn(n.value);
  }

 private:
  static constexpr size_t kScanned = 8;
  struct Named {
    std::string_view name;
    T value;
  };
  orvan::SmallVector<Named, 2> list_;
  orvan::DenseMap<std::string_view, size_t> index_;
};

}  // namespace vexil::text
