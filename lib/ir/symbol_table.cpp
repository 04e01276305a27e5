// Symbol lookup through per-table maps.
#include "vexil/ir/symbol_table.h"

#include "storage.h"
#include "vexil/ir/region.h"

namespace vexil {

StringAttr SymbolTable::getSymbolNameAttr(Operation *op) {
  if (!op->hasTrait(OpTrait::Symbol) && op->isRegistered()) return StringAttr();
  return op->getAttrOfType<StringAttr>(kSymbolAttrName);
}

StringRef SymbolTable::getSymbolName(Operation *op) {
  StringAttr name = getSymbolNameAttr(op);
  return name ? name.getValue() : StringRef();
}

Operation *SymbolTable::getNearestSymbolTable(Operation *op) {
  for (; op; op = op->getParentOp())
    if (op->hasTrait(OpTrait::SymbolTable)) return op;
  return nullptr;
}

const SymbolMap &SymbolTable::getSymbolMap(Operation *table) {
  if (SymbolMap *map = table->getSymbolMapCache()) return *map;
  auto fresh = std::make_unique<SymbolMap>();
  for (unsigned r = 0; r < table->getNumRegions(); ++r)
    for (Operation &op : table->getRegion(r).getOps()) {
      StringAttr sym = getSymbolNameAttr(&op);
      // The first definition wins; the verifier reports duplicates.
      if (sym) {
        auto [slot, inserted] = fresh->symbols.tryEmplace(sym.getImpl());
        if (inserted) *slot = &op;
      }
    }
  SymbolMap &map = *fresh;
  table->setSymbolMapCache(std::move(fresh));
  return map;
}

Operation *SymbolTable::lookupSymbolIn(Operation *table, StringAttr name) {
  if (!name) return nullptr;
  Operation *const *found = getSymbolMap(table).symbols.find(name.getImpl());
  return found ? *found : nullptr;
}

// A name that no string attribute holds names no symbol.
Operation *SymbolTable::lookupSymbolIn(Operation *table, StringRef name) {
  const Attribute *attr = detail::getContextImpl(table->getContext()).strings.find(name);
  return attr ? lookupSymbolIn(table, cast<StringAttr>(*attr)) : nullptr;
}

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
