// The printer of operations in the textual form (docs/textual-form.md, Operations).
// The values and blocks of a region are numbered before its operations are
// printed, so that uses printed before their definitions (branches back and
// forth) get the right names.
#include "vexil/text/printer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lexer.h"
#include "orvan/dense_map.h"
#include "orvan/large_memory.h"
#include "orvan/small_vector.h"
#include "printing.h"
#include "vexil/dialects/emitc.h"
#include "vexil/ir/ir.h"

namespace vexil {
namespace {

class OperationPrinter {
 public:
  OperationPrinter(raw_ostream &os, const PrintOptions &options)
      : os_(&os), options_(options), facts_(kindTable().facts) {}

  void print(Operation *op) {
    root_ = op;
    // With one region, the operations directly in it are numbered one at a
    // time, right before each is printed, and their tables emptied after:
    // what a function's names need stays small and in cache whatever the
    // size of the module. The type aliases need every type first.
    lazy_ = op->getNumRegions() == 1;
    if (!options_.printGeneric) {
      countTypesIn(op);
      chooseTypeAliases();
    }
    if (lazy_)
      numberTop(op);
    else
      number(op);
    if (isImplicitModule(op)) {
      // The file's operations, which the reader wraps in a module again.
      for (Operation &child : op->getRegion(0).front()) {
        printOp(&child, 0);
        (*os_) << '\n';
      }
      return;
    }
    printOp(op, 0);
    (*os_) << '\n';
  }

  // A top module that the short form leaves out: one that the reader of its
  // operations would make again, the same (no attributes, no location to
  // keep, and not holding exactly one module, which the reader would take
  // for the top).
  bool isImplicitModule(Operation *op) const {
    if (options_.printGeneric || options_.printLocations ||
        op->getKind() != OpKind::builtin_ModuleOp || op->getParentOp() || !op->getAttrs().empty() ||
        op->getNumRegions() != 1 || !op->getRegion(0).hasOneBlock())
      return false;
    Block &body = op->getRegion(0).front();
    if (body.empty()) return false;
    return !(&body.front() == &body.back() && body.front().getKind() == OpKind::builtin_ModuleOp);
  }

  //===--- one top-level operation at a time ----------------------------===//

  // Starts printing module, whose body is still empty, into os, from
  // where os stands. The module must have no results, attributes or
  // arguments, as a module that the reader makes for a file of operations
  // has none.
  bool beginStream(Operation *module, raw_ostream &os) {
    if (module->getNumResults() || !module->getAttrs().empty() || module->getNumRegions() != 1 ||
        !module->getRegion(0).hasOneBlock() || !module->getRegion(0).front().empty() ||
        module->getRegion(0).front().getNumArguments())
      return false;
    os_ = &os;
    streamBase_ = os.tell();
    streaming_ = true;
    root_ = module;
    lazy_ = true;
    numberTop(module);
    // The generic form and locations print the module itself, around its
    // operations, as printOp writes an operation with a region.
    explicitModule_ = options_.printGeneric || options_.printLocations;
    if (explicitModule_) {
      (*os_) << module->getName();
      printGenericHead(module);
      (*os_) << " {\n";
    }
    return true;
  }

  // Prints op, just appended to the module's body; false when op is one
  // whose text may depend on what follows it (a value of the top level, a
  // name of another operation), which only printing the module whole gets
  // right.
  bool printNext(Operation *op) {
    if (!streaming_ || declined_ || op->getParentOp() != root_ || op->getNumResults()) {
      declined_ = true;
      return false;
    }
    ++streamed_;
    // The types nested in op are counted while its regions are numbered,
    // which visits them in the same order as the count of the whole module.
    countWhileNaming_ = !options_.printGeneric;
    if (countWhileNaming_) {
      countingTop_ = true;
      countTypes(op);
      countingTop_ = false;
    }
    printOp(op, explicitModule_ ? 2 : 0);
    (*os_) << '\n';
    return !declined_;
  }

  // Ends the module's text. What was written becomes the module's text
  // once header is put before it and every edit is made (the type aliases
  // chosen from every operation's types, each aliased type replaced by its
  // name); both are empty when the module has no alias. False when the
  // whole module must be printed instead.
  bool finishStream(std::string &header, std::vector<TextEdit> &edits) {
    header.clear();
    edits.clear();
    if (!streaming_ || declined_) return false;
    // A module of no operations prints as `module {}`, which only the whole
    // module's printer writes.
    if (!streamed_) return false;
    if (explicitModule_) {
      (*os_) << '}';
      printOpEnd(root_, false);
      (*os_) << '\n';
    } else if (!isImplicitModule(root_)) {
      return false;
    }
    if (options_.printGeneric) return true;
    // The order of the whole module's count: every top-level operation's
    // own types first, then those nested in each operation in turn.
    for (const detail::TypeStorage *t : nestedOrder_)
      if (!streamTypes_.find(t)->inTop) topOrder_.push_back(t);
    for (const detail::TypeStorage *t : topOrder_) {
      typeOrder_.push_back(Type(t));
      typeUses_[t] = streamTypes_.find(t)->uses;
    }
    orvan::raw_string_ostream headerOs(header);
    raw_ostream *out = os_;
    os_ = &headerOs;
    // The spellings chosen here are aliases only: those of every type
    // printed so far are in the text already.
    typeSpellings_.clear();
    lastType_ = nullptr;
    chooseTypeAliases();
    headerOs.flush();
    os_ = out;
    for (const TypeMark &m : marks_)
      if (const Spelling *alias = typeSpellings_.find(m.type))
        edits.push_back(
            TextEdit{m.offset, m.size, StringRef(typeText_).substr(alias->offset, alias->size)});
    return true;
  }

 private:
  //===--- names ----------------------------------------------------------===//

  // A printed name without its sigil, spelled from parts so that no name
  // needs a string of its own: a number (text null), or text followed by
  // `_n` when n is not 0. Text points into the names the context keeps.
  // Every spelling has one key: a name read from the input that looks like
  // a number or ends in `_n` is split the same way, so that equal keys are
  // equal spellings.
  struct NameKey {
    NameKey() = default;
    NameKey(const char *t, uint32_t s, uint32_t number) : text(t), size(s), n(number) {}
    const char *text = nullptr;
    uint32_t size = 0;
    uint32_t n = 0;
    bool operator==(const NameKey &o) const {
      return n == o.n && size == o.size && (text == nullptr) == (o.text == nullptr) &&
             (size == 0 || orvan::equalBytes(text, o.text, size));
    }
  };
  // Names come from the input: a keyed hash of their text.
  struct NameKeyHash {
    size_t operator()(const NameKey &k) const {
      uint64_t h = k.text ? orvan::hashBytes(k.text, k.size) : 0x51ED27u;
      return static_cast<size_t>(h ^ (static_cast<uint64_t>(k.n) * 0x9E3779B97F4A7C15ull));
    }
  };

  // The decimal s spells without leading zeros, when it fits in 32 bits.
  static bool readNumber(StringRef s, uint32_t &n) {
    if (s.empty() || s.size() > 10 || (s[0] == '0' && s.size() > 1)) return false;
    uint64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > UINT32_MAX) return false;
    n = static_cast<uint32_t>(v);
    return true;
  }

  static NameKey keyOf(StringRef name) {
    uint32_t n;
    if (readNumber(name, n)) return NameKey(nullptr, 0, n);
    size_t cut = name.rfind('_');
    if (cut != StringRef::npos && readNumber(name.substr(cut + 1), n) && n != 0)
      return NameKey(name.data(), static_cast<uint32_t>(cut), n);
    return NameKey(name.data(), static_cast<uint32_t>(name.size()), 0);
  }

  // Most names are the input's, without a suffix: one copy, written where
  // the name is used.
  [[gnu::always_inline]] void writeName(char sigil, const NameKey &k) {
    if (k.text && !k.n) [[likely]] {
      os_->writePrefixed(sigil, k.text, k.size);
      return;
    }
    writeNameSlow(sigil, k);
  }

  [[gnu::noinline]] void writeNameSlow(char sigil, const NameKey &k) {
    if (!k.text) {
      char prefix[1] = {sigil};
      os_->writeNumbered(StringRef(prefix, 1), k.n);
      return;
    }
    os_->writePrefixed(sigil, k.text, k.size);
    if (k.n) os_->writeNumbered("_", k.n);
  }

  // A block's label: text as for values, or the generated bbN (and bbN_s
  // where that meets a label of the input).
  struct BlockKey {
    NameKey name;
    uint32_t suffix = 0;
    bool generated = false;
    bool operator==(const BlockKey &o) const {
      return generated == o.generated && suffix == o.suffix && name == o.name;
    }
  };
  struct BlockKeyHash {
    size_t operator()(const BlockKey &k) const {
      return NameKeyHash()(k.name) ^ (static_cast<size_t>(k.suffix) << 1) ^
             static_cast<size_t>(k.generated);
    }
  };

  static BlockKey blockKeyOf(StringRef label) {
    BlockKey key;
    uint32_t n;
    if (label.size() > 2 && label.substr(0, 2) == "bb" && readNumber(label.substr(2), n)) {
      key.generated = true;
      key.name = NameKey(nullptr, 0, n);
      return key;
    }
    size_t cut = label.rfind('_');
    uint32_t s;
    if (cut != StringRef::npos && cut > 2 && label.substr(0, 2) == "bb" &&
        readNumber(label.substr(2, cut - 2), n) && readNumber(label.substr(cut + 1), s) && s != 0) {
      key.generated = true;
      key.name = NameKey(nullptr, 0, n);
      key.suffix = s;
      return key;
    }
    key.name = keyOf(label);
    // A label that is a number is text here: only values are numbered.
    if (!key.name.text) key.name = NameKey{label.data(), static_cast<uint32_t>(label.size()), 0};
    return key;
  }

  // The key of base + "_" + suffix, base being a label of the input or the
  // generated one (given empty).
  static BlockKey suffixed(StringRef given, unsigned index, uint32_t suffix) {
    BlockKey key;
    if (given.empty()) {
      key.generated = true;
      key.name = NameKey(nullptr, 0, index);
      key.suffix = suffix;
      return key;
    }
    BlockKey base = blockKeyOf(given);
    if (base.generated && base.suffix == 0) {
      base.suffix = suffix;
      return base;
    }
    key.name = NameKey{given.data(), static_cast<uint32_t>(given.size()), suffix};
    return key;
  }

  void writeBlockName(const BlockKey &k) {
    if (!k.generated) {
      writeName('^', k.name);
      return;
    }
    os_->writeNumbered("^bb", k.name.n);
    if (k.suffix) os_->writeNumbered("_", k.suffix);
  }

  // A value's printed name, and whether its definition has been written: a
  // short form states the type of a binding only when its value comes later
  // in the text. The text of a value's name is always the name the context
  // keeps for it, so an entry holds the value, with both flags in the low
  // bits of its address, and the rest of the key: 16 bytes.
  struct ValueName {
    static constexpr uintptr_t kText = 1, kWritten = 2, kFlags = 3;
    uintptr_t value = 0;  // 0: an empty place of the table
    uint32_t size = 0;
    uint32_t n = 0;
    const detail::ValueImpl *impl() const {
      return reinterpret_cast<const detail::ValueImpl *>(value & ~kFlags);
    }
    NameKey key() const { return NameKey(value & kText ? impl()->name : nullptr, size, n); }
    bool written() const { return value & kWritten; }
    void markWritten() { value |= kWritten; }
  };
  static_assert(alignof(detail::ValueImpl) > ValueName::kFlags);

