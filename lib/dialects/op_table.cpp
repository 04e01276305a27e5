// The operation table and the attribute rows, built from ops.def, and lookup
// by name.
#include "orvan/dense_map.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/ops.h"
#include "vexil/ir/builder.h"

namespace vexil {

namespace {
constexpr uint32_t None = OpTrait::None;
constexpr uint32_t Terminator = OpTrait::Terminator;
constexpr uint32_t SymbolTable = OpTrait::SymbolTable;
constexpr uint32_t Symbol = OpTrait::Symbol;
constexpr uint32_t NoTerminator = OpTrait::NoTerminator;
constexpr uint32_t FunctionLike = OpTrait::FunctionLike;
constexpr OperandGroups OneGroup = OperandGroups::OneGroup;
constexpr OperandGroups LeadingValue = OperandGroups::LeadingValue;
constexpr bool Required = true;
constexpr bool Optional = false;

const OpInfo kOpInfos[] = {
#define VEXIL_OP(NS, CLASS, NAME, MINOPS, MAXOPS, MINRES, MAXRES, MINREG, MAXREG, SUCC, TRAITS, \
                 EXPR, OPERANDS, ATTRS)                                                         \
  {OpKind::NS##_##CLASS,                                                                        \
   #NS,                                                                                         \
   NAME,                                                                                        \
   MINOPS,                                                                                      \
   MAXOPS,                                                                                      \
   MINRES,                                                                                      \
   MAXRES,                                                                                      \
   MINREG,                                                                                      \
   MAXREG,                                                                                      \
   SUCC,                                                                                        \
   TRAITS,                                                                                      \
   OPERANDS},
#include "vexil/dialects/ops.def"
    {OpKind::Unregistered, "", "", 0, -1, 0, -1, 0, -1, -1, None, OneGroup},
};
static_assert(std::size(kOpInfos) == static_cast<size_t>(OpKind::Unregistered) + 1,
              "one table entry per kind");

// The spellings other than the stored form that the textual form accepts.
const AttrSpelling kCmpPredicateSpelling = {
    emitc::readCmpPredicateSpelling,
    "expected predicate 0-6 or one of \"eq\", \"ne\", \"lt\", \"le\", \"gt\", \"ge\", "
    "\"three_way\", found "};

constexpr const AttrSpelling *spellingOf(AttrConstraint constraint) {
  return constraint == AttrConstraint::CmpPredicate ? &kCmpPredicateSpelling : nullptr;
}

// The attribute rows of every operation, in the order of the table; the
// entries after an operation's last row have no name.
constexpr size_t kMaxAttributes = 6;
struct AttributeRows {
  OpAttribute entries[kMaxAttributes];
};

#define VEXIL_UNPAREN(...) __VA_ARGS__
#define VEXIL_ATTR(NAME, CONSTRAINT, PRESENCE)                                               \
  OpAttribute {                                                                              \
    attr::NAME, AttrConstraint::CONSTRAINT, PRESENCE, spellingOf(AttrConstraint::CONSTRAINT) \
  }
const AttributeRows kAttributeRows[] = {
#define VEXIL_OP(NS, CLASS, NAME, MINOPS, MAXOPS, MINRES, MAXRES, MINREG, MAXREG, SUCC, TRAITS, \
                 EXPR, OPERANDS, ATTRS)                                                         \
  {{VEXIL_UNPAREN ATTRS}},
#include "vexil/dialects/ops.def"
    {},
};
#undef VEXIL_ATTR
#undef VEXIL_UNPAREN
static_assert(std::size(kAttributeRows) == std::size(kOpInfos), "attribute rows for every kind");
}  // namespace

const OpInfo &getOpInfo(OpKind kind) { return kOpInfos[static_cast<size_t>(kind)]; }

ArrayRef<OpInfo> getAllOpInfos() {
  return ArrayRef<OpInfo>(kOpInfos, static_cast<size_t>(OpKind::Unregistered));
}

const OpInfo *lookupOpInfo(StringRef name) {
  // Asked once per parsed operation. The names are the program's own, so
  // the table needs no keyed hash: input only looks names up in it.
  using Table = orvan::DenseMap<StringRef, const OpInfo *, orvan::UnkeyedStringHash>;
  static const Table table = [] {
    Table t;
    for (const OpInfo &info : getAllOpInfos()) t[info.name] = &info;
    return t;
  }();
  const OpInfo *const *found = table.find(name);
  return found ? *found : nullptr;
}

ArrayRef<OpAttribute> getOpAttributes(OpKind kind) {
  const OpAttribute *entries = kAttributeRows[static_cast<size_t>(kind)].entries;
  size_t size = 0;
  while (size < kMaxAttributes && !entries[size].name.empty()) ++size;
  return ArrayRef<OpAttribute>(entries, size);
}

void Context::loadAllDialects() {
  for (const OpInfo &info : getAllOpInfos()) loadDialect(info.dialect);
}

// The states made from an operation's name or kind read the table: the IR
// core itself knows no operation.
OperationState::OperationState(Location loc, StringRef name)
    : OperationState(loc, lookupOpInfo(name), name) {}

OperationState::OperationState(Location loc, OpKind kind)
    : OperationState(loc, &getOpInfo(kind), getOpInfo(kind).name) {}

OperationState::OperationState(Location loc, const OpInfo *info, StringRef name)
    : location(loc), info(info ? info : &getOpInfo(OpKind::Unregistered)), name(name) {}

}  // namespace vexil
