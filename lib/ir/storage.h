// Storage of types and attributes, private to the IR library.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "op_allocator.h"
#include "orvan/dense_map.h"
#include "vexil/ir/attributes.h"
#include "vexil/ir/context.h"
#include "vexil/ir/types.h"

namespace vexil {
class Operation;
}  // namespace vexil

namespace vexil::detail {

struct IntegerTypeStorage : TypeStorage {
  IntegerTypeStorage(Context *c, unsigned w, IntegerType::Signedness s)
      : TypeStorage(TypeKind::Integer, c), width(w), signedness(s) {}
  unsigned width;
  IntegerType::Signedness signedness;
};

struct FloatTypeStorage : TypeStorage {
  FloatTypeStorage(Context *c, orvan::FloatSemantics s)
      : TypeStorage(TypeKind::Float, c), semantics(s) {}
  orvan::FloatSemantics semantics;
};

// Ranked tensors, vectors and C arrays.
struct ShapedTypeStorage : TypeStorage {
  ShapedTypeStorage(TypeKind k, Context *c, std::vector<int64_t> shape, Type element)
      : TypeStorage(k, c), shape(std::move(shape)), element(element) {}
  std::vector<int64_t> shape;
  Type element;
};

// Unranked tensors, complex numbers, pointers and lvalues.
struct ElementTypeStorage : TypeStorage {
  ElementTypeStorage(TypeKind k, Context *c, Type element) : TypeStorage(k, c), element(element) {}
  Type element;
};

// Tuples (all members count as inputs) and function types.
struct TypeListStorage : TypeStorage {
  TypeListStorage(TypeKind k, Context *c, std::vector<Type> types, size_t numInputs)
      : TypeStorage(k, c), types(std::move(types)), numInputs(numInputs) {}
  std::vector<Type> types;
  size_t numInputs;
};

struct OpaqueTypeStorage : TypeStorage {
  OpaqueTypeStorage(Context *c, std::string v)
      : TypeStorage(TypeKind::EmitCOpaque, c), value(std::move(v)) {}
  std::string value;
};

struct IntegerAttrStorage : AttributeStorage {
  IntegerAttrStorage(Context *c, Type t, APInt v)
      : AttributeStorage(AttrKind::Integer, c), type(t), value(std::move(v)) {}
  Type type;
  APInt value;
};

struct FloatAttrStorage : AttributeStorage {
  FloatAttrStorage(Context *c, Type t, APFloat v)
      : AttributeStorage(AttrKind::Float, c), type(t), value(std::move(v)) {}
  Type type;
  APFloat value;
};

// Strings and opaque C text.
struct StringAttrStorage : AttributeStorage {
  StringAttrStorage(AttrKind k, Context *c, std::string v)
      : AttributeStorage(k, c), value(std::move(v)) {}
  std::string value;
  // The symbol this string names in the SymbolMap whose id this is (0:
  // none); see SymbolMap.
  mutable uint64_t symbolMapId = 0;
  mutable Operation *symbol = nullptr;
  // The flat symbol reference to this name, made on first use: a module
  // that calls a function many times holds one reference to it, found from
  // the string just looked up instead of a table of its own.
  mutable const AttributeStorage *flatSymbolRef = nullptr;
};

// The string attributes by their text, in one array of 16-byte slots: the
// text's keyed hash and the storage, whose own copy of the text is the key.
// A slot that held the text as well would be twice the size, and a module
// of a million names would look most of them up at random in a table
// twice the size of the cache; the storage is read to compare the text in
// either case.
class StringAttrTable {
 public:
  StringAttrTable() = default;
  StringAttrTable(const StringAttrTable &) = delete;
  StringAttrTable &operator=(const StringAttrTable &) = delete;
  ~StringAttrTable() { release(); }

  const StringAttrStorage *find(StringRef s) const {
    if (size_ == 0) return nullptr;
    uint64_t h = hashOf(s);
    for (size_t i = indexOf(h);; i = (i + 1) & mask_) {
      const Slot &slot = slots_[i];
      if (slot.hash == 0) return nullptr;
      if (slot.hash == h && orvan::denseKeysEqual(StringRef(slot.storage->value), s))
        return slot.storage;
    }
  }
  // The storage of s, made by make() when the table has none.
  template <typename Make>
  const StringAttrStorage *findOrInsert(StringRef s, Make &&make) {
    if ((size_ + 1) * 4 > capacity() * 3) grow();
    uint64_t h = hashOf(s);
    for (size_t i = indexOf(h);; i = (i + 1) & mask_) {
      Slot &slot = slots_[i];
      if (slot.hash == 0) {
        slot.storage = make();
        slot.hash = h;
        ++size_;
        return slot.storage;
      }
      if (slot.hash == h && orvan::denseKeysEqual(StringRef(slot.storage->value), s))
        return slot.storage;
    }
  }