  // The names of values by value: open addressing on the value's address,
  // which the input does not choose, so no key is needed. No hash is kept:
  // comparing the address is as cheap.
  class ValueTable {
   public:
    ValueTable() = default;
    ValueTable(const ValueTable &) = delete;
    ValueTable &operator=(const ValueTable &) = delete;
    ~ValueTable() { freePlaces(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

    ValueName *find(const detail::ValueImpl *v) {
      if (size_ == 0) return nullptr;
      uintptr_t want = reinterpret_cast<uintptr_t>(v);
      for (size_t i = indexOf(v);; i = (i + 1) & mask_) {
        ValueName &s = slots_[i];
        if ((s.value & ~ValueName::kFlags) == want) return &s;
        if (s.value == 0) return nullptr;
      }
    }

    // v's entry when it is in the first place v may take, else null.
    ValueName *findAtHome(const detail::ValueImpl *v) {
      if (size_ == 0) return nullptr;
      ValueName &s = slots_[indexOf(v)];
      return (s.value & ~ValueName::kFlags) == reinterpret_cast<uintptr_t>(v) ? &s : nullptr;
    }

    // Names v, not written yet; a name it had is replaced.
    void insert(const detail::ValueImpl *v, const NameKey &key) {
      if ((size_ + 1) * 4 > capacity() * 3) rehash(std::max<size_t>(capacity() * 2, 16));
      uintptr_t want = reinterpret_cast<uintptr_t>(v);
      size_t i = indexOf(v);
      while (slots_[i].value != 0 && (slots_[i].value & ~ValueName::kFlags) != want)
        i = (i + 1) & mask_;
      ValueName &s = slots_[i];
      if (s.value == 0) ++size_;
      s.value = want | (key.text ? ValueName::kText : 0);
      s.size = key.size;
      s.n = key.n;
    }

    // Room for count more entries without growing.
    void reserve(size_t count) {
      size_t needed = size_ + count;
      if (needed * 4 <= capacity() * 3) return;
      size_t capacity = 16;
      while (needed * 4 > capacity * 3) capacity *= 2;
      rehash(capacity);
    }

    // A place is empty when its value is: the rest is not looked at then.
    void clearKeepingCapacity() {
      emptyPlaces(slots_, capacity());
      size_ = 0;
    }

    void clear() {
      freePlaces();
      size_ = 0;
    }

   private:
    // Values lie at a fixed stride in memory, whose multiple of 2^64 / phi
    // may come close to a fraction of few places: a second round of mixing
    // keeps consecutive values from filling neighbouring places.
    size_t indexOf(const detail::ValueImpl *v) const {
      uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)) * 0xFF51AFD7ED558CCDull;
      x ^= x >> 32;
      return static_cast<size_t>((x * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void rehash(size_t newCapacity) {
      ValueName *old = slots_;
      size_t oldCapacity = capacity();
      slots_ = static_cast<ValueName *>(orvan::allocateLarge(newCapacity * sizeof(ValueName)));
      emptyPlaces(slots_, newCapacity);
      mask_ = newCapacity - 1;
      shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(newCapacity));
      for (size_t i = 0; i < oldCapacity; ++i) {
        if (old[i].value == 0) continue;
        size_t j = indexOf(old[i].impl());
        while (slots_[j].value != 0) j = (j + 1) & mask_;
        slots_[j] = old[i];
      }
      if (old) orvan::freeLarge(old, oldCapacity * sizeof(ValueName));
    }

    // A large table has only each place's value cleared, half of its bytes.
    static void emptyPlaces(ValueName *slots, size_t count) {
      if (count <= 1024) {
        if (count) std::memset(static_cast<void *>(slots), 0, count * sizeof(ValueName));
        return;
      }
      for (size_t i = 0; i < count; ++i) slots[i].value = 0;
    }

    void freePlaces() {
      if (slots_) orvan::freeLarge(slots_, capacity() * sizeof(ValueName));
      slots_ = nullptr;
      mask_ = 0;
      shift_ = 64;
    }

    ValueName *slots_ = nullptr;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t size_ = 0;
  };
  using BlockTable = orvan::DenseMap<const Block *, BlockKey>;

  // Empties a table for the next operation in time proportional to what it
  // held: one that grew for a large operation is let go.
  template <typename Table>
  static void reset(Table &table) {
    if (table.capacity() > 1024 && table.size() * 8 < table.capacity())
      table.clear();
    else if (!table.empty())
      table.clearKeepingCapacity();
  }

  // A value keeps the name the input gave it, made unique where it would
  // meet a name visible at its place (`x`, `x_1`, ...); one without a name
  // gets the next number of its function, since numbering restarts in every
  // function. A block keeps its label, unique within its region, or gets
  // ^bbN by its place there. The values a region defines are named before
  // the regions nested in it, so that a nested name never takes one that a
  // later use in the nested region could mean (a use may come before its
  // definition in a region of several blocks); sibling regions may reuse
  // names. An explicit stack rather than recursion, so that IR nested
  // deeper than the machine stack allows (built in C++; the parser stops at
  // 512 levels) still prints.
  void number(Operation *root) {
    pushNameScope(true);
    numberResults(root);
    walk(root, /*count=*/false);
    popNameScope();
  }

  // The names of root and of what its one region defines, which stay
  // visible while the operations in the region are numbered one by one.
  void numberTop(Operation *root) {
    namingTop_ = true;
    pushNameScope(true);
    numberResults(root);
    nameRegion(root, root->getRegion(0));
    namingTop_ = false;
  }

  // Numbers the regions of op, an operation directly in the root's region,
  // into the tables that release() empties.
  void numberNested(Operation *op) {
    values_ = &nestedValues_;
    blocks_ = &nestedBlocks_;
    walk(op, /*count=*/false);
    values_ = &topValues_;
    blocks_ = &topBlocks_;
  }

  void release() {
    reset(nestedValues_);
    reset(nestedBlocks_);
    reset(visibleNames_);
    // Every place is free again: its generation is an older one. After
    // 2^32 operations the generations begin again from places all free.
    if (++visibleGeneration_ == 0) {
      for (size_t i = 0; visibleSlots_ && i <= visibleMask_; ++i) visibleSlots_[i].generation = 0;
      visibleGeneration_ = 1;
    }
    // No mark of a closed scope is left: serials begin again after those
    // of the scopes still open, and stay small.
    nextScopeSerial_ = nameScopes_.empty() ? 0 : nameScopes_.back().serial + 1;
    if (visibleBits_ > kMinVisibleBits && visibleUsed_ * 8 < visibleMask_ + 1)
      resizeVisibleSlots(kMinVisibleBits);
    visibleUsed_ = 0;
  }

  // Visits the regions nested in start, each region's values before the
  // regions nested in it, either naming them or counting their types.
  struct WalkFrame {
    Operation *op;
    unsigned nextRegion = 0;
    bool inRegion = false;
    Block *block = nullptr;
    Operation *next = nullptr;
  };

  void walk(Operation *start, bool count) {
    using Frame = WalkFrame;
    std::vector<Frame> &stack = walkStack_;
    size_t base = stack.size();
    if (start->getNumRegions()) stack.push_back(Frame{start});
    while (stack.size() > base) {
      Frame &f = stack.back();
      if (f.inRegion) {
        if (f.next) {
          Operation *op = f.next;
          f.next = op->getNextNode();
          while (!f.next && f.block && (f.block = f.block->getNextNode()))
            f.next = f.block->getOperations().getFirst();
          if (op->getNumRegions()) stack.push_back(Frame{op});
          continue;
        }
        if (!count) popNameScope();
        f.inRegion = false;
      }
      if (f.nextRegion == f.op->getNumRegions()) {
        stack.pop_back();
        continue;
      }
      Region &region = f.op->getRegion(f.nextRegion++);
      if (count) {
        for (Block &block : region)
          for (Operation &op : block) countTypes(&op);
      } else {
        nameRegion(f.op, region);
      }
      f.inRegion = true;
      f.block = region.empty() ? nullptr : &region.front();
      f.next = f.block ? f.block->getOperations().getFirst() : nullptr;
      while (!f.next && f.block && (f.block = f.block->getNextNode()))
        f.next = f.block->getOperations().getFirst();
    }
  }

  // Opens the scope of region, owned by op, and names its blocks and the
  // values they define.
  void nameRegion(Operation *op, Region &region) {
    pushNameScope(op->hasTrait(OpTrait::FunctionLike));
    bool several = !region.empty() && !region.hasOneBlock();
    if (several) reset(labels_);
    // Room for the names of the region at once, about one per operation:
    // the tables do not grow by doubling while it is named. The top's
    // operations (a module's) mostly define nothing.
    if (!namingTop_) {
      size_t count = 0;
      for (Block &block : region) count += block.getNumArguments() + block.getNumOperations();
      values_->reserve(count);
      reserveVisible(count);
    }
    unsigned index = 0;
    for (Block &block : region) {
      (*blocks_)[&block] = makeBlockName(&block, index++, several);
      for (unsigned i = 0; i < block.getNumArguments(); ++i) nameValue(block.getArgument(i));
      if (countWhileNaming_)
        for (Operation &child : block) {
          numberResults(&child);
          countTypes(&child);
        }
      else
        for (Operation &child : block) numberResults(&child);
    }
  }

  // The names one region defines, in scopeNames_ from `first` on; its
  // numbers count on from the enclosing scope's unless it is a function
  // body.
  struct NameScope {
    uint32_t serial = 0;
    unsigned nextNumber = 0;
    bool ownsNumbers = false;
  };

  void pushNameScope(bool restartNumbers) {
    NameScope scope;
    scope.serial = nextScopeSerial_++;
    scope.ownsNumbers = restartNumbers || nameScopes_.empty();
    nameScopes_.push_back(scope);
  }

  // A closed scope's names stay in visibleNames_ but no longer count: an
  // entry is visible only while the scope that it names is open.
  void popNameScope() { nameScopes_.pop_back(); }

  NameScope &numberOwner(size_t index) {
    while (index > 0 && !nameScopes_[index].ownsNumbers) --index;
    return nameScopes_[index];
  }

  static bool isPrintableName(StringRef name) {
    if (name.empty()) return false;
    for (char c : name)
      if (!text::isNameChar(c)) return false;
    return true;
  }

  // Takes key for the name of a value when no visible name has it. The
  // names of the top (numbered at once, when the root's region is numbered
  // by operation) stay visible to the end.
  bool claim(const NameKey &key) { return claim(key, mixOf(key)); }

  // A bit of topMask_ for each name of the top, by its mix: the keyed
  // topNames_ is looked at only for a name whose bit is set.
  static uint64_t topBit(uint64_t mix) { return uint64_t{1} << (mix & 63); }

  bool claim(const NameKey &key, uint64_t mix) {
    if (namingTop_) {
      if (!topNames_.tryEmplace(key).second) return false;
      topMask_ |= topBit(mix);
      return true;
    }
    if ((topMask_ & topBit(mix)) && topNames_.contains(key)) return false;
    auto [mark, inserted] = visibleMark(key, mix);
    if (!inserted && mark->depth < nameScopes_.size() &&
        nameScopes_[mark->depth].serial == mark->serial)
      return false;
    mark->depth = static_cast<uint32_t>(nameScopes_.size() - 1);
    mark->serial = nameScopes_.back().serial;
    return true;
  }

  // The scope that claimed a name, by its place on the stack and serial.
  // Serials count the scopes opened since the last release(), or in the
  // whole root when it is numbered at once: 32 bits hold the regions of
  // any IR that memory holds.
  struct ScopeMark {
    uint32_t depth = 0;
    uint32_t serial = 0;
  };

  // The names claimed since the last release(), most of them in a table
  // placed by an unkeyed mix of the name, the rest in the keyed
  // visibleNames_: a name goes there only when each of the few places it
  // may take here holds another name. Places are not emptied while names
  // are claimed, so a name that meets a free place first is new, and is
  // claimed without hashing its text. The table grows with the names of a
  // large function (three quarters full at most) and is let go once a
  // later one needs far fewer. Input whose names all meet in the same
  // places costs what the keyed table alone does.
  struct VisibleSlot {
    NameKey key;
    ScopeMark mark;
    uint32_t generation = 0;
  };
  static_assert(sizeof(VisibleSlot) == 32);
  static constexpr unsigned kMinVisibleBits = 10;
  // The places a name may take: its own and those after it.
  static constexpr unsigned kVisibleProbes = 8;

  static uint64_t mixOf(const NameKey &k) {
    uint64_t head = 0, tail = 0;
    if (k.size >= 8) {
      std::memcpy(&head, k.text, 8);
      std::memcpy(&tail, k.text + k.size - 8, 8);
    } else if (k.size >= 4) {
      uint32_t first, last;
      std::memcpy(&first, k.text, 4);
      std::memcpy(&last, k.text + k.size - 4, 4);
      head = static_cast<uint64_t>(first) << 32 | last;
    } else {
      for (uint32_t i = 0; i < k.size; ++i)
        head = head << 8 | static_cast<unsigned char>(k.text[i]);
    }
    return (head ^ (tail >> 1) ^ (static_cast<uint64_t>(k.size) << 56) ^
            (static_cast<uint64_t>(k.n) << 20) ^ (k.text ? 0 : 0x5bd1e995u)) *
           0x9E3779B97F4A7C15ull;
  }

  std::pair<ScopeMark *, bool> visibleMark(const NameKey &key, uint64_t mix) {
    // Made on first use: printing what names no value costs nothing more.
    if (!visibleSlots_) resizeVisibleSlots(kMinVisibleBits);
    VisibleSlot &slot = visibleSlots_[mix >> (64 - visibleBits_)];
    if (slot.generation == visibleGeneration_) {
      if (slot.key == key) return {&slot.mark, false};
    } else if (visibleUsed_ < visibleLimit_) {
      return {&takeSlot(slot, key, ScopeMark()), true};
    }
    return visibleMarkAfter(key, mix);
  }

  // The places after a name's own, which holds another name or is one
  // that the table must grow to give.
  std::pair<ScopeMark *, bool> visibleMarkAfter(const NameKey &key, uint64_t mix) {
    for (;;) {
      size_t i = static_cast<size_t>(mix >> (64 - visibleBits_));
      bool grow = false;
      for (unsigned probe = 0; probe < kVisibleProbes; ++probe, i = (i + 1) & visibleMask_) {
        VisibleSlot &slot = visibleSlots_[i];
        if (slot.generation == visibleGeneration_) {
          if (slot.key == key) return {&slot.mark, false};
          continue;
        }
        if (visibleUsed_ < visibleLimit_) return {&takeSlot(slot, key, ScopeMark()), true};
        grow = true;
        break;
      }
      if (!grow) return visibleNames_.tryEmplace(key);
      growVisibleSlots();
    }
  }

  ScopeMark &takeSlot(VisibleSlot &slot, const NameKey &key, const ScopeMark &mark) {
    slot.generation = visibleGeneration_;
    slot.key = key;
    slot.mark = mark;
    ++visibleUsed_;
    return slot.mark;
  }

  void resizeVisibleSlots(unsigned bits) {
    size_t size = size_t{1} << bits;
    visibleSlots_.reset(new VisibleSlot[size]);
    visibleBits_ = bits;
    visibleMask_ = size - 1;
    visibleLimit_ = size / 4 * 3;
    visibleUsed_ = 0;
  }

  // Room for count more names in the table without growing it: a large
  // region's names then take their places once.
  void reserveVisible(size_t count) {
    if (!visibleSlots_) resizeVisibleSlots(kMinVisibleBits);
    if (visibleUsed_ + count <= visibleLimit_) return;
    unsigned bits = visibleBits_;
    while (((size_t{1} << bits) / 4 * 3) < visibleUsed_ + count) ++bits;
    growVisibleSlots(bits);
  }

  // Makes the table 2^bits places, placing again every name claimed so far,
  // those of the keyed table too: a name kept there while one of its
  // places here is free would be taken for new.
  void growVisibleSlots() { growVisibleSlots(visibleBits_ + 1); }
  void growVisibleSlots(unsigned bits) {
    std::unique_ptr<VisibleSlot[]> old = std::move(visibleSlots_);
    size_t oldSize = visibleMask_ + 1;
    std::vector<std::pair<NameKey, ScopeMark>> spilled;
    visibleNames_.forEach(
        [&](const NameKey &key, const ScopeMark &mark) { spilled.emplace_back(key, mark); });
    visibleNames_.clearKeepingCapacity();
    resizeVisibleSlots(bits);
    for (size_t i = 0; i < oldSize; ++i)
      if (old[i].generation == visibleGeneration_) placeVisible(old[i].key, old[i].mark);
    for (const auto &[key, mark] : spilled) placeVisible(key, mark);
  }

  void placeVisible(const NameKey &key, const ScopeMark &mark) {
    size_t i = static_cast<size_t>(mixOf(key) >> (64 - visibleBits_));
    for (unsigned probe = 0; probe < kVisibleProbes; ++probe, i = (i + 1) & visibleMask_) {
      VisibleSlot &slot = visibleSlots_[i];
      if (slot.generation != visibleGeneration_) {
        takeSlot(slot, key, mark);
        return;
      }
    }
    *visibleNames_.tryEmplace(key).first = mark;
  }

  // keyOf(name) for the name the context keeps (ended by a NUL) when
  // isPrintableName holds for it, told in one pass over its text; false
  // otherwise. Only a name that starts with a digit, or has one right after
  // its last `_`, is read for a number.
  static bool keyOfGiven(const char *text, StringRef &name, NameKey &key) {
    if (!text) return false;
    const char *p = text;
    const char *underscore = nullptr;
    for (char c; (c = *p) != 0; ++p) {
      if (!text::isNameChar(c)) return false;
      if (c == '_') underscore = p;
    }
    if (p == text) return false;
    name = StringRef(text, static_cast<size_t>(p - text));
    uint32_t n;
    if (text[0] >= '0' && text[0] <= '9' && readNumber(name, n)) {
      key = NameKey(nullptr, 0, n);
      return true;
    }
    if (underscore && underscore[1] >= '0' && underscore[1] <= '9' &&
        readNumber(StringRef(underscore + 1, static_cast<size_t>(p - underscore - 1)), n) &&
        n != 0) {
      key = NameKey(text, static_cast<uint32_t>(underscore - text), n);
      return true;
    }
    key = NameKey(text, static_cast<uint32_t>(name.size()), 0);
    return true;
  }

  // Most values have a name of the input of a few letters, without a
  // suffix and not visible yet: its bytes are checked in one pass, and it
  // takes the free place of the visible table that its mix gives, inline
  // where the values are named. Anything else (a number, a suffix, a name
  // that meets another, a full table, the top's names) goes the general
  // way, which starts again.
  [[gnu::always_inline]] void nameValue(Value v) {
    const detail::ValueImpl *impl = v.getImpl();
    const char *text = impl->name;
    if (text && !namingTop_ && visibleSlots_) [[likely]] {
      const char *end = text;
      while (text::isNameChar(*end)) ++end;
      uint32_t size = static_cast<uint32_t>(end - text);
      // A name that ends in `_` and digits may be suffixed, and one of
      // digits alone is a number: the general way reads them.
      const char *digits = end;
      while (digits != text && isDigit(digits[-1])) --digits;
      if (*end == 0 && digits != text && (digits == end || digits[-1] != '_')) [[likely]] {
        NameKey key(text, size, 0);
        uint64_t mix = mixOf(key);
        VisibleSlot &slot = visibleSlots_[mix >> (64 - visibleBits_)];
        if (slot.generation != visibleGeneration_ && visibleUsed_ < visibleLimit_ &&
            !(topMask_ & topBit(mix))) [[likely]] {
          takeSlot(
              slot, key,
              ScopeMark{static_cast<uint32_t>(nameScopes_.size() - 1), nameScopes_.back().serial});
          values_->insert(impl, key);
          return;
        }
      }
    }
    nameValueSlow(v);
  }

  static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

  [[gnu::noinline]] void nameValueSlow(Value v) {
    NameScope &scope = nameScopes_.back();
    NameKey key;
    StringRef given;
    if (keyOfGiven(v.getImpl()->name, given, key)) {
      for (uint32_t suffix = 1; !claim(key); ++suffix)
        key = NameKey{given.data(), static_cast<uint32_t>(given.size()), suffix};
    } else {
      NameScope &owner = numberOwner(nameScopes_.size() - 1);
      unsigned &counter = scope.ownsNumbers ? scope.nextNumber : owner.nextNumber;
      do {
        key = NameKey{nullptr, 0, counter++};
      } while (!claim(key));
    }
    values_->insert(v.getImpl(), key);
  }

  BlockKey makeBlockName(Block *block, unsigned index, bool several) {
    StringRef given = block->getName();
    if (!isPrintableName(given)) given = StringRef();
    BlockKey key;
    if (given.empty()) {
      key.generated = true;
      key.name = NameKey(nullptr, 0, index);
    } else {
      key = blockKeyOf(given);
    }
    // A label unique in its region, which needs a set only with several
    // blocks.
    if (!several) return key;
    for (uint32_t suffix = 1; !labels_.tryEmplace(key).second; ++suffix)
      key = suffixed(given, index, suffix);
    return key;
  }

  void numberResults(Operation *op) {
    for (unsigned i = 0; i < op->getNumResults(); ++i) nameValue(op->getResult(i));
  }

  //===--- type aliases ---------------------------------------------------===//

  // The types an operation writes that may get an alias, in the order in
  // which numbering meets them.
  void countTypes(Operation *op) {
    if (unsigned results = op->getNumResults()) {
      Type held = writesHeldType(op->getKind()) ? writtenHeldType(op) : Type();
      // Most results are of types that get no alias: no call for them.
      for (unsigned i = 0; i < results; ++i) {
        Type t = held ? held : op->getResult(i).getType();
        if (mayHaveAlias(t.getKind())) countType(t);
      }
    }
    if (op->getKind() == OpKind::emitc_GlobalOp || op->getKind() == OpKind::emitc_FieldOp)
      if (auto type = op->getAttrOfType<TypeAttr>(attr::kType)) countType(type.getValue());
    if (op->hasTrait(OpTrait::FunctionLike))
      if (auto type = op->getAttrOfType<TypeAttr>(attr::kFunctionType))
        if (auto fn = dyn_cast<FunctionType>(type.getValue())) {
          for (Type t : fn.getInputs()) countType(t);
          for (Type t : fn.getResults()) countType(t);
        }
  }

  // Counts the types of root and everything in it in the order of
  // numbering.
  void countTypesIn(Operation *root) {
    countTypes(root);
    walk(root, /*count=*/true);
  }

  // The C types that the short form names once at the top of the file
  // (`!str = !emitc.ptr<...>`) when they are written at least twice and are
  // long enough for a name to pay.
  void countType(Type t) {
    if (!mayHaveAlias(t.getKind())) return;
    if (streaming_) {
      auto [count, inserted] = streamTypes_.tryEmplace(t.getImpl());
      (void)inserted;
      ++count->uses;
      bool &seen = countingTop_ ? count->inTop : count->inNested;
      if (!seen) (countingTop_ ? topOrder_ : nestedOrder_).push_back(t.getImpl());
      seen = true;
      return;
    }
    auto [uses, inserted] = typeUses_.tryEmplace(t.getImpl());
    if (inserted) typeOrder_.push_back(t);
    ++*uses;
  }

  // Whether a type of kind k may be printed as an alias.
  static bool mayHaveAlias(TypeKind k) {
    return k == TypeKind::EmitCPointer || k == TypeKind::EmitCLValue || k == TypeKind::EmitCArray ||
           k == TypeKind::EmitCOpaque;
  }

  // A name for t made of its parts: lv_i32, ptr_const_char, arr_2x3_f32.
  static std::string aliasBase(Type t) {
    if (auto p = dyn_cast<emitc::PointerType>(t)) return "ptr_" + aliasBase(p.getPointee());
    if (auto l = dyn_cast<emitc::LValueType>(t)) return "lv_" + aliasBase(l.getValueType());
    std::string raw;
    if (auto a = dyn_cast<emitc::ArrayType>(t)) {
      raw = "arr_";
      for (int64_t d : a.getShape()) raw += std::to_string(d) + "x";
      if (!raw.empty()) raw.back() = '_';
      raw += aliasBase(a.getElementType());
    } else if (auto o = dyn_cast<emitc::OpaqueType>(t)) {
      raw = std::string(o.getValue());
    } else {
      raw = toText(t);
    }
    std::string out;
    for (char c : raw) {
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (keep)
        out += c;
      else if (!out.empty() && out.back() != '_')
        out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "t" : out;
  }

  void chooseTypeAliases() {
    // The spellings change: an alias replaces the text.
    lastType_ = nullptr;
    constexpr size_t kMinLength = 14;
    constexpr size_t kMaxNameLength = 24;
    std::unordered_set<std::string> taken;
    for (Type t : typeOrder_) {
      if (*typeUses_.find(t.getImpl()) < 2) continue;
      std::string text = toText(t);
      if (text.size() < kMinLength) continue;
      std::string base = aliasBase(t).substr(0, kMaxNameLength);
      if (base[0] >= '0' && base[0] <= '9') base = "t" + base;
      std::string name = base;
      for (unsigned suffix = 2; taken.count(name); ++suffix)
        name = base + "_" + std::to_string(suffix);
      taken.insert(name);
      (*os_) << '!' << name << " = " << text << '\n';
      Spelling &s = typeSpellings_[t.getImpl()];
      s.offset = typeText_.size();
      typeText_ += '!';
      typeText_ += name;
      s.size = typeText_.size() - s.offset;
    }
  }

  // Every type is spelled once, its alias or its text, and copied from
  // there each time it is written.
  struct Spelling {
    size_t offset = 0;
    size_t size = 0;
  };

  void printType(Type t) {
    // Operations in a row mostly write the same type: the last one's
    // spelling is at hand.
    Spelling *s = t.getImpl() == lastType_ ? &lastSpelling_ : nullptr;
    if (!s) {
      auto [found, inserted] = typeSpellings_.tryEmplace(t.getImpl());
      if (inserted) {
        found->offset = typeText_.size();
        orvan::raw_string_ostream os(typeText_);
        t.print(os);
        found->size = typeText_.size() - found->offset;
      }
      lastType_ = t.getImpl();
      lastSpelling_ = *found;
      s = &lastSpelling_;
    }
    // Printing by top-level operation spells every type out and notes
    // where, for the aliases that are chosen at the end.
    if (streaming_ && mayHaveAlias(t.getKind()))
      marks_.push_back(TypeMark{os_->tell() - streamBase_, s->size, t.getImpl()});
    os_->write(typeText_.data() + s->offset, s->size);
  }

  // The name of v: among the values of the operation being printed, those
  // of the top, or, for IR that uses a value of another operation of the
  // top (which no valid IR does), the name numbering everything gives.
  //
  // Most uses are of a value of the operation being printed that took the
  // first place it may: that place is looked at inline.
  [[gnu::always_inline]] ValueName *findName(Value v) {
    if (ValueName *name = nestedValues_.findAtHome(v.getImpl())) [[likely]]
      return name;
    return findNameSlow(v);
  }

  [[gnu::noinline]] ValueName *findNameSlow(Value v) {
    if (ValueName *name = nestedValues_.find(v.getImpl())) return name;
    if (ValueName *name = topValues_.find(v.getImpl())) return name;
    if (!lazy_) return nullptr;
    if (streaming_) {
      declined_ = true;
      return nullptr;
    }
    return foreignName(v);
  }

  // The entry of a value defined in another operation than the one being
  // printed; written when that operation came first. Null for a value
  // defined outside the root.
  ValueName *foreignName(Value v) {
    Operation *owner = nullptr;
    if (auto result = dyn_cast<OpResult>(v))
      owner = result.getOwner();
    else if (auto arg = dyn_cast<BlockArgument>(v))
      owner = arg.getOwner() ? arg.getOwner()->getParentOp() : nullptr;
    if (!owner || !root_->isAncestor(owner)) return nullptr;
    ValueName *name = everything().topValues_.find(v.getImpl());
    if (!name) return nullptr;
    Operation *top = owner;
    while (top->getParentOp() != root_) top = top->getParentOp();
    foreign_ = *name;
    foreign_.value &= ~ValueName::kWritten;
    if (printingTop_ && top != printingTop_ && comesBefore(top, printingTop_))
      foreign_.markWritten();
    return &foreign_;
  }

  // Whether a comes before b, both directly in the root's region.
  static bool comesBefore(Operation *a, Operation *b) {
    if (a->getBlock() == b->getBlock()) return a->isBeforeInBlock(b);
    for (Block *block = a->getBlock(); block; block = block->getNextNode())
      if (block == b->getBlock()) return true;
    return false;
  }

  // A printer that has numbered all of the root at once, for the names of
  // values used outside the operation that defines them.
  OperationPrinter &everything() {
    if (!everything_) {
      everything_ = std::make_unique<OperationPrinter>(*os_, options_);
      everything_->root_ = root_;
      everything_->number(root_);
    }
    return *everything_;
  }

  // Returns whether v's definition was written before.
  bool printValue(Value v) {
    if (ValueName *name = findName(v)) {
      writeName('%', name->key());
      return name->written();
    }
    (*os_) << "%<<unknown>>";
    return false;
  }

  // Writes the name of a value being defined, which marks it written.
  void printDefinition(Value v) {
    ValueName *name = findName(v);
    if (!name) {
      (*os_) << "%<<unknown>>";
      return;
    }
    writeName('%', name->key());
    name->markWritten();
  }

  void markWritten(Value v) {
    if (ValueName *name = findName(v)) name->markWritten();
  }

  bool isWritten(Value v) {
    ValueName *name = findName(v);
    return name && name->written();
  }

  // Returns whether the definition of every value was written before.
  bool printValues(OperandRange values) {
    bool written = true;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) (*os_) << ", ";
      written = printValue(values[i]) && written;
    }
    return written;
  }

