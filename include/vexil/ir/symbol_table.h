// Symbols: operations named by sym_name inside a symbol-table operation
// (module, emitc.file, emitc.class). Lookups use a table kept per
// symbol-table operation and rebuilt only after its body changed.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/dense_map.h"
#include "vexil/ir/operation.h"

namespace vexil {

// The symbols of one table, keyed by the uniqued StringAttr of each name.
// A name's attribute storage holds the symbol of one map, the first to take
// it: a lookup there reads the storage the name's attribute points to,
// which the parser has just read to find the attribute, instead of a
// second table searched at random. The names that another map took first
// go into a table of this map's own, keyed by the attribute. A map gives
// its names back when it goes.
struct SymbolMap {
 public:
  SymbolMap();
  ~SymbolMap();
  SymbolMap(const SymbolMap &) = delete;
  SymbolMap &operator=(const SymbolMap &) = delete;

  // The operation bound to name, or null.
  Operation *lookup(StringAttr name) const;
  // Binds name to op unless the map binds it already (the first
  // definition wins); returns whether it did.
  bool insertFirst(StringAttr name, Operation *op);

 private:
  uint64_t id_;
  // The names whose storage holds this map's symbol.
  std::vector<StringAttr> taken_;
  orvan::DenseMap<const void *, Operation *> others_;
};

class SymbolTable {
 public:
  // The name an operation defines, or empty when it has none.
  static StringRef getSymbolName(Operation *op);
  static StringAttr getSymbolNameAttr(Operation *op);
  // The nearest symbol-table operation holding op, op itself included.
  static Operation *getNearestSymbolTable(Operation *op);
  // The symbol named `name` directly inside the symbol-table op `table`.
  static Operation *lookupSymbolIn(Operation *table, StringRef name);
  static Operation *lookupSymbolIn(Operation *table, StringAttr name);
  // The table's map of its symbols, built when the table has none and kept
  // by the table until its body changes; appending to the end of the body
  // keeps it up to date. The reference is valid until then.
  static const SymbolMap &getSymbolMap(Operation *table);
  // Resolves a reference from `from`: its root is looked up in the nearest
  // symbol table and then in each enclosing one outward; nested names are
  // looked up inside the symbol found.
  static Operation *lookupNearestSymbolFrom(Operation *from, SymbolRefAttr ref);
  static Operation *lookupNearestSymbolFrom(Operation *from, StringRef name);
};

}  // namespace vexil
