// A hash map that keeps its entries in one array (open addressing, linear
// probing): a lookup is one multiplication and, as a rule, one cache line;
// an insertion allocates only when the array grows. Erasing shifts later
// entries back instead of leaving tombstones, so the map never degrades.
//
// Keys and values must be default-constructible and movable; pointers to
// values stay valid until the next insertion or erasure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "orvan/large_memory.h"

namespace orvan {

// The key of hashBytes: 128 random bits drawn from the system when the
// library is loaded, before any table can be filled, and fixed for the rest
// of the process.
extern __attribute__((visibility("default"))) uint64_t gHashKey[2];

namespace detail {
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
inline void sipRound(uint64_t &v0, uint64_t &v1, uint64_t &v2, uint64_t &v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}
}  // namespace detail

// A keyed hash of bytes (SipHash-1-3) for the names the tables hold: value
// names, symbols, strings, op and attribute names all come from the input,
// and with an unkeyed hash names can be made offline that share one hash,
// pile into one run of a table and make every lookup scan it. Without the
// key, which is secret and differs per process, no such names can be found.
// Nothing the tables produce depends on the key: they are only looked up.
__attribute__((always_inline)) inline uint64_t hashBytes(const char *data, size_t size) {
  const uint64_t k0 = gHashKey[0], k1 = gHashKey[1];
  uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
  uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
  uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
  uint64_t v3 = k1 ^ 0x7465646279746573ull;
  const uint64_t last = static_cast<uint64_t>(size) << 56;
  while (size >= 8) {
    uint64_t word;
    std::memcpy(&word, data, 8);
    v3 ^= word;
    detail::sipRound(v0, v1, v2, v3);
    v0 ^= word;
    data += 8;
    size -= 8;
  }
  // The last 0 to 7 bytes by fixed-size loads, which compile to moves
  // rather than a call.
  uint64_t word = 0;
  if (size >= 4) {
    uint32_t first, tail;
    std::memcpy(&first, data, 4);
    std::memcpy(&tail, data + size - 4, 4);
    word = first | static_cast<uint64_t>(tail) << ((size - 4) * 8);
  } else if (size != 0) {
    word = static_cast<unsigned char>(data[0]) |
           static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << ((size / 2) * 8) |
           static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1])) << ((size - 1) * 8);
  }
  word |= last;
  v3 ^= word;
  detail::sipRound(v0, v1, v2, v3);
  v0 ^= word;
  v2 ^= 0xff;
  detail::sipRound(v0, v1, v2, v3);
  detail::sipRound(v0, v1, v2, v3);
  detail::sipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// The hash DenseMap and ScopedHashTable use unless told otherwise.
template <typename K>
struct DenseHash : std::hash<K> {};
template <>
struct DenseHash<std::string_view> {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    return static_cast<size_t>(hashBytes(s.data(), s.size()));
  }
};
template <>
struct DenseHash<std::string> : DenseHash<std::string_view> {};

// A faster hash of bytes without a key, for tables whose keys the program
// fixes (the operation names it knows) and input cannot add to: eight bytes
// per multiplication.
struct UnkeyedStringHash {
  size_t operator()(std::string_view s) const {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char *data = s.data();
    size_t size = s.size();
    uint64_t h = size * kMul;
    while (size >= 8) {
      uint64_t word;
      std::memcpy(&word, data, 8);
      h = (h ^ word) * kMul;
      h ^= h >> 32;
      data += 8;
      size -= 8;
    }
    if (size != 0) {
      uint64_t word;
      if (size >= 4) {
        uint32_t first, last;
        std::memcpy(&first, data, 4);
        std::memcpy(&last, data + size - 4, 4);
        word = first | static_cast<uint64_t>(last) << 32;
      } else {
        word = static_cast<unsigned char>(data[0]) |
               static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8 |
               static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1])) << 16;
      }
      h = (h ^ word) * kMul;
      h ^= h >> 32;
    }
    return static_cast<size_t>(h);
  }
};