 private:
  struct Slot {
    uint64_t hash;  // 0: empty
    const StringAttrStorage *storage;
  };
  size_t capacity() const { return slots_ ? mask_ + 1 : 0; }
  // The keyed hash, spread by 2^64 / phi so that the index, its high bits,
  // is well mixed.
  static uint64_t hashOf(StringRef s) {
    uint64_t h = orvan::hashBytes(s.data(), s.size()) * 0x9E3779B97F4A7C15ull;
    return h ? h : 1;
  }
  size_t indexOf(uint64_t h) const { return static_cast<size_t>(h >> shift_); }
  void grow() {
    size_t oldCapacity = capacity();
    size_t newCapacity = oldCapacity ? oldCapacity * 2 : 64;
    Slot *old = slots_;
    // Zeroed memory is an array of empty slots.
    slots_ = static_cast<Slot *>(orvan::allocateLarge(newCapacity * sizeof(Slot)));
    std::memset(static_cast<void *>(slots_), 0, newCapacity * sizeof(Slot));
    mask_ = newCapacity - 1;
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(newCapacity));
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].hash == 0) continue;
      size_t j = indexOf(old[i].hash);
      while (slots_[j].hash != 0) j = (j + 1) & mask_;
      slots_[j] = old[i];
    }
    if (old) orvan::freeLarge(old, oldCapacity * sizeof(Slot));
  }
  void release() {
    if (slots_) orvan::freeLarge(slots_, capacity() * sizeof(Slot));
    slots_ = nullptr;
  }

  Slot *slots_ = nullptr;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t size_ = 0;
};

struct ArrayAttrStorage : AttributeStorage {
  ArrayAttrStorage(Context *c, std::vector<Attribute> v)
      : AttributeStorage(AttrKind::Array, c), elements(std::move(v)) {}
  std::vector<Attribute> elements;
};

struct SymbolRefAttrStorage : AttributeStorage {
  SymbolRefAttrStorage(Context *c, StringAttr root, std::vector<StringAttr> nested)
      : AttributeStorage(AttrKind::SymbolRef, c), root(root), nested(std::move(nested)) {}
  StringAttr root;
  std::vector<StringAttr> nested;
};

struct TypeAttrStorage : AttributeStorage {
  TypeAttrStorage(Context *c, Type t) : AttributeStorage(AttrKind::Type, c), type(t) {}
  Type type;
};

// Dense integer and float elements, packed (DenseElementsAttr describes the
// layout): no object per element, so that a table of millions of elements
// takes about its raw size.
struct DenseElementsStorage : AttributeStorage {
  DenseElementsStorage(AttrKind k, Context *c, Type t, int64_t n, unsigned bits,
                       orvan::FloatSemantics sem, std::vector<uint8_t> d)
      : AttributeStorage(k, c),
        type(t),
        numElements(n),
        bitWidth(bits),
        byteWidth(DenseElementsAttr::getStorageBytes(bits)),
        semantics(sem),
        data(std::move(d)) {}
  Type type;
  int64_t numElements;
  unsigned bitWidth;
  size_t byteWidth;
  // Of the elements of a DenseFloat.
  orvan::FloatSemantics semantics;
  std::vector<uint8_t> data;
  // The elements as APInt or APFloat values, made once for getRawValues.
  mutable std::once_flag expandOnce;
  mutable std::vector<APInt> expandedInts;
  mutable std::vector<APFloat> expandedFloats;

  size_t numStored() const { return data.size() / byteWidth; }
  const uint8_t *element(size_t i) const { return data.data() + i * byteWidth; }
};

// Lets string-keyed tables be searched with a StringRef, without making a
// std::string for every lookup.
struct StringKeyHash {
  using is_transparent = void;
  size_t operator()(StringRef s) const { return orvan::DenseHash<StringRef>()(s); }
};
template <typename V>
using StringKeyMap = std::unordered_map<std::string, V, StringKeyHash, std::equal_to<>>;