  void printBlockName(Block *block) {
    const BlockKey *key = nestedBlocks_.find(block);
    if (!key) key = topBlocks_.find(block);
    if (!key && lazy_ && block->getParentOp() && root_->isAncestor(block->getParentOp())) {
      if (streaming_)
        declined_ = true;
      else
        key = everything().topBlocks_.find(block);
    }
    if (key)
      writeBlockName(*key);
    else
      (*os_) << "^<<unknown>>";
  }

  // (results '=')? name operands? successors? attributes? regions? (':' types)? loc?
  // Nested operations print from an explicit stack, as numbering does.
  void printOp(Operation *root, unsigned indent) {
    // The frames' storage is kept from one operation to the next.
    std::vector<Frame> &stack = frames_;
    stack.clear();
    if (!printOpStart(root, indent, stack)) return;
    while (!stack.empty()) {
      Frame &f = stack.back();
      if (f.next) {
        Operation *op = f.next;
        f.next = op->getNextNode();
        if (f.shortForm && isImpliedYield(op)) continue;
        if (printOpStart(op, f.indent + 2, stack)) continue;
        (*os_) << '\n';
        continue;
      }
      if (advanceRegion(f)) continue;
      // Every region of the operation is written: its tail ends the line
      // that its user's block began.
      Operation *done = f.op;
      bool shortForm = f.shortForm;
      if (f.namesRegions) popNameScope();
      stack.pop_back();
      printOpEnd(done, shortForm);
      if (lazy_ && isInRoot(done, stack)) release();
      if (!stack.empty()) (*os_) << '\n';
    }
  }

