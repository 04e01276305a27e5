// The emitter's table of operation classes: one row a class of the dialect
// table, checked at compile time, so that a class added to the dialects
// without its row here does not build.
#include "op_table.h"

#include <array>

#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

using enum Precedence;

constexpr OpRow makeRow(OpKind kind, Printer printer, StringRef text, bool expression,
                        Precedence level, PrecedenceOf levelOf, StatementEnd end, bool call) {
  return {printer, text, levelOf, kind, expression, level, end, call};
}

// A statement, or a declaration at module level, that ends in ";\n" inside a
// function body.
constexpr OpRow statement(OpKind kind, Printer printer) {
  return makeRow(kind, printer, {}, false, Conditional, nullptr, StatementEnd::Semicolon, false);
}
// One that writes its own end and takes a bare line end.
constexpr OpRow endsItself(OpKind kind, Printer printer) {
  return makeRow(kind, printer, {}, false, Conditional, nullptr, StatementEnd::LineEnd, false);
}
// An operation that may be written inside an expression, at a fixed level
// or at one its operation decides.
constexpr OpRow value(OpKind kind, Printer printer, Precedence level) {
  return makeRow(kind, printer, {}, true, level, nullptr, StatementEnd::Semicolon, false);
}
constexpr OpRow value(OpKind kind, Printer printer, PrecedenceOf levelOf) {
  return makeRow(kind, printer, {}, true, Conditional, levelOf, StatementEnd::Semicolon, false);
}
constexpr OpRow binary(OpKind kind, StringRef text, Precedence level) {
  return makeRow(kind, printBinaryOp, text, true, level, nullptr, StatementEnd::Semicolon, false);
}
constexpr OpRow unary(OpKind kind, StringRef text) {
  return makeRow(kind, printUnaryOp, text, true, Prefix, nullptr, StatementEnd::Semicolon, false);
}
// A call, which may stand inside an expression when it has a level.
constexpr OpRow call(OpKind kind, Printer printer) {
  return makeRow(kind, printer, {}, false, Conditional, nullptr, StatementEnd::Semicolon, true);
}
constexpr OpRow call(OpKind kind, Printer printer, Precedence level) {
  return makeRow(kind, printer, {}, true, level, nullptr, StatementEnd::Semicolon, true);
}
// A class met only where its parent's printer reads it.
constexpr OpRow withoutPrinter(OpKind kind) {
  return makeRow(kind, nullptr, {}, false, Conditional, nullptr, StatementEnd::Semicolon, false);
}

