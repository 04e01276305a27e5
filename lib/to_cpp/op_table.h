// What the emitter knows of each operation class, one row a class: its
// printer, its C operator, how tightly it binds inside an expression and how
// its statement ends. Private to the emitter library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvan/string_ref.h"
#include "vexil/dialects/ops.h"

namespace vexil::emitc {

class CppEmitter;

// How tightly an operation binds when it is written inside a C expression,
// loosest first, following C's operator precedence. Levels are only ever
// compared with one another.
enum class Precedence : uint8_t {
  Conditional,     // a ? b : c
  LogicalOr,       // ||
  LogicalAnd,      // &&
  BitwiseOr,       // |
  BitwiseXor,      // ^
  BitwiseAnd,      // &
  Equality,        // == !=
  Relational,      // < <= > >=
  ThreeWay,        // <=>
  Shift,           // << >>
  Additive,        // + -
  Multiplicative,  // * / %
  Prefix,          // unary operators, casts, &x, *x, and literals written with a "-"
  Call,            // f(...), and a load, which reads a name
  Access,          // a.b, a->b, a[i], and constants
  Primary,         // names of globals and fields, literals
};

// How a statement that an operation's printer wrote ends inside a function
// body.
enum class StatementEnd : uint8_t {
  Semicolon,  // ";\n"
  LineEnd,    // "\n": the printer wrote its own end ("}", ");" or a whole line)
};

// A printer writes one operation class; the dispatcher picks it by kind.
using Printer = LogicalResult (*)(CppEmitter &, Operation &);
// The precedence of an operation whose level depends on the operation, not
// only on its class (a comparison's predicate, a constant's text).
using PrecedenceOf = FailureOr<Precedence> (*)(Operation &);

struct OpRow {
  // Null for classes that fall to "unable to find printer for op".
  Printer printer;
  // The C operator of a unary operator class, and that of a binary one
  // with a blank on each side ("~", " + "); empty otherwise.
  StringRef operatorText;
  // When set, asked instead of `precedence`.
  PrecedenceOf precedenceOf;
  OpKind kind;
  // How the class binds inside an expression, when it may stand in one
  // (`expression` false: "unsupported operation").
  bool expression;
  Precedence precedence;
  StatementEnd end;
  // A call: standing without results, it is a statement of its own.
  bool call;
};

constexpr size_t kNumOpKinds = static_cast<size_t>(OpKind::Unregistered) + 1;
// One row per kind, the unregistered one last (op_table.cpp).
extern const std::array<OpRow, kNumOpKinds> kOpRowsByKind;

// The row of a kind; the row of an unregistered operation has no printer and
// no precedence. Asked for every operation: inline.
inline const OpRow &getOpRow(OpKind kind) {
  size_t index = static_cast<size_t>(kind);
  return kOpRowsByKind[index < kNumOpKinds ? index : kNumOpKinds - 1];
}

}  // namespace vexil::emitc