  // An operation whose regions are being printed: the region and block
  // reached, and the next operation of that block.
  struct Frame {
    Operation *op;
    unsigned indent;
    unsigned nextRegion = 0;
    bool regionOpen = false;
    Block *block = nullptr;
    Operation *next = nullptr;
    bool shortForm = false;
    // Whether the regions' names are given as they are printed
    // (namedAsPrinted); the open region's scope is then the innermost.
    bool namesRegions = false;
  };

  // Writes op up to its regions. Without regions it is written whole and
  // the result is false; otherwise a frame is pushed for its regions.
  // Whether op, printed with stack open around it, lies directly in the
  // root's region: an operation nested in one being printed is directly in
  // that one's.
  bool isInRoot(Operation *op, const std::vector<Frame> &stack) const {
    return stack.empty() ? op->getParentOp() == root_ : stack.back().op == root_;
  }

  bool printOpStart(Operation *op, unsigned indent, std::vector<Frame> &stack) {
    operandsWrittenOf_ = nullptr;
    bool namesRegions = false;
    if (lazy_ && isInRoot(op, stack)) {
      printingTop_ = op;
      if (op->getNumRegions()) {
        namesRegions = streaming_ && namedAsPrinted(op);
        if (namesRegions)
          nameNestedRegion(op, 0);
        else
          numberNested(op);
      }
    } else if (!stack.empty() && stack.back().namesRegions && op->getNumRegions()) {
      namesRegions = namedAsPrinted(op);
      if (namesRegions)
        nameNestedRegion(op, 0);
      else
        numberNested(op);
    }
    (*os_).indent(indent);
    for (unsigned i = 0; i < op->getNumResults(); ++i) {
      if (i) (*os_) << ", ";
      printDefinition(op->getResult(i));
    }
    if (op->getNumResults()) (*os_) << " = ";

    // The short form's name and head go straight into the text: a head
    // that does not fit writes nothing, and the generic form goes on from
    // the name, which both forms begin with (`call` being the start of
    // `call_opaque`). A bare constant writes no name: `%c = 42 : i32`.
    // emitc operations go without their dialect's prefix in the short form.
    bool shortForm = false;
    if (!options_.printGeneric) {
      OpKind kind = op->getKind();
      const KindFacts &facts = kindFacts(kind);
      StringRef name = op->isRegistered() ? facts.shortName : op->getName();
      Attribute bareValue = bareConstantValue(op);
      bool bare = static_cast<bool>(bareValue);
      if (!bare) (*os_) << name;
      // The operators and bare constants, most of what is printed, without
      // a call, as printShortHead would write them: their kinds write no
      // held type.
      if (bare && !op->getNumSuccessors() && !op->getNumOperands() && op->getNumResults() == 1 &&
          !op->getNumRegions()) {
        printBareConstant(op, bareValue);
        shortForm = true;
      } else if (facts.operandCount >= 0 && !op->getNumSuccessors())
        shortForm = printOperandsHead(op, static_cast<unsigned>(facts.operandCount));
      else
        shortForm = printShortHead(op);
      if (!shortForm) {
        if (bare)
          (*os_) << name;
        else if (kind == OpKind::emitc_CallOpaqueOp)
          (*os_) << "_opaque";
        printGenericHead(op);
      }
    } else {
      (*os_) << op->getName();
      printGenericHead(op);
    }
    if (op->getNumRegions() == 0) {
      printOpEnd(op, shortForm);
      return false;
    }
    Frame f{op, indent};
    f.shortForm = shortForm;
    f.namesRegions = namesRegions;
    stack.push_back(f);
    return true;
  }

