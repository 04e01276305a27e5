// Symbol lookup through per-table maps.
#include "vexil/ir/symbol_table.h"

#include <atomic>

#include "storage.h"
#include "vexil/ir/region.h"

namespace vexil {

namespace {
// The result is const, yet the maps write symbolMapId and symbol through it, so those two fields
// act as a cache inside the shared name.
const detail::StringAttrStorage &storageOf(StringAttr name) {
  return *static_cast<const detail::StringAttrStorage *>(name.getImpl());
}
// Ids of maps, never reused: a storage holding an id holds it for that map
// alone. Maps of several contexts may be made at once on several threads.
std::atomic<uint64_t> nextSymbolMapId{1};
}  // namespace

// Relaxed order is enough because only the uniqueness of the number matters. Counting starts at 1,
// since 0 marks a name that no map has taken.
SymbolMap::SymbolMap() : id_(nextSymbolMapId.fetch_add(1, std::memory_order_relaxed)) {}

// Gives the taken names back so that a later map can take them. The string storages must therefore
// outlive the map.
SymbolMap::~SymbolMap() {
  for (StringAttr name : taken_) {
    const detail::StringAttrStorage &storage = storageOf(name);
    storage.symbolMapId = 0;
    storage.symbol = nullptr;
  }
}

Operation *SymbolMap::lookup(StringAttr name) const {
  const detail::StringAttrStorage &storage = storageOf(name);
  if (storage.symbolMapId == id_) return storage.symbol;
  if (others_.empty()) return nullptr;
  Operation *const *found = others_.find(name.getImpl());
  return found ? *found : nullptr;
}

// The first map to meet a free name takes the name's own storage; other maps keep that name in
// others_. If two live tables both define "f", the map built first answers from the storage and
// the second by a hash lookup.
bool SymbolMap::insertFirst(StringAttr name, Operation *op) {
  const detail::StringAttrStorage &storage = storageOf(name);
  if (storage.symbolMapId == id_) return false;
  if (storage.symbolMapId == 0) {
    storage.symbolMapId = id_;
    storage.symbol = op;
    taken_.push_back(name);
    return true;
  }
  auto [slot, inserted] = others_.tryEmplace(name.getImpl());
  if (inserted) *slot = op;
  return inserted;
}

// A registered op needs the Symbol trait to count; an unregistered one is judged by its attribute
// alone.
StringAttr SymbolTable::getSymbolNameAttr(Operation *op) {
  if (!op->hasTrait(OpTrait::Symbol) && op->isRegistered()) return StringAttr();
  return op->getAttrOfType<StringAttr>(kSymbolAttrName);
}

StringRef SymbolTable::getSymbolName(Operation *op) {
  StringAttr name = getSymbolNameAttr(op);
  return name ? name.getValue() : StringRef();
}

// The search starts at op itself, so callers that walk outward must pass the parent of the last
// table.
Operation *SymbolTable::getNearestSymbolTable(Operation *op) {
  for (; op; op = op->getParentOp())
    if (op->hasTrait(OpTrait::SymbolTable)) return op;
  return nullptr;
}

const SymbolMap &SymbolTable::getSymbolMap(Operation *table) {
  if (SymbolMap *map = table->getSymbolMapCache()) return *map;
  // Without a region there are no symbols and nowhere to keep a cache.
  if (table->getNumRegions() == 0) {
    static const SymbolMap empty;
    return empty;
  }
  auto fresh = std::make_unique<SymbolMap>();
  for (unsigned r = 0; r < table->getNumRegions(); ++r)
    for (Operation &op : table->getRegion(r).getOps()) {
      StringAttr sym = getSymbolNameAttr(&op);
      // The first definition wins; the verifier reports duplicates.
      if (sym) fresh->insertFirst(sym, &op);
    }
  // Taken before the move, which leaves fresh null; the map itself stays where it is on the heap.
  SymbolMap &map = *fresh;
  table->setSymbolMapCache(std::move(fresh));
  return map;
}

Operation *SymbolTable::lookupSymbolIn(Operation *table, StringAttr name) {
  if (!name) return nullptr;
  return getSymbolMap(table).lookup(name);
}

// A name that no string attribute holds names no symbol.
Operation *SymbolTable::lookupSymbolIn(Operation *table, StringRef name) {
  const detail::StringAttrStorage *attr =
      detail::getContextImpl(table->getContext()).strings.find(name);
  return attr ? lookupSymbolIn(table, StringAttr(attr)) : nullptr;
}

// Only the root name is searched outward. Once it is found, a missing nested name ends the lookup:
// for a::b, an inner a without b gives null even if an outer a has b.
Operation *SymbolTable::lookupNearestSymbolFrom(Operation *from, SymbolRefAttr ref) {
  if (!ref) return nullptr;
  for (Operation *table = getNearestSymbolTable(from); table;
       table = getNearestSymbolTable(table->getParentOp())) {
    Operation *found = lookupSymbolIn(table, ref.getRootReference());
    if (!found) continue;
    for (StringAttr nested : ref.getNestedReferences()) {
      if (!found->hasTrait(OpTrait::SymbolTable)) return nullptr;
      found = lookupSymbolIn(found, nested);
      if (!found) return nullptr;
    }
    return found;
  }
  return nullptr;
}

Operation *SymbolTable::lookupNearestSymbolFrom(Operation *from, StringRef name) {
  for (Operation *table = getNearestSymbolTable(from); table;
       table = getNearestSymbolTable(table->getParentOp()))
    if (Operation *found = lookupSymbolIn(table, name)) return found;
  return nullptr;
}

}  // namespace vexil
