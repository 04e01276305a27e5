// Symbols: one table per symbol-table operation per run, names that are
// unique within a table, and references that resolve to the kind of
// operation they must name.
#include <optional>

#include "verifier_impl.h"
#include "vexil/ir/symbol_table.h"

namespace vexil::verification {

namespace {

// What a reference of an operation must name, and what messages call it.
struct SymbolUse {
  StringRef attrName;
  StringRef role;
  OpKind target;
};

std::optional<SymbolUse> getSymbolUse(const Operation *op) {
  switch (op->getKind()) {
    case OpKind::func_CallOp:
      return SymbolUse{attr::kCallee, "callee", OpKind::func_FuncOp};
    case OpKind::emitc_CallOp:
      return SymbolUse{attr::kCallee, "callee", OpKind::emitc_FuncOp};
    case OpKind::emitc_GetGlobalOp:
      return SymbolUse{attr::kName, "global", OpKind::emitc_GlobalOp};
    case OpKind::emitc_GetFieldOp:
      return SymbolUse{attr::kFieldName, "field", OpKind::emitc_FieldOp};
    case OpKind::emitc_DeclareFuncOp:
      return SymbolUse{attr::kSymName, "function", OpKind::emitc_FuncOp};
    default:
      return std::nullopt;
  }
}

// The name an operation defines in its symbol table, or null. As for
// symbol lookup, an operation of an unknown dialect with a sym_name
// defines it: the emitter resolves names that way, and a symbol the
// verifier did not see could take the place of the one it checked.
StringAttr getDefinedNameAttr(const Operation &op) {
  if (op.isRegistered() && !op.hasTrait(OpTrait::Symbol)) return StringAttr();
  return op.getAttrOfType<StringAttr>(attr::kSymName);
}

StringRef getDefinedName(const Operation &op) {
  StringAttr name = getDefinedNameAttr(op);
  return name ? name.getValue() : StringRef();
}

// Strings are uniqued, so a name's attribute stands for the name: tables
// keyed by it hash a pointer and never compare text.
const void *keyOf(StringAttr name) { return name.getImpl(); }

// A global or a field is read through an lvalue of its type, an array as
// the array itself.
LogicalResult verifyAccessType(Operation *op, Operation *target, StringRef role,
                               SymbolRefAttr ref) {
  auto typeAttr = target->getAttrOfType<TypeAttr>(attr::kType);
  if (!typeAttr) return success();  // reported at the definition
  Type type = typeAttr.getValue();
  Type found = op->getResult(0).getType();
  // Types are uniqued: an lvalue of `type` is the one whose value type it
  // is, told without making it.
  if (isa<emitc::ArrayType>(type)) {
    if (found == type) return success();
  } else if (auto lvalue = dyn_cast<emitc::LValueType>(found);
             lvalue && lvalue.getValueType() == type) {
    return success();
  }
  Type expected = isa<emitc::ArrayType>(type) ? type : Type(emitc::LValueType::get(type));
  if (found != expected)
    return op->emitOpError() << "result type must be " << expected << " for " << role << " "
                             << Attribute(ref) << " of type " << type << ", found " << found;
  return success();
}

}  // namespace

const Verifier::SymbolTableData &Verifier::getSymbolTable(Operation *table) {
  std::unique_ptr<SymbolTableData> &slot = symbolTables_[table];
  if (slot) return *slot;
  slot = std::make_unique<SymbolTableData>();
  if (table->getNumRegions() == 0) return *slot;
  for (Block &block : table->getRegion(0))
    for (Operation &op : block) {
      StringAttr name = getDefinedNameAttr(op);
      if (!name) continue;
      auto [symbol, inserted] = slot->symbols.tryEmplace(keyOf(name));
      if (inserted)
        *symbol = &op;
      else if (!slot->firstRedefinition)
        slot->firstRedefinition = &op;
    }
  return *slot;
}

Operation *Verifier::resolveIn(Operation *table, SymbolRefAttr ref) {
  const auto &symbols = getSymbolTable(table).symbols;
  Operation *const *found = symbols.find(keyOf(ref.getRootReference()));
  return resolveNested(found ? *found : nullptr, ref);
}

// The root name is looked up in the innermost enclosing table first, then
// outward: visibleSymbols_ holds that view of the nested tables, and the
// outermost table comes last.
Operation *Verifier::resolveVisible(SymbolRefAttr ref) {
  const void *name = keyOf(ref.getRootReference());
  // With the outermost table alone open, visibleSymbols_ holds nothing.
  if (symbolScopes_.size() > 1)
    if (Operation *const *found = visibleSymbols_.lookupPtr(name))
      return resolveNested(*found, ref);
  if (rootSymbolsInIR_)
    return resolveNested(SymbolTable::lookupSymbolIn(root_, ref.getRootReference()), ref);
  Operation *const *found = outermostSymbols_ ? outermostSymbols_->symbols.find(name) : nullptr;
  return resolveNested(found ? *found : nullptr, ref);
}

// Follows the nested names of ref from the operation its root names.
Operation *Verifier::resolveNested(Operation *found, SymbolRefAttr ref) {
  for (StringAttr nested : ref.getNestedReferences()) {
    if (!found || !found->isRegistered() || !found->hasTrait(OpTrait::SymbolTable)) return nullptr;
    const auto &inner = getSymbolTable(found).symbols;
    Operation *const *next = inner.find(keyOf(nested));
    found = next ? *next : nullptr;
  }
  return found;
}

void Verifier::openSymbolScope(Operation *table) {
  const SymbolTableData &data = getSymbolTable(table);
  if (symbolScopes_.empty()) {
    outermostSymbols_ = &data;
    symbolScopes_.push_back(nullptr);
    return;
  }
  symbolScopes_.push_back(
      std::make_unique<orvan::ScopedHashTableScope<const void *, Operation *>>(visibleSymbols_));
  data.symbols.forEach([&](const void *name, Operation *op) { visibleSymbols_.insert(name, op); });
}

void Verifier::closeSymbolScope() {
  symbolScopes_.pop_back();
  if (symbolScopes_.empty()) outermostSymbols_ = nullptr;
}

LogicalResult Verifier::defineTopLevelSymbol(Operation *op) {
  StringAttr name = getDefinedNameAttr(*op);
  if (!name) return success();
  if (rootSymbolsInIR_) {
    // op is in the module's body, so the map holds its name: bound to op,
    // or to the earlier operation that defined it first.
    Operation *first = SymbolTable::lookupSymbolIn(root_, name);
    if (first && first != op)
      return op->emitError() << "redefinition of symbol '" << name.getValue() << "'";
    return success();
  }
  SymbolTableData &table = *symbolTables_.at(root_);
  auto [slot, inserted] = table.symbols.tryEmplace(keyOf(name));
  if (!inserted) return op->emitError() << "redefinition of symbol '" << name.getValue() << "'";
  *slot = op;
  return success();
}

LogicalResult Verifier::verifySymbolTable(Operation *table) {
  if (!table->hasTrait(OpTrait::SymbolTable)) return success();
  if (Operation *again = getSymbolTable(table).firstRedefinition)
    return again->emitError() << "redefinition of symbol '" << getDefinedName(*again) << "'";
  return success();
}

LogicalResult Verifier::verifySymbolUses(Operation *op) {
  std::optional<SymbolUse> use = getSymbolUse(op);
  if (!use) return success();
  auto ref = op->getAttrOfType<SymbolRefAttr>(use->attrName);
  Operation *target;
  if (use->target == OpKind::emitc_FieldOp) {
    if (enclosingClasses_.empty()) return op->emitOpError() << "must be inside an 'emitc.class'";
    target = resolveIn(enclosingClasses_.back(), ref);
    if (!target)
      return op->emitOpError() << use->role << " " << Attribute(ref)
                               << " is not defined in the enclosing 'emitc.class'";
  } else {
    target = resolveVisible(ref);
    if (!target)
      return op->emitOpError() << use->role << " " << Attribute(ref) << " is not defined";
  }
  if (target->getKind() != use->target)
    return op->emitOpError() << use->role << " " << Attribute(ref) << " is "
                             << quotedWithArticle(target->getName()) << ", expected "
                             << quotedWithArticle(getOpInfo(use->target).name);
  switch (op->getKind()) {
    case OpKind::func_CallOp:
    case OpKind::emitc_CallOp:
      return verifyCallTypes(op, target, ref);
    case OpKind::emitc_GetGlobalOp:
    case OpKind::emitc_GetFieldOp:
      return verifyAccessType(op, target, use->role, ref);
    default:
      return success();
  }
}

LogicalResult Verifier::verifyCallTypes(Operation *call, Operation *callee, SymbolRefAttr ref) {
  auto typeAttr = callee->getAttrOfType<TypeAttr>(attr::kFunctionType);
  auto type = typeAttr ? dyn_cast<FunctionType>(typeAttr.getValue()) : FunctionType();
  if (!type) return success();  // reported at the callee
  if (call->getNumOperands() != type.getNumInputs())
    return call->emitOpError() << "has " << countOf(call->getNumOperands(), "operand")
                               << ", but callee " << Attribute(ref) << " takes "
                               << type.getNumInputs();
  for (unsigned i = 0, e = call->getNumOperands(); i != e; ++i)
    if (call->getOperand(i).getType() != type.getInputs()[i])
      return call->emitOpError() << "operand #" << i << " has type "
                                 << call->getOperand(i).getType() << ", but callee "
                                 << Attribute(ref) << " takes " << type.getInputs()[i];
  if (call->getNumResults() != type.getNumResults())
    return call->emitOpError() << "has " << countOf(call->getNumResults(), "result")
                               << ", but callee " << Attribute(ref) << " returns "
                               << type.getNumResults();
  for (unsigned i = 0, e = call->getNumResults(); i != e; ++i)
    if (call->getResult(i).getType() != type.getResults()[i])
      return call->emitOpError() << "result #" << i << " has type " << call->getResult(i).getType()
                                 << ", but callee " << Attribute(ref) << " returns "
                                 << type.getResults()[i];
  return success();
}

}  // namespace vexil::verification