  // Printing by top-level operation names the values of a region as the
  // printer reaches it, rather than in a walk before printing: the region
  // when its operation's head is written (region 0, which heads name) or
  // when the printer moves on to it, and its scope closed when the printer
  // leaves it. Numbering names regions in that same order, each region's
  // values before the regions nested in it, except where the short form
  // writes regions in another order (a switch's default region last): such
  // an operation is numbered whole, as before. A value used before it is
  // named is not found, and the printer declines.
  static bool namedAsPrinted(Operation *op) { return op->getKind() != OpKind::emitc_SwitchOp; }

  void nameNestedRegion(Operation *op, unsigned i) {
    values_ = &nestedValues_;
    blocks_ = &nestedBlocks_;
    nameRegion(op, op->getRegion(i));
    values_ = &topValues_;
    blocks_ = &topBlocks_;
  }

  void printGenericHead(Operation *op) {
    // The operation's own operands come before those of its successors.
    size_t numOwn = op->getNumOperands();
    for (unsigned i = 0; i < op->getNumSuccessors(); ++i) {
      size_t n = op->getSuccessorOperands(i).size();
      numOwn = n <= numOwn ? numOwn - n : 0;
    }
    if (numOwn) {
      (*os_) << '(';
      printValues(OperandRange(op->getOpOperands().data(), numOwn));
      (*os_) << ')';
    }

    if (op->getNumSuccessors()) {
      (*os_) << " [";
      for (unsigned i = 0; i < op->getNumSuccessors(); ++i) {
        if (i) (*os_) << ", ";
        printBlockName(op->getSuccessor(i));
        OperandRange args = op->getSuccessorOperands(i);
        if (!args.empty()) {
          (*os_) << '(';
          printValues(args);
          (*os_) << ')';
        }
      }
      (*os_) << ']';
    }

    printAttributes(op, op->getKind() == OpKind::builtin_ModuleOp);
  }

  //===--- the short form ------------------------------------------------===//

  // The names of the attributes that the short form of op writes in its own
  // syntax; every other attribute goes into `attributes {...}`. Each name
  // given is one that op has; an empty name stands for none (an attribute
  // may be named "", and is then written like any other).
  using Names = std::initializer_list<StringRef>;

  // Most operations have no attribute beyond those their short form writes,
  // or none at all: that is told here, inline, from the number of
  // attributes, since the names are distinct and every one given is there.
  [[gnu::always_inline]] void printExtraAttributes(Operation *op, Names consumed) {
    size_t written = 0;
    for (StringRef name : consumed) written += !name.empty();
    if (op->getAttrs().size() > written) printExtraAttributesSlow(op, consumed);
  }
  void printExtraAttributesSlow(Operation *op, Names consumed) {
    bool any = false;
    for (const NamedAttribute &a : op->getAttrs()) {
      bool skip = false;
      for (StringRef name : consumed) skip = skip || (!name.empty() && a.name == name);
      if (skip) continue;
      (*os_) << (any ? ", " : " attributes {");
      any = true;
      text::printAttributeName((*os_), a.name);
      if (isa<UnitAttr>(a.value)) continue;
      (*os_) << " = ";
      a.value.print((*os_));
    }
    if (any) (*os_) << '}';
  }

  // The attributes of op named names, read in one pass over its
  // dictionary: found[i] is the value of names[i], null when op has none.
  template <size_t N>
  static void readAttrs(Operation *op, const StringRef (&names)[N], Attribute (&found)[N]) {
    for (const NamedAttribute &a : op->getAttrs())
      for (size_t i = 0; i < N; ++i)
        if (a.name.size() == names[i].size() && a.name == names[i]) {
          found[i] = a.value;
          break;
        }
  }

  static bool hasOnly(Operation *op, Names names) {
    for (const NamedAttribute &a : op->getAttrs()) {
      bool known = false;
      for (StringRef name : names) known = known || a.name == name;
      if (!known) return false;
    }
    return true;
  }

  static std::string toText(Attribute a) {
    std::string text;
    orvan::raw_string_ostream os(text);
    a.print(os);
    os.flush();
    return text;
  }
  static std::string toText(Type t) {
    std::string text;
    orvan::raw_string_ostream os(text);
    t.print(os);
    os.flush();
    return text;
  }

  // Writes an integer or float value without its type, which the reader
  // takes from hint: the attribute's text up to its ` : type`. False, with
  // nothing written, when the value's type is not hint.
  bool writeUntypedScalar(Attribute a, Type hint) {
    if (auto i = dyn_cast<IntegerAttr>(a)) {
      if (i.getType() != hint) return false;
      text::printIntegerValue(*os_, i.getType(), i.getValue());
      return true;
    }
    if (auto f = dyn_cast<FloatAttr>(a)) {
      if (f.getType() != hint) return false;
      text::printFloatValue(*os_, f.getValue());
      return true;
    }
    return false;
  }

  static bool isScalar(Attribute a) { return isa<IntegerAttr>(a) || isa<FloatAttr>(a); }

  // A scalar with its type written: `true` and `false` print without one,
  // which the short form would read in the type of what they initialise.
  void writeTypedScalar(Attribute a) {
    a.print(*os_);
    auto i = dyn_cast<IntegerAttr>(a);
    if (i && i.getType().isSignlessInteger(1)) (*os_) << " : i1";
  }

  // A value written where the short form reads an attribute right after the
  // operation's name: nothing that the generic form could take there.
  static bool startsLikeShortForm(Attribute a) {
    if (isa<ArrayAttr>(a)) return false;
    if (auto t = dyn_cast<TypeAttr>(a)) return !isa<FunctionType>(t.getValue());
    return true;
  }

  static bool isWord(StringRef s) {
    return text::isBareIdentifier(s) && s.find('.') == StringRef::npos && s != "module" &&
           s != "loc" && !text::lookupShortOpName(s);
  }

  static Type hintFor(Type t) {
    if (auto lvalue = dyn_cast<emitc::LValueType>(t)) return lvalue.getValueType();
    return t;
  }

  // The type of an entry binding, when the reader cannot take it from the
  // bound value: that value comes later in the text, or has another type.
  void printBindingType(Value bound, Type type) {
    if (isWritten(bound) && bound.getType() == type) return;
    (*os_) << " : ";
    printType(type);
  }

  void defineArguments(Block &block) {
    for (unsigned i = 0; i < block.getNumArguments(); ++i) markWritten(block.getArgument(i));
  }

  // A region whose entry block the head names: it must be there, and no
  // branch may lead back to it, since its label is not written.
  static bool hasHeadEntry(Region &r, unsigned numArgs) {
    return !r.empty() && r.front().hasNoPredecessors() && r.front().getNumArguments() == numArgs;
  }

  // i64 in op's context, which comparisons and switches take their values
  // in: made once per context.
  Type i64Of(Operation *op) {
    Context *ctx = op->getContext();
    if (ctx != i64Context_) {
      i64_ = IntegerType::get(ctx, 64);
      i64Context_ = ctx;
    }
    return i64_;
  }

