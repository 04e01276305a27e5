// The operation table, built from ops.def, and lookup by name.
#include "orvan/dense_map.h"
#include "vexil/ir/operation.h"

namespace vexil {

namespace {
constexpr uint32_t None = OpTrait::None;
constexpr uint32_t Terminator = OpTrait::Terminator;
constexpr uint32_t SymbolTable = OpTrait::SymbolTable;
constexpr uint32_t Symbol = OpTrait::Symbol;
constexpr uint32_t NoTerminator = OpTrait::NoTerminator;
constexpr uint32_t FunctionLike = OpTrait::FunctionLike;
constexpr ExprKind NotExpr = ExprKind::NotExpr;
constexpr ExprKind Pure = ExprKind::Pure;
constexpr ExprKind Inline = ExprKind::Inline;
constexpr ExprKind Effects = ExprKind::Effects;
constexpr ExprKind Member = ExprKind::Member;

const OpInfo kOpInfos[] = {
#define VEXIL_OP(NS, CLASS, NAME, MINOPS, MAXOPS, MINRES, MAXRES, MINREG, MAXREG, SUCC, TRAITS, \
                 EXPR)                                                                          \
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
   EXPR},
#include "vexil/dialects/ops.def"
    {OpKind::Unregistered, "", "", 0, -1, 0, -1, 0, -1, -1, None, NotExpr},
};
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

}  // namespace vexil