constexpr OpRow kRows[] = {
    statement(OpKind::builtin_ModuleOp, printModuleOp),

    statement(OpKind::func_FuncOp, printFuncFuncOp),
    call(OpKind::func_CallOp, printCallOp),
    statement(OpKind::func_ReturnOp, printFuncReturnOp),

    statement(OpKind::cf_BranchOp, printBranchOp),
    endsItself(OpKind::cf_CondBranchOp, printCondBranchOp),

    binary(OpKind::emitc_AddOp, " + ", Additive),
    binary(OpKind::emitc_SubOp, " - ", Additive),
    binary(OpKind::emitc_MulOp, " * ", Multiplicative),
    binary(OpKind::emitc_DivOp, " / ", Multiplicative),
    binary(OpKind::emitc_RemOp, " % ", Multiplicative),
    binary(OpKind::emitc_BitwiseAndOp, " & ", BitwiseAnd),
    binary(OpKind::emitc_BitwiseOrOp, " | ", BitwiseOr),
    binary(OpKind::emitc_BitwiseXorOp, " ^ ", BitwiseXor),
    binary(OpKind::emitc_BitwiseLeftShiftOp, " << ", Shift),
    binary(OpKind::emitc_BitwiseRightShiftOp, " >> ", Shift),
    binary(OpKind::emitc_LogicalAndOp, " && ", LogicalAnd),
    binary(OpKind::emitc_LogicalOrOp, " || ", LogicalOr),
    // The operator and the level follow the predicate (operators.cpp).
    value(OpKind::emitc_CmpOp, printBinaryOp, getCmpPrecedence),
    unary(OpKind::emitc_BitwiseNotOp, "~"),
    unary(OpKind::emitc_LogicalNotOp, "!"),
    unary(OpKind::emitc_UnaryMinusOp, "-"),
    unary(OpKind::emitc_UnaryPlusOp, "+"),
    value(OpKind::emitc_CastOp, printCastOp, Prefix),
    value(OpKind::emitc_ConditionalOp, printConditionalOp, Conditional),
    value(OpKind::emitc_ConstantOp, printEmitCConstantOp, getConstantPrecedence),
    value(OpKind::emitc_LiteralOp, printLiteralOp, getLiteralPrecedence),
    value(OpKind::emitc_AddressOfOp, printAddressOfOp, Prefix),
    value(OpKind::emitc_DereferenceOp, printDereferenceOp, Prefix),
    value(OpKind::emitc_LoadOp, printLoadOp, Call),
    value(OpKind::emitc_SubscriptOp, printSubscriptOp, Access),
    value(OpKind::emitc_MemberOp, printMemberOp, Access),
    value(OpKind::emitc_MemberOfPtrOp, printMemberOfPtrOp, Access),
    value(OpKind::emitc_GetGlobalOp, printGetGlobalOp, Primary),
    value(OpKind::emitc_GetFieldOp, printGetFieldOp, Primary),
    call(OpKind::emitc_CallOp, printCallOp, Call),
    call(OpKind::emitc_CallOpaqueOp, printCallOpaqueOp, Call),
    call(OpKind::emitc_MemberCallOpaqueOp, printMemberCallOpaqueOp),
    statement(OpKind::emitc_VariableOp, printVariableOp),
    statement(OpKind::emitc_AssignOp, printAssignOp),
    // Written whole through its root, which callers ask for instead.
    statement(OpKind::emitc_ExpressionOp, printExpressionOp),
    endsItself(OpKind::emitc_IfOp, printIfOp),
    endsItself(OpKind::emitc_ForOp, printForOp),
    endsItself(OpKind::emitc_DoOp, printDoOp),
    endsItself(OpKind::emitc_SwitchOp, printSwitchOp),
    // Read by the printers of the regions it ends.
    withoutPrinter(OpKind::emitc_YieldOp),
    statement(OpKind::emitc_FuncOp, printEmitCFuncOp),
    endsItself(OpKind::emitc_DeclareFuncOp, printDeclareFuncOp),
    statement(OpKind::emitc_ReturnOp, printEmitCReturnOp),
    endsItself(OpKind::emitc_FileOp, printFileOp),
    endsItself(OpKind::emitc_IncludeOp, printIncludeOp),
    endsItself(OpKind::emitc_VerbatimOp, printVerbatimOp),
    // Declarations that write their own ";" (a global or a class declared in
    // a function body would otherwise end in ";;").
    endsItself(OpKind::emitc_GlobalOp, printGlobalOp),
    endsItself(OpKind::emitc_ClassOp, printClassOp),
    endsItself(OpKind::emitc_FieldOp, printFieldOp),
};

// The first kind of the dialect table without exactly one row, or
// kNumOpKinds - 1 (the unregistered kind) when every kind has its row.
constexpr size_t findKindWithoutOneRow() {
  std::array<int, kNumOpKinds> rows{};
  for (const OpRow &row : kRows) ++rows[static_cast<size_t>(row.kind)];
  for (size_t kind = 0; kind + 1 < kNumOpKinds; ++kind)
    if (rows[kind] != 1) return kind;
  return kNumOpKinds - 1;
}
// Instantiated with that kind, so that the compiler's message names it.
template <OpKind Kind>
struct EveryKindHasOneRow {
  static_assert(Kind == OpKind::Unregistered,
                "every operation kind of ops.def needs exactly one row in kRows");
  static constexpr bool value = true;
};
static_assert(EveryKindHasOneRow<static_cast<OpKind>(findKindWithoutOneRow())>::value);

constexpr std::array<OpRow, kNumOpKinds> makeRowsByKind() {
  std::array<OpRow, kNumOpKinds> byKind{};
  byKind[kNumOpKinds - 1] = withoutPrinter(OpKind::Unregistered);
  for (const OpRow &row : kRows) byKind[static_cast<size_t>(row.kind)] = row;
  return byKind;
}

}  // namespace

constexpr std::array<OpRow, kNumOpKinds> kOpRowsByKind = makeRowsByKind();

Printer getPrinter(OpKind kind) { return getOpRow(kind).printer; }

FailureOr<Precedence> getOperatorPrecedence(Operation *op) {
  const OpRow &row = getOpRow(op->getKind());
  if (!row.expression) return op->emitError("unsupported operation");
  if (row.precedenceOf) return row.precedenceOf(*op);
  return row.precedence;
}

}  // namespace vexil::emitc