  // Writes the head of op's short form, after its name; false, with nothing
  // written, when op has none or does not fit it.
  bool printShortHead(Operation *op) {
    OpKind kind = op->getKind();
    unsigned numOperands = op->getNumOperands();
    if (op->getNumSuccessors()) return false;
    if (writesHeldType(kind) && !writtenHeldType(op)) return false;
    if (int count = kindFacts(kind).operandCount; count >= 0) return printOperandsHead(op, count);
    switch (kind) {
      case OpKind::emitc_CmpOp: {
        auto p = op->getAttrOfType<IntegerAttr>(attr::kPredicate);
        if (numOperands != 2 || op->getNumResults() == 0 || !p || p.getType() != i64Of(op))
          return false;
        int64_t v = p.getValue().getSExtValue();
        if (v < 0 || v > 6) return false;
        (*os_) << ' ' << emitc::getCmpPredicateName(v) << ", ";
        printValues(op->getOperands());
        printExtraAttributes(op, {attr::kPredicate});
        return true;
      }
      case OpKind::emitc_ConstantOp:
      case OpKind::emitc_VariableOp: {
        Attribute value = op->getAttr(attr::kValue);
        if (!value || numOperands || op->getNumResults() != 1 || op->getNumRegions()) return false;
        if (kind == OpKind::emitc_VariableOp) {
          auto opaque = dyn_cast<emitc::OpaqueAttr>(value);
          if (opaque && opaque.getValue().empty()) {
            (*os_) << " noinit";
            printExtraAttributes(op, {attr::kValue});
            return true;
          }
        }
        if (isScalar(value)) {
          // `42 : T`, where T is the result, or `42 : i8 : T`; no room for
          // other attributes.
          if (!hasOnly(op, {attr::kValue})) return false;
          // A constant of this form is bare: no name before its value.
          if (kind == OpKind::emitc_VariableOp) (*os_) << ' ';
          if (!writeUntypedScalar(value, hintFor(op->getResult(0).getType())))
            writeTypedScalar(value);
          return true;
        }
        if (!startsLikeShortForm(value)) return false;
        (*os_) << ' ';
        value.print((*os_));
        printExtraAttributes(op, {attr::kValue});
        return true;
      }
      case OpKind::emitc_LiteralOp: {
        auto value = op->getAttrOfType<StringAttr>(attr::kValue);
        if (!value || numOperands) return false;
        (*os_) << ' ';
        text::printEscapedString((*os_), value.getValue());
        printExtraAttributes(op, {attr::kValue});
        return true;
      }
      case OpKind::emitc_SubscriptOp: {
        if (numOperands < 2) return false;
        (*os_) << ' ';
        printValue(op->getOperand(0));
        (*os_) << '[';
        printValues(OperandRange(op->getOpOperands().data() + 1, numOperands - 1));
        (*os_) << ']';
        printExtraAttributes(op, {});
        return true;
      }
      case OpKind::emitc_MemberOp:
      case OpKind::emitc_MemberOfPtrOp: {
        auto member = op->getAttrOfType<StringAttr>(attr::kMember);
        if (!member || numOperands != 1) return false;
        (*os_) << ' ';
        printValue(op->getOperand(0));
        (*os_) << ", ";
        text::printEscapedString((*os_), member.getValue());
        printExtraAttributes(op, {attr::kMember});
        return true;
      }
      case OpKind::emitc_GetGlobalOp:
      case OpKind::emitc_GetFieldOp:
      case OpKind::emitc_DeclareFuncOp:
      case OpKind::emitc_CallOp:
      case OpKind::func_CallOp: {
        StringRef name = kind == OpKind::emitc_GetGlobalOp     ? attr::kName
                         : kind == OpKind::emitc_GetFieldOp    ? attr::kFieldName
                         : kind == OpKind::emitc_DeclareFuncOp ? attr::kSymName
                                                               : attr::kCallee;
        bool call = kind == OpKind::emitc_CallOp || kind == OpKind::func_CallOp;
        auto ref = op->getAttrOfType<SymbolRefAttr>(name);
        if (!ref || (!call && numOperands) || op->getNumRegions()) return false;
        (*os_) << ' ';
        ref.print((*os_));
        if (call) {
          (*os_) << '(';
          printValues(op->getOperands());
          (*os_) << ')';
        }
        printExtraAttributes(op, {name});
        return true;
      }
      case OpKind::emitc_CallOpaqueOp:
      case OpKind::emitc_MemberCallOpaqueOp: {
        auto callee = op->getAttrOfType<StringAttr>(attr::kCallee);
        if (!callee || op->getNumRegions()) return false;
        if (kind == OpKind::emitc_MemberCallOpaqueOp && !numOperands) return false;
        (*os_) << ' ';
        text::printEscapedString((*os_), callee.getValue());
        (*os_) << '(';
        printValues(op->getOperands());
        (*os_) << ')';
        printExtraAttributes(op, {attr::kCallee});
        return true;
      }
      case OpKind::emitc_AssignOp:
        if (numOperands != 2) return false;
        (*os_) << ' ';
        printValue(op->getOperand(1));
        (*os_) << " to ";
        printValue(op->getOperand(0));
        printExtraAttributes(op, {});
        return true;
      case OpKind::emitc_ExpressionOp: {
        if (op->getNumRegions() != 1 || !hasHeadEntry(op->getRegion(0), numOperands)) return false;
        Block &entry = op->getRegion(0).front();
        auto noinline = op->getAttrOfType<UnitAttr>(attr::kDoNotInline);
        // Without operands, `noinline` or other attributes, the head is
        // empty and the generic `: type` comes first; then the body.
        if (numOperands) {
          (*os_) << '(';
          for (unsigned i = 0; i < numOperands; ++i) {
            if (i) (*os_) << ", ";
            printValue(entry.getArgument(i));
            (*os_) << " = ";
            printValue(op->getOperand(i));
            printBindingType(op->getOperand(i), entry.getArgument(i).getType());
          }
          (*os_) << ')';
        }
        if (noinline) (*os_) << " noinline";
        printExtraAttributes(op, {noinline ? attr::kDoNotInline : StringRef()});
        defineArguments(entry);
        printResultTypes(op);
        return true;
      }
      case OpKind::emitc_IfOp:
        if (numOperands != 1 || op->getNumRegions() != 2 || !blocksEndInYield(op)) return false;
        (*os_) << ' ';
        printValue(op->getOperand(0));
        printExtraAttributes(op, {});
        return true;
      case OpKind::emitc_ForOp: {
        if (numOperands != 3 || op->getNumRegions() != 1 || !hasHeadEntry(op->getRegion(0), 1) ||
            !blocksEndInYield(op))
          return false;
        BlockArgument iv = op->getRegion(0).front().getArgument(0);
        (*os_) << ' ';
        printValue(iv);
        (*os_) << " in ";
        printValue(op->getOperand(0));
        (*os_) << " to ";
        printValue(op->getOperand(1));
        (*os_) << " step ";
        printValue(op->getOperand(2));
        printBindingType(op->getOperand(0), iv.getType());
        defineArguments(op->getRegion(0).front());
        printExtraAttributes(op, {});
        return true;
      }
      case OpKind::emitc_DoOp:
        if (numOperands || op->getNumRegions() != 2) return false;
        printExtraAttributes(op, {});
        return true;
      case OpKind::emitc_SwitchOp: {
        auto cases = op->getAttrOfType<ArrayAttr>(attr::kCases);
        if (numOperands != 1 || !cases || op->getNumRegions() != cases.size() + 1 ||
            !blocksEndInYield(op))
          return false;
        Type i64 = i64Of(op);
        for (Attribute c : cases) {
          auto i = dyn_cast<IntegerAttr>(c);
          if (!i || i.getType() != i64) return false;
        }
        (*os_) << ' ';
        printValue(op->getOperand(0));
        printExtraAttributes(op, {attr::kCases});
        return true;
      }
      case OpKind::emitc_FuncOp:
      case OpKind::func_FuncOp:
        return printFunctionHead(op);
      case OpKind::emitc_FileOp:
      case OpKind::emitc_IncludeOp:
      case OpKind::emitc_VerbatimOp: {
        StringRef name = kind == OpKind::emitc_IncludeOp ? attr::kInclude
                         : kind == OpKind::emitc_FileOp  ? attr::kId
                                                         : attr::kValue;
        auto value = op->getAttrOfType<StringAttr>(name);
        if (!value || (kind != OpKind::emitc_VerbatimOp && numOperands)) return false;
        if (kind == OpKind::emitc_FileOp && op->getNumRegions() != 1) return false;
        if (kind != OpKind::emitc_FileOp && op->getNumRegions()) return false;
        auto standard = op->getAttrOfType<UnitAttr>(attr::kIsStandardInclude);
        bool angled = kind == OpKind::emitc_IncludeOp && standard;
        (*os_) << (angled ? " <" : " ");
        text::printEscapedString((*os_), value.getValue());
        if (angled) (*os_) << '>';
        if (numOperands) {
          (*os_) << '(';
          printValues(op->getOperands());
          (*os_) << ')';
        }
        printExtraAttributes(op, {name, angled ? attr::kIsStandardInclude : StringRef()});
        return true;
      }
      case OpKind::emitc_GlobalOp:
      case OpKind::emitc_FieldOp: {
        static constexpr StringRef names[] = {attr::kSymName,         attr::kType,
                                              attr::kInitialValue,    attr::kExternSpecifier,
                                              attr::kStaticSpecifier, attr::kConstSpecifier};
        Attribute found[std::size(names)];
        readAttrs(op, names, found);
        auto symName = dyn_cast_or_null<StringAttr>(found[0]);
        auto type = dyn_cast_or_null<TypeAttr>(found[1]);
        if (!symName || !type || numOperands || op->getNumRegions()) return false;
        bool global = kind == OpKind::emitc_GlobalOp;
        auto unit = [&](Attribute a) { return global && a && isa<UnitAttr>(a); };
        bool isExtern = unit(found[3]), isStatic = unit(found[4]), isConst = unit(found[5]);
        if (isExtern) (*os_) << " extern";
        if (isStatic) (*os_) << " static";
        if (isConst) (*os_) << " const";
        (*os_) << ' ';
        text::printSymbolName((*os_), symName.getValue());
        (*os_) << " : ";
        printType(type.getValue());
        Attribute init = found[2];
        if (init) {
          (*os_) << " = ";
          if (writeUntypedScalar(init, type.getValue())) {
          } else if (isScalar(init)) {
            writeTypedScalar(init);
          } else {
            printInitialValue(init, type.getValue());
          }
        }
        printExtraAttributes(op,
                             {attr::kSymName, attr::kType, init ? attr::kInitialValue : StringRef(),
                              isExtern ? attr::kExternSpecifier : StringRef(),
                              isStatic ? attr::kStaticSpecifier : StringRef(),
                              isConst ? attr::kConstSpecifier : StringRef()});
        return true;
      }
      case OpKind::emitc_ClassOp: {
        auto symName = op->getAttrOfType<StringAttr>(attr::kSymName);
        if (!symName || numOperands || op->getNumRegions() != 1) return false;
        auto classType = op->getAttrOfType<StringAttr>(attr::kClassType);
        // `class` would read as the name of the next operation.
        bool word = classType && classType.getValue() == "struct";
        if (word) (*os_) << ' ' << classType.getValue();
        (*os_) << ' ';
        text::printSymbolName((*os_), symName.getValue());
        auto final = op->getAttrOfType<UnitAttr>(attr::kFinalSpecifier);
        if (final) (*os_) << " final";
        printExtraAttributes(op, {attr::kSymName, word ? attr::kClassType : StringRef(),
                                  final ? attr::kFinalSpecifier : StringRef()});
        return true;
      }
      case OpKind::builtin_ModuleOp: {
        auto symName = op->getAttrOfType<StringAttr>(attr::kSymName);
        if (!symName || numOperands || op->getNumRegions() != 1) return false;
        (*os_) << ' ';
        text::printSymbolName((*os_), symName.getValue());
        printExtraAttributes(op, {attr::kSymName});
        return true;
      }
      default:
        return false;
    }
  }

  // Dense elements of the tensor type an array implies are written without
  // that type.
  void printInitialValue(Attribute init, Type type) {
    auto dense = dyn_cast<DenseElementsAttr>(init);
    if (Type implied = dense ? text::impliedDenseType(type) : Type())
      if (dense.getType() == implied) {
        text::printDenseElementsWithoutType(*os_, dense);
        return;
      }
    init.print(*os_);
  }

  // `42 : T`, where T is the result, or `42 : i8 : T`. Out of line, which
  // keeps printOpStart small enough for what it inlines.
  [[gnu::noinline]] void printBareConstant(Operation *op, Attribute value) {
    if (!writeUntypedScalar(value, hintFor(op->getResult(0).getType()))) writeTypedScalar(value);
  }

  // The value of a constant whose short form is that value alone; null for
  // any other operation.
  static Attribute bareConstantValue(Operation *op) {
    if (op->getKind() != OpKind::emitc_ConstantOp) return Attribute();
    Attribute value = onlyAttr(op, attr::kValue);
    return value && isScalar(value) ? value : Attribute();
  }

  // The value of op's one attribute when that is name; null when op has
  // another attribute or none.
  static Attribute onlyAttr(Operation *op, StringRef name) {
    ArrayRef<NamedAttribute> attrs = op->getAttrs();
    if (attrs.size() != 1 || attrs[0].name != name) return Attribute();
    return attrs[0].value;
  }

  // The type the short form of a variable, get_global or get_field writes
  // for its result: the type an lvalue holds, an array as itself; null when
  // the result is neither, which only the generic form can write.
  static Type writtenHeldType(Operation *op) {
    if (op->getNumResults() != 1) return Type();
    Type type = op->getResult(0).getType();
    if (isa<emitc::ArrayType>(type)) return type;
    auto lvalue = dyn_cast<emitc::LValueType>(type);
    if (!lvalue) return Type();
    Type held = lvalue.getValueType();
    if (isa<emitc::LValueType>(held) || isa<emitc::ArrayType>(held)) return type;
    return held;
  }