// Whether a word holds a zero byte.
template <typename Word>
inline bool hasZeroByte(Word w) {
  constexpr Word ones = static_cast<Word>(~Word(0)) / 0xFF;
  return ((w - ones) & ~w & (ones << 7)) != 0;
}

// Copies size bytes, between one and two words, as two words that overlap
// where size is not twice a word, and tells whether they hold no NUL.
template <typename Word>
inline bool copyTwoWords(const char *p, size_t size, char *out) {
  Word lo, hi;
  std::memcpy(&lo, p, sizeof(Word));
  std::memcpy(&hi, p + size - sizeof(Word), sizeof(Word));
  std::memcpy(out, &lo, sizeof(Word));
  std::memcpy(out + size - sizeof(Word), &hi, sizeof(Word));
  return !hasZeroByte(lo) && !hasZeroByte(hi);
}

// Copies a name of 0 to 16 bytes to `out` in at most four loads and four
// stores, which overlap for sizes between the powers of two, and tells
// whether it holds no NUL.
inline bool copyShortName(const char *p, size_t size, char *out) {
  if (size >= 8) return copyTwoWords<uint64_t>(p, size, out);
  if (size >= 4) return copyTwoWords<uint32_t>(p, size, out);
  if (size == 0) return true;
  char first = p[0], middle = p[size / 2], last = p[size - 1];
  out[0] = first;
  out[size / 2] = middle;
  out[size - 1] = last;
  return first != 0 && middle != 0 && last != 0;
}

// The storage of attributes, packed into chunks: a module of many distinct
// strings or symbols makes an attribute or two per name, and from the heap
// each would cost a malloc, a free and a header. The attributes are
// destroyed, in the order they were made, when the arena goes.
class AttributeArena {
 public:
  AttributeArena() = default;
  AttributeArena(const AttributeArena &) = delete;
  AttributeArena &operator=(const AttributeArena &) = delete;
  ~AttributeArena() {
    for (AttributeStorage *storage : made_) storage->~AttributeStorage();
    for (void *chunk : chunks_) ::operator delete(chunk);
  }

  template <typename StorageT, typename... Args>
  StorageT *make(Args &&...args) {
    static_assert(alignof(StorageT) <= kAlign, "the arena aligns as the heap does");
    constexpr size_t bytes = (sizeof(StorageT) + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<size_t>(end_ - cursor_) < bytes) newChunk(bytes);
    // The slot in made_ first, so that a failure to grow it leaves no
    // attribute whose destructor would never run.
    made_.push_back(nullptr);
    StorageT *storage;
    try {
      storage = new (cursor_) StorageT(std::forward<Args>(args)...);
    } catch (...) {
      made_.pop_back();
      throw;
    }
    cursor_ += bytes;
    made_.back() = storage;
    return storage;
  }

 private:
  // What the heap aligns a chunk to, and every attribute in it.
  static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static constexpr size_t kChunkSize = 16 * 1024;
  void newChunk(size_t atLeast) {
    size_t size = atLeast > kChunkSize ? atLeast : kChunkSize;
    chunks_.reserve(chunks_.size() + 1);
    char *chunk = static_cast<char *>(::operator new(size));
    chunks_.push_back(chunk);
    cursor_ = chunk;
    end_ = chunk + size;
  }
  std::vector<AttributeStorage *> made_;
  std::vector<void *> chunks_;
  char *cursor_ = nullptr;
  char *end_ = nullptr;
};