// Whether two keys are equal. A full hash has already matched, so this
// almost always confirms; for the short names the tables hold, fixed-size
// loads do that without a call to the library's memcmp.
template <typename K>
inline bool denseKeysEqual(const K &a, const K &b) {
  return a == b;
}
inline bool equalBytes(const char *a, const char *b, size_t size) {
  auto load8 = [](const char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  auto load4 = [](const char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  if (size >= 8) {
    if (size > 16) return std::memcmp(a, b, size) == 0;
    return load8(a) == load8(b) && load8(a + size - 8) == load8(b + size - 8);
  }
  if (size >= 4) return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
  for (size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
template <>
inline bool denseKeysEqual(const std::string_view &a, const std::string_view &b) {
  return a.size() == b.size() && (a.data() == b.data() || equalBytes(a.data(), b.data(), a.size()));
}

template <typename K, typename V, typename Hash = DenseHash<K>>
class DenseMap {
 public:
  DenseMap() : salt_(reinterpret_cast<uintptr_t>(this) * 0xD6E8FEB86659FD93ull) {}
  DenseMap(const DenseMap &) = delete;
  DenseMap &operator=(const DenseMap &) = delete;
  DenseMap(DenseMap &&o) noexcept : salt_(0) { swap(o); }
  DenseMap &operator=(DenseMap &&o) noexcept {
    swap(o);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

  V *find(const K &key) {
    if (size_ == 0) return nullptr;
    size_t h = hashOf(key);
    for (size_t i = indexOf(h);; i = (i + 1) & mask_) {
      Slot &s = slots_[i];
      if (s.hash == 0) return nullptr;
      if (s.hash == h && denseKeysEqual(s.key, key)) return &s.value;
    }
  }
  const V *find(const K &key) const { return const_cast<DenseMap *>(this)->find(key); }
  bool contains(const K &key) const { return find(key) != nullptr; }
  size_t count(const K &key) const { return contains(key) ? 1 : 0; }

  // The value of key, default-constructed first when key is new; the flag
  // says whether it was.
  std::pair<V *, bool> tryEmplace(const K &key) {
    if ((size_ + 1) * 4 > capacity() * 3) grow();
    size_t h = hashOf(key);
    for (size_t i = indexOf(h);; i = (i + 1) & mask_) {
      Slot &s = slots_[i];
      if (s.hash == 0) {
        s.hash = h;
        s.key = key;
        ++size_;
        return {&s.value, true};
      }
      if (s.hash == h && denseKeysEqual(s.key, key)) return {&s.value, false};
    }
  }
  V &operator[](const K &key) { return *tryEmplace(key).first; }

  bool erase(const K &key) {
    if (size_ == 0) return false;
    size_t h = hashOf(key);
    size_t i = indexOf(h);
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].hash == 0) return false;
      if (slots_[i].hash == h && denseKeysEqual(slots_[i].key, key)) break;
    }
    // Move back every later entry of the run whose home is at or before the
    // hole, so that no probe sequence crosses an empty slot.
    for (size_t j = (i + 1) & mask_; slots_[j].hash != 0; j = (j + 1) & mask_) {
      size_t home = indexOf(slots_[j].hash);
      bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (!movable) continue;
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
    slots_[i] = Slot();
    --size_;
    return true;
  }

  // Empties the map and keeps its array for the entries to come.
  void clearKeepingCapacity() {
    for (size_t i = 0; slots_ && i <= mask_; ++i) slots_[i] = Slot();
    size_ = 0;
  }

  void clear() {
    slots_.reset();
    mask_ = 0;
    shift_ = 64;
    size_ = 0;
  }

  // Calls fn(key, value) for every entry, in no particular order.
  template <typename Fn>
  void forEach(Fn &&fn) const {
    for (size_t i = 0; slots_ && i <= mask_; ++i)
      if (slots_[i].hash != 0) fn(slots_[i].key, slots_[i].value);
  }

 private:
  struct Slot {
    size_t hash = 0;  // 0: empty
    K key{};
    V value{};
  };

  // Hashes such as std::hash of a pointer are the identity: multiplying by
  // 2^64 / phi spreads them, and the index takes the well-mixed high bits.
  // Each map salts the hash its own way: filling one map in the slot order
  // of another that hashes alike would pile every key into one run, and
  // make linear probing quadratic.
  size_t hashOf(const K &key) const {
    size_t h =
        static_cast<size_t>((static_cast<uint64_t>(Hash()(key)) ^ salt_) * 0x9E3779B97F4A7C15ull);
    return h ? h : 1;
  }
  size_t indexOf(size_t h) const { return static_cast<size_t>(h >> shift_); }

  void grow() {
    size_t oldCapacity = capacity();
    size_t newCapacity = oldCapacity ? oldCapacity * 2 : 16;
    SlotArray old = std::move(slots_);
    slots_ = SlotArray(newCapacity);
    mask_ = newCapacity - 1;
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(newCapacity));
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].hash == 0) continue;
      size_t j = indexOf(old[i].hash);
      while (slots_[j].hash != 0) j = (j + 1) & mask_;
      slots_[j] = std::move(old[i]);
    }
  }

  void swap(DenseMap &o) {
    std::swap(slots_, o.slots_);
    std::swap(mask_, o.mask_);
    std::swap(shift_, o.shift_);
    std::swap(size_, o.size_);
    std::swap(salt_, o.salt_);
  }

  // The slot array, on huge pages when large: lookups land at random in
  // it, and a large map would otherwise pay a page walk on most of them.
  class SlotArray {
   public:
    SlotArray() = default;
    explicit SlotArray(size_t count)
        : slots_(static_cast<Slot *>(allocateLarge(count * sizeof(Slot)))), count_(count) {
      std::uninitialized_value_construct_n(slots_, count);
    }
    SlotArray(SlotArray &&o) noexcept : slots_(o.slots_), count_(o.count_) {
      o.slots_ = nullptr;
      o.count_ = 0;
    }
    SlotArray &operator=(SlotArray &&o) noexcept {
      if (this != &o) {
        reset();
        std::swap(slots_, o.slots_);
        std::swap(count_, o.count_);
      }
      return *this;
    }
    ~SlotArray() { reset(); }
    void reset() {
      if (!slots_) return;
      std::destroy_n(slots_, count_);
      freeLarge(slots_, count_ * sizeof(Slot));
      slots_ = nullptr;
      count_ = 0;
    }
    Slot &operator[](size_t i) const { return slots_[i]; }
    explicit operator bool() const { return slots_ != nullptr; }

   private:
    Slot *slots_ = nullptr;
    size_t count_ = 0;
  };

  SlotArray slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t size_ = 0;
  uint64_t salt_;
};

}  // namespace orvan