  // What the short form does with each kind, looked up once per kind
  // rather than asked of every operation.
  struct KindFacts {
    int8_t operandCount = -1;
    bool firstOperandType = false;
    // Whether the short form ever leaves out the result type.
    bool mayImplyType = false;
    // A variable, get_global or get_field, whose short form writes the
    // type its result holds.
    bool writesHeldType = false;
    // The name the short form begins with: an emitc operation's without
    // the dialect's prefix, `call` for call_opaque (the generic form goes
    // on with `_opaque`); empty for the unregistered entry.
    StringRef shortName;
  };
  static constexpr size_t kNumKinds = static_cast<size_t>(OpKind::Unregistered) + 1;
  struct KindTable {
    KindFacts facts[kNumKinds];
    KindTable() {
      for (size_t i = 0; i < kNumKinds; ++i) {
        auto kind = static_cast<OpKind>(i);
        KindFacts &f = facts[i];
        f.operandCount = static_cast<int8_t>(text::shortFormOperandCount(kind));
        f.firstOperandType = text::takesFirstOperandType(kind);
        f.mayImplyType = text::mayInferShortResultType(kind);
        f.writesHeldType = kind == OpKind::emitc_VariableOp || kind == OpKind::emitc_GetGlobalOp ||
                           kind == OpKind::emitc_GetFieldOp;
        const OpInfo &info = getOpInfo(kind);
        if (!info.isRegistered()) continue;
        f.shortName = info.name;
        constexpr StringRef kPrefix = "emitc.";
        if (f.shortName.size() > kPrefix.size() && f.shortName.starts_with(kPrefix))
          f.shortName.remove_prefix(kPrefix.size());
        if (kind == OpKind::emitc_CallOpaqueOp) f.shortName = "call";
      }
    }
  };
  // Read once per printer: a function-local static is guarded on every
  // call.
  static const KindTable &kindTable() {
    static const KindTable table;
    return table;
  }
  const KindFacts &kindFacts(OpKind kind) const { return facts_[static_cast<size_t>(kind)]; }

  bool writesHeldType(OpKind kind) const { return kindFacts(kind).writesHeldType; }

  [[gnu::always_inline]] bool printOperandsHead(Operation *op, unsigned count) {
    if (op->getNumOperands() != count || op->getNumResults() == 0 || op->getNumRegions())
      return false;
    (*os_) << ' ';
    // What impliesResultType asks next of the same operands.
    operandsWritten_ = printValues(op->getOperands());
    operandsWrittenOf_ = op;
    printExtraAttributes(op, {});
    return true;
  }

  // specifier* @name(%arg: type, ...) -> results, or @name(type, ...) ->
  // results for a declaration.
  bool printFunctionHead(Operation *op) {
    // Most functions have just their name and type, which the sorted
    // dictionary holds in this order.
    ArrayRef<NamedAttribute> attrs = op->getAttrs();
    bool plain = attrs.size() == 2 && attrs[0].name == attr::kFunctionType &&
                 attrs[1].name == attr::kSymName;
    auto symName = plain ? dyn_cast<StringAttr>(attrs[1].value)
                         : op->getAttrOfType<StringAttr>(attr::kSymName);
    auto typeAttr = plain ? dyn_cast<TypeAttr>(attrs[0].value)
                          : op->getAttrOfType<TypeAttr>(attr::kFunctionType);
    if (!symName || !typeAttr || op->getNumOperands() || op->getNumRegions() != 1) return false;
    auto type = dyn_cast<FunctionType>(typeAttr.getValue());
    if (!type) return false;
    Region &body = op->getRegion(0);
    ArrayRef<Type> inputs = type.getInputs();
    if (!body.empty()) {
      if (!hasHeadEntry(body, static_cast<unsigned>(inputs.size()))) return false;
      for (unsigned i = 0; i < inputs.size(); ++i)
        if (body.front().getArgument(i).getType() != inputs[i]) return false;
    }
    bool words = false;
    if (!plain && op->getKind() == OpKind::emitc_FuncOp) {
      if (auto specifiers = op->getAttrOfType<ArrayAttr>(attr::kSpecifiers)) {
        words = true;
        for (Attribute a : specifiers) {
          auto s = dyn_cast<StringAttr>(a);
          words = words && s && isWord(s.getValue());
        }
        if (words)
          for (Attribute a : specifiers) (*os_) << ' ' << cast<StringAttr>(a).getValue();
      }
    }
    (*os_) << ' ';
    text::printSymbolName((*os_), symName.getValue());
    (*os_) << '(';
    for (unsigned i = 0; i < inputs.size(); ++i) {
      if (i) (*os_) << ", ";
      if (!body.empty()) {
        printValue(body.front().getArgument(i));
        (*os_) << ": ";
      }
      printType(inputs[i]);
    }
    (*os_) << ')';
    if (!body.empty()) defineArguments(body.front());
    ArrayRef<Type> results = type.getResults();
    if (!results.empty()) {
      (*os_) << " -> ";
      bool parens = results.size() > 1 || isa<FunctionType>(results[0]);
      if (parens) (*os_) << '(';
      for (size_t i = 0; i < results.size(); ++i) {
        if (i) (*os_) << ", ";
        printType(results[i]);
      }
      if (parens) (*os_) << ')';
    }
    printExtraAttributes(
        op, {attr::kSymName, attr::kFunctionType, words ? attr::kSpecifiers : StringRef()});
    return true;
  }

  // For the kinds whose implied result type is made from the first
  // operand's (a pointer to what an lvalue holds, an lvalue of an element),
  // whether op's result type is that one, told without making the type:
  // types are unique, so the result is it exactly when its parts match.
  // Nothing for the other kinds.
  static std::optional<bool> impliesDerivedType(Operation *op) {
    OpKind kind = op->getKind();
    if (kind != OpKind::emitc_AddressOfOp && kind != OpKind::emitc_SubscriptOp) return std::nullopt;
    if (op->getNumOperands() == 0) return false;
    Type first = op->getOperand(0).getType();
    Type result = op->getResult(0).getType();
    if (kind == OpKind::emitc_AddressOfOp) {
      auto lvalue = dyn_cast<emitc::LValueType>(first);
      auto pointer = dyn_cast<emitc::PointerType>(result);
      return lvalue && pointer && pointer.getPointee() == lvalue.getValueType();
    }
    auto lvalue = dyn_cast<emitc::LValueType>(result);
    if (!lvalue) return false;
    if (auto array = dyn_cast<emitc::ArrayType>(first))
      if (array.getShape().size() + 1 == op->getNumOperands())
        return lvalue.getValueType() == array.getElementType();
    if (auto pointer = dyn_cast<emitc::PointerType>(first))
      if (op->getNumOperands() == 2) return lvalue.getValueType() == pointer.getPointee();
    return false;
  }

  // A placeholder of the parser for a value used before its definition,
  // whose type the reader does not know yet (null counts as one).
  static bool isForwardReference(Value v) {
    if (!v) return true;
    if (v.getImpl()->kind != detail::ValueImpl::Kind::Result) return false;
    Operation *def = static_cast<const detail::OpResultImpl *>(v.getImpl())->getOwner();
    return def->getKind() == OpKind::Unregistered && def->getName() == "vexil.forward_ref";
  }

  // Whether the short form may leave out op's result type: the reader
  // infers the same type from operands it has already read.
  [[gnu::always_inline]] bool impliesResultType(Operation *op) {
    if (op->getNumResults() != 1 || !kindFacts(op->getKind()).mayImplyType) return false;
    if (op == operandsWrittenOf_) {
      operandsWrittenOf_ = nullptr;
      if (!operandsWritten_) return false;
    } else {
      for (unsigned i = 0; i < op->getNumOperands(); ++i)
        if (!isWritten(op->getOperand(i))) return false;
    }
    OpKind kind = op->getKind();
    if (kind == OpKind::emitc_AddressOfOp || kind == OpKind::emitc_SubscriptOp)
      return *impliesDerivedType(op);
    if (kindFacts(op->getKind()).firstOperandType) {
      // What inferShortResultType answers for these kinds, without copying
      // the operands.
      unsigned numOperands = op->getNumOperands();
      if (numOperands == 0) return false;
      for (unsigned i = 0; i < numOperands; ++i)
        if (isForwardReference(op->getOperand(i))) return false;
      Type first = op->getOperand(0).getType();
      return first && first == op->getResult(0).getType();
    }
    orvan::SmallVector<Value, 4> operands;
    for (unsigned i = 0; i < op->getNumOperands(); ++i) operands.push_back(op->getOperand(i));
    Type inferred = text::inferShortResultType(op->getKind(),
                                               ArrayRef<Value>(operands.data(), operands.size()));
    return inferred && inferred == op->getResult(0).getType();
  }

  void printResultTypes(Operation *op) {
    if (!op->getNumResults()) return;
    (*os_) << " : ";
    for (unsigned i = 0; i < op->getNumResults(); ++i) {
      if (i) (*os_) << ", ";
      printType(op->getResult(i).getType());
    }
  }

  // What a short form writes before region i of op, in the order regions
  // are written; null when the region is left out.
  const char *shortRegionPrefix(Operation *op, unsigned i) {
    switch (op->getKind()) {
      case OpKind::emitc_IfOp:
        if (i == 1) return op->getRegion(1).empty() ? nullptr : " else ";
        return " ";
      case OpKind::emitc_DoOp:
        return i == 0 ? " " : " while ";
      case OpKind::emitc_FuncOp:
      case OpKind::func_FuncOp:
        return op->getRegion(0).empty() ? nullptr : " ";
      default:
        return " ";
    }
  }

  // A switch writes its cases first and its default region (the first
  // region) last.
  static unsigned regionAt(Operation *op, unsigned i, bool shortForm) {
    if (!shortForm || op->getKind() != OpKind::emitc_SwitchOp) return i;
    return i + 1 < op->getNumRegions() ? i + 1 : 0;
  }

  // The short form of if, for and switch leaves out the `yield` that ends
  // each of their blocks; the reader puts it back.
  static bool endsInImpliedYield(Operation *op) {
    OpKind k = op->getKind();
    return k == OpKind::emitc_IfOp || k == OpKind::emitc_ForOp || k == OpKind::emitc_SwitchOp;
  }

  bool isImpliedYield(Operation *op) const {
    if (options_.printLocations || op->getKind() != OpKind::emitc_YieldOp || op->getNumOperands() ||
        !op->getAttrs().empty() || op->getNextNode())
      return false;
    Operation *parent = op->getParentOp();
    return parent && endsInImpliedYield(parent);
  }

  // Whether every block of op's regions ends in a yield the reader would
  // put back if it were left out; otherwise the short form cannot be used.
  static bool blocksEndInYield(Operation *op) {
    for (unsigned i = 0; i < op->getNumRegions(); ++i) {
      Region &r = op->getRegion(i);
      if (r.empty()) {
        if (op->getKind() == OpKind::emitc_IfOp && i == 1) continue;
        return false;
      }
      for (Block &b : r)
        if (b.empty() || b.back().getKind() != OpKind::emitc_YieldOp) return false;
    }
    return true;
  }

  // Whether the short form names the entry block's arguments in the head.
  static bool headNamesEntry(Operation *op) {
    OpKind k = op->getKind();
    return k == OpKind::emitc_FuncOp || k == OpKind::func_FuncOp || k == OpKind::emitc_ForOp ||
           k == OpKind::emitc_ExpressionOp;
  }

