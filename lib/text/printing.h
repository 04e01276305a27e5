// Pieces of the textual form shared by the type, attribute and operation
// printers.
#pragma once

#include "orvan/ap_float.h"
#include "orvan/raw_ostream.h"
#include "orvan/string_ref.h"
#include "vexil/ir/operation.h"

namespace vexil::text {

using orvan::raw_ostream;
using orvan::StringRef;

// "text" with the escapes \\ \" \n \t and \XX for other unprintable bytes.
void printEscapedString(raw_ostream &os, StringRef s);
// @name, or @"text" when the name is not [A-Za-z0-9_$.-]+.
void printSymbolName(raw_ostream &os, StringRef name);
// A dictionary key: bare when it is an identifier, else a string.
void printAttributeName(raw_ostream &os, StringRef name);
// The shortest decimal that reads back, or the bit pattern 0x... when none
// does.
void printFloatValue(raw_ostream &os, const orvan::APFloat &value);
// Dense elements as `dense<...>`, without the ` : type` that their text
// ends in.
void printDenseElementsWithoutType(raw_ostream &os, DenseElementsAttr a);
// An integer as its type reads it: unsigned types unsigned, the others
// (signless, signed, index) signed; i1 as true / false.
void printIntegerValue(raw_ostream &os, Type type, const orvan::APInt &value);

// The operators whose result type the short form takes from the first
// operand's (an add, a bitwise or logical operator, a unary one).
bool takesFirstOperandType(OpKind kind);

// The result type that the short form leaves out for an operation of kind
// with these operands, when it is the one the operands imply: an operator's
// is its (first) operand's, a comparison's i1, a load's the type the lvalue
// holds, and so on. Null when the kind has no such rule or an operand's type
// is not known.
Type inferShortResultType(OpKind kind, ArrayRef<Value> operands);
// Whether inferShortResultType may give a type for kind at all: false for
// the kinds whose short form always writes its result type. The two lists
// are kept side by side.
bool mayInferShortResultType(OpKind kind);
// The type of dense elements that the short form of a global or field of
// type leaves out; null where it writes it.
Type impliedDenseType(Type type);

// The number of operands of an operation whose short form is just its
// operands, a comma between each (`add %a, %b`, `load %v`), or -1 for a kind
// whose short form is another one. The parser and the printer both read it.
int shortFormOperandCount(OpKind kind);

// The emitc operation that a name without its dialect's prefix stands for
// in the short form (`add` for `emitc.add`), or null.
const OpInfo *lookupShortOpName(StringRef word);

}  // namespace vexil::text