struct ContextImpl {
  // Declared first, destroyed last: the operations' storage.
  OperationAllocator operations;
  // Types are uniqued by a key that spells out their kind and parameters.
  StringKeyMap<std::unique_ptr<TypeStorage>> types;
  // The types the parser asks for at nearly every operation, found without
  // building a key: integers of the common widths, and the types without
  // parameters (index, none, the size types) and floats by kind.
  static constexpr unsigned kCachedIntegerWidths = 129;
  const TypeStorage *integerTypes[3][kCachedIntegerWidths] = {};
  const TypeStorage *plainTypes[64] = {};
  const TypeStorage *floatTypes[16] = {};
  // Function and tuple types by an unkeyed mix of their members, in front
  // of the keyed table: a parser asks for the same few signatures again and
  // again. A slot is only a guess, checked member by member, so colliding
  // input costs at most the keyed lookup it falls back to.
  static constexpr unsigned kTypeListCacheBits = 8;
  const TypeListStorage *typeLists[1u << kTypeListCacheBits] = {};
  AttributeArena attributes;
  // Small integer attributes and strings are shared to keep large modules
  // compact.
  // The tables are open-addressing maps: a module of a million symbols
  // looks each name up several times, and a node-based map pays a cache miss
  // per node on the way.
  struct IntKey {
    const void *type = nullptr;
    uint64_t value = 0;
    bool operator==(const IntKey &o) const { return type == o.type && value == o.value; }
  };
  struct IntKeyHash {
    size_t operator()(const IntKey &k) const {
      return std::hash<const void *>()(k.type) * 0x9E3779B97F4A7C15ull +
             std::hash<uint64_t>()(k.value);
    }
  };
  orvan::DenseMap<IntKey, Attribute, IntKeyHash> smallInts;
  StringAttrTable strings;
  orvan::DenseMap<const void *, Attribute> typeAttrs;
  // Nested symbol references by the storages of all their names (a flat
  // one is held by its name's storage), so that equal references compare
  // equal.
  std::map<std::vector<const void *>, Attribute> nestedSymbolRefs;
  Attribute unit;
  // Keys and values point into internedText, whose strings never move.
  orvan::DenseMap<StringRef, StringRef> interned;
  std::deque<std::string> internedText;
  // Interned strings by the address of their bytes: a string that is
  // interned already (the names an operation is made with mostly are) is
  // known by its address without hashing its bytes. A slot holds only
  // strings of internedText; a miss asks the table.
  static constexpr size_t kInternedByAddressSize = 64;
  StringRef internedByAddress[kInternedByAddressSize] = {};
  static size_t internedByAddressSlot(const char *data) {
    return (reinterpret_cast<uintptr_t>(data) >> 3) % kInternedByAddressSize;
  }
  // Value names (Context::saveName), packed into chunks.
  std::vector<std::unique_ptr<char[]>> nameChunks;
  char *nameCursor = nullptr;
  size_t nameRoom = 0;
  StringKeyMap<std::unique_ptr<FileInfo>> files;
  std::set<std::string> loadedDialects;

  template <typename StorageT, typename... Args>
  Type getType(StringRef key, Args &&...args) {
    auto it = types.find(key);
    if (it != types.end()) return Type(it->second.get());
    auto storage = std::make_unique<StorageT>(std::forward<Args>(args)...);
    Type t(storage.get());
    types.emplace(std::string(key), std::move(storage));
    return t;
  }
  // The type of key, null when there is none yet: a caller whose storage
  // takes copies of its parameters makes them only when it must.
  const TypeStorage *findType(StringRef key) const {
    auto it = types.find(key);
    return it != types.end() ? it->second.get() : nullptr;
  }
  template <typename StorageT, typename... Args>
  const StorageT *makeAttr(Args &&...args) {
    return attributes.make<StorageT>(std::forward<Args>(args)...);
  }
};

// Builds type keys: the kind and each parameter in a fixed binary layout.
// Short keys (most of them) stay in the object: a lookup of an existing
// type allocates nothing.
class TypeKey {
 public:
  explicit TypeKey(TypeKind k) { append(reinterpret_cast<const char *>(&k), 1); }
  TypeKey(const TypeKey &) = delete;
  TypeKey &operator=(const TypeKey &) = delete;
  TypeKey &add(uint64_t v) {
    append(reinterpret_cast<const char *>(&v), sizeof(v));
    return *this;
  }
  TypeKey &add(Type t) { return add(reinterpret_cast<uint64_t>(t.getImpl())); }
  TypeKey &add(StringRef s) {
    add(static_cast<uint64_t>(s.size()));
    append(s.data(), s.size());
    return *this;
  }
  StringRef str() const {
    return overflow_.empty() ? StringRef(inline_, size_) : StringRef(overflow_);
  }

 private:
  void append(const char *data, size_t n) {
    if (overflow_.empty() && size_ + n <= sizeof(inline_)) {
      std::memcpy(inline_ + size_, data, n);
      size_ += n;
      return;
    }
    if (overflow_.empty()) overflow_.assign(inline_, size_);
    overflow_.append(data, n);
  }
  char inline_[96];
  size_t size_ = 0;
  std::string overflow_;
};

struct ContextAccess {
  static ContextImpl &get(Context *ctx) { return *ctx->impl_; }
};

inline ContextImpl &getContextImpl(Context *ctx) { return ContextAccess::get(ctx); }

}  // namespace vexil::detail