  // `module { ... }` is written without the region list's parentheses.
  static bool isModuleWithBody(Operation *op) {
    return op->getKind() == OpKind::builtin_ModuleOp && op->getNumRegions() == 1;
  }

  // Moves f to its next block, closing and opening regions on the way;
  // false when the last region is closed.
  bool advanceRegion(Frame &f) {
    Operation *op = f.op;
    if (f.regionOpen) {
      Block *block = f.block ? f.block->getNextNode() : nullptr;
      if (block) {
        startBlock(f, block, false);
        return true;
      }
      (*os_).indent(f.indent);
      (*os_) << '}';
      f.regionOpen = false;
    }
    bool braces = f.shortForm || isModuleWithBody(op);
    while (f.nextRegion < op->getNumRegions()) {
      unsigned position = f.nextRegion++;
      unsigned i = regionAt(op, position, f.shortForm);
      if (f.namesRegions && position > 0) {
        popNameScope();
        nameNestedRegion(op, i);
      }
      if (f.shortForm) {
        const char *prefix = shortRegionPrefix(op, i);
        if (!prefix) continue;
        (*os_) << prefix;
        if (op->getKind() == OpKind::emitc_SwitchOp) {
          if (i == 0) {
            (*os_) << "default ";
          } else {
            (*os_) << "case ";
            // The case values are i64, which the reader assumes.
            Attribute value = cast<ArrayAttr>(op->getAttr(attr::kCases)).getValue()[i - 1];
            writeUntypedScalar(value, i64Of(op));
            (*os_) << ' ';
          }
        }
      } else if (braces) {
        (*os_) << ' ';
      } else {
        (*os_) << (position == 0 ? " (" : ", ");
      }
      Region &region = op->getRegion(i);
      bool holdsOneBlock = isModuleWithBody(op) || (op->hasTrait(OpTrait::NoTerminator) && i == 0);
      bool headEntry = f.shortForm && headNamesEntry(op);
      bool onlyImpliedYield =
          f.shortForm && region.hasOneBlock() &&
          region.front().getNumArguments() == (headEntry ? region.front().getNumArguments() : 0) &&
          region.front().hasNoPredecessors() && !region.front().empty() &&
          &region.front().front() == &region.front().back() &&
          isImpliedYield(&region.front().front());
      if (region.empty() || onlyImpliedYield ||
          (region.hasOneBlock() && region.front().empty() &&
           (headEntry || (holdsOneBlock && region.front().getNumArguments() == 0)))) {
        (*os_) << "{}";
        continue;
      }
      (*os_) << "{\n";
      f.regionOpen = true;
      startBlock(f, &region.front(), true);
      return true;
    }
    if (!braces) (*os_) << ')';
    return false;
  }

  // Blocks are labelled at the operation's indentation, their operations
  // two spaces further in. The first block goes unlabelled when nothing
  // needs the label, or when the short form names its arguments.
  void startBlock(Frame &f, Block *block, bool first) {
    f.block = block;
    f.next = block->getOperations().getFirst();
    if (first && f.shortForm && headNamesEntry(f.op)) return;
    bool label =
        !first || block->getNumArguments() || block->empty() || !block->hasNoPredecessors();
    defineArguments(*block);
    if (!label) return;
    (*os_).indent(f.indent);
    printBlockName(block);
    if (block->getNumArguments()) {
      (*os_) << '(';
      for (unsigned i = 0; i < block->getNumArguments(); ++i) {
        if (i) (*os_) << ", ";
        printValue(block->getArgument(i));
        (*os_) << ": ";
        printType(block->getArgument(i).getType());
      }
      (*os_) << ')';
    }
    (*os_) << ":\n";
  }

  // What follows the regions: the result types (unless the short form wrote
  // them before its region) and the location.
  [[gnu::always_inline]] void printOpEnd(Operation *op, bool shortForm) {
    bool typesWritten = shortForm && op->getKind() == OpKind::emitc_ExpressionOp;
    if (shortForm && writesHeldType(op->getKind())) {
      (*os_) << " : ";
      printType(writtenHeldType(op));
    } else if (!typesWritten && !(shortForm && impliesResultType(op))) {
      printResultTypes(op);
    }

    if (options_.printLocations) {
      Location loc = op->getLoc();
      (*os_) << " loc(";
      text::printEscapedString((*os_), loc.getFilename());
      (*os_) << ':' << loc.getLine() << ':' << loc.getColumn() << ')';
    }
  }

  // A unit entry prints as its name alone, except as the first entry of a
  // module's dictionary: `module {name}` would read as the module's body.
  void printAttributes(Operation *op, bool isModule) {
    ArrayRef<NamedAttribute> attrs = op->getAttrs();
    if (attrs.empty()) return;
    (*os_) << " {";
    for (size_t i = 0; i < attrs.size(); ++i) {
      if (i) (*os_) << ", ";
      text::printAttributeName((*os_), attrs[i].name);
      if (isa<UnitAttr>(attrs[i].value) && !(isModule && i == 0)) continue;
      (*os_) << " = ";
      attrs[i].value.print((*os_));
    }
    (*os_) << '}';
  }

  raw_ostream *os_;
  const PrintOptions &options_;
  // What the short form does with each kind, by kind.
  const KindFacts *facts_;
  Operation *root_ = nullptr;
  // Whether the operations directly in the root's region are numbered one
  // at a time (into nested*_), the root's own names being in top*_.
  bool lazy_ = false;
  // The operation directly in the root's region being printed.
  Operation *printingTop_ = nullptr;
  ValueTable topValues_, nestedValues_;
  BlockTable topBlocks_, nestedBlocks_;
  // The tables that numbering fills.
  ValueTable *values_ = &topValues_;
  BlockTable *blocks_ = &topBlocks_;
  std::unique_ptr<OperationPrinter> everything_;
  ValueName foreign_;
  std::vector<NameScope> nameScopes_;
  uint32_t nextScopeSerial_ = 0;
  // The names given so far, each with the scope that gave it (its depth
  // and serial), and the names of the top.
  orvan::DenseMap<NameKey, ScopeMark, NameKeyHash> visibleNames_;
  std::unique_ptr<VisibleSlot[]> visibleSlots_;
  unsigned visibleBits_ = 0;
  size_t visibleMask_ = 0;
  // The places taken since the last release(), and how many may be.
  size_t visibleUsed_ = 0;
  size_t visibleLimit_ = 0;
  uint32_t visibleGeneration_ = 1;
  orvan::DenseMap<NameKey, bool, NameKeyHash> topNames_;
  uint64_t topMask_ = 0;
  bool namingTop_ = false;
  // The labels of the region being named, when it has several blocks.
  orvan::DenseMap<BlockKey, bool, BlockKeyHash> labels_;
  std::vector<WalkFrame> walkStack_;
  // The stack printOp works from.
  std::vector<Frame> frames_;
  orvan::DenseMap<const detail::TypeStorage *, unsigned> typeUses_;
  std::vector<Type> typeOrder_;
  orvan::DenseMap<const detail::TypeStorage *, Spelling> typeSpellings_;
  // The type printType wrote last and its spelling, as typeSpellings_ has
  // it.
  const detail::TypeStorage *lastType_ = nullptr;
  Spelling lastSpelling_;
  std::string typeText_;
  // The operation whose operands the short head just wrote, and whether
  // every one of them was defined before.
  Operation *operandsWrittenOf_ = nullptr;
  bool operandsWritten_ = false;
  // i64 and the context it belongs to (i64Of).
  Context *i64Context_ = nullptr;
  Type i64_;

  // Printing by top-level operation (beginStream): the text and its
  // stream; whether an operation was met that needs the whole module.
  bool streaming_ = false;
  bool declined_ = false;
  bool explicitModule_ = false;
  size_t streamed_ = 0;
  // Where the module's text began in the stream.
  uint64_t streamBase_ = 0;
  // Where a type that may get an alias was spelled out, in the text or in
  // the head being written.
  struct TypeMark {
    uint64_t offset;
    size_t size;
    const detail::TypeStorage *type;
  };
  std::vector<TypeMark> marks_;
  // The uses of each type, and the order of their first use among the
  // top-level operations' own types and among those nested in them.
  struct TypeCount {
    unsigned uses = 0;
    bool inTop = false;
    bool inNested = false;
  };
  orvan::DenseMap<const detail::TypeStorage *, TypeCount> streamTypes_;
  std::vector<const detail::TypeStorage *> topOrder_, nestedOrder_;
  bool countingTop_ = false;
  bool countWhileNaming_ = false;
};

}  // namespace

void printOperation(Operation *op, raw_ostream &os, const PrintOptions &options) {
  OperationPrinter(os, options).print(op);
}

void printOperation(Operation *op, raw_ostream &os) { printOperation(op, os, PrintOptions()); }

struct TopLevelPrinter::Impl {
  Impl(const PrintOptions &o, raw_ostream *direct)
      : options(o), textOs(text), printer(direct ? *direct : textOs, options) {}
  PrintOptions options;
  // The text of a printer that keeps it, which must outlive the stream the
  // printer writes into.
  std::string text;
  orvan::raw_string_ostream textOs;
  OperationPrinter printer;
  bool keepsText = false;
  bool usable = false;
};

TopLevelPrinter::TopLevelPrinter(Operation *module, const PrintOptions &options,
                                 size_t expectedSize)
    : impl_(std::make_unique<Impl>(options, nullptr)) {
  impl_->keepsText = true;
  impl_->text.reserve(expectedSize);
  impl_->textOs.SetBuffered();
  impl_->usable = impl_->printer.beginStream(module, impl_->textOs);
}

TopLevelPrinter::TopLevelPrinter(Operation *module, const PrintOptions &options, raw_ostream &os)
    : impl_(std::make_unique<Impl>(options, &os)) {
  impl_->usable = impl_->printer.beginStream(module, os);
}

TopLevelPrinter::~TopLevelPrinter() = default;

bool TopLevelPrinter::printNext(Operation *op) {
  impl_->usable = impl_->usable && impl_->printer.printNext(op);
  return impl_->usable;
}

bool TopLevelPrinter::finish(std::string &header, std::vector<TextEdit> &edits) {
  bool usable = std::exchange(impl_->usable, false);
  return usable && impl_->printer.finishStream(header, edits);
}

std::optional<std::string> TopLevelPrinter::finish() {
  std::string header;
  std::vector<TextEdit> edits;
  if (!impl_->keepsText || !finish(header, edits)) return std::nullopt;
  impl_->textOs.flush();
  std::string &text = impl_->text;
  if (header.empty() && edits.empty()) return std::move(text);
  return applyTextEdits(text, header, edits);
}

std::string applyTextEdits(StringRef text, StringRef header, const std::vector<TextEdit> &edits) {
  std::string out;
  out.reserve(header.size() + text.size());
  out.append(header.data(), header.size());
  size_t at = 0;
  for (const TextEdit &e : edits) {
    out.append(text.data() + at, static_cast<size_t>(e.offset) - at);
    out.append(e.replacement.data(), e.replacement.size());
    at = static_cast<size_t>(e.offset + e.size);
  }
  out.append(text.data() + at, text.size() - at);
  return out;
}

void Operation::print(raw_ostream &os) const { printOperation(const_cast<Operation *>(this), os); }

}  // namespace vexil
