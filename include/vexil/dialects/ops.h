// The operations of the dialects: their kinds, the table of their facts, the
// names and rules of their attributes, and the base of the typed classes.
// Everything here is read from ops.def.
#pragma once

#include "vexil/ir/operation.h"

namespace vexil {

class Context;

// One enumerator per operation class of the dialect table, plus one for
// operations of dialects the framework does not know.
enum class OpKind : uint16_t {
#define VEXIL_OP(NS, CLASS, NAME, ...) NS##_##CLASS,
#include "vexil/dialects/ops.def"
  Unregistered,
};

// The table entry of a kind, and the entry for an operation name (null when
// no dialect defines it).
const OpInfo &getOpInfo(OpKind kind);
const OpInfo *lookupOpInfo(StringRef name);
// The registered operations, without the entry for unregistered ones.
ArrayRef<OpInfo> getAllOpInfos();

// The names of the attributes that the dialects' operations read. Code names
// an attribute by its constant, never by a literal of its own.
namespace attr {
inline constexpr StringRef kSymName = kSymbolAttrName;
inline constexpr StringRef kFunctionType = "function_type";
inline constexpr StringRef kCallee = "callee";
inline constexpr StringRef kPredicate = "predicate";
inline constexpr StringRef kValue = "value";
inline constexpr StringRef kMember = "member";
inline constexpr StringRef kName = "name";
inline constexpr StringRef kFieldName = "field_name";
inline constexpr StringRef kArgs = "args";
inline constexpr StringRef kTemplateArgs = "template_args";
inline constexpr StringRef kDoNotInline = "do_not_inline";
inline constexpr StringRef kCases = "cases";
inline constexpr StringRef kSpecifiers = "specifiers";
inline constexpr StringRef kId = "id";
inline constexpr StringRef kInclude = "include";
inline constexpr StringRef kIsStandardInclude = "is_standard_include";
inline constexpr StringRef kType = "type";
inline constexpr StringRef kInitialValue = "initial_value";
inline constexpr StringRef kExternSpecifier = "extern_specifier";
inline constexpr StringRef kStaticSpecifier = "static_specifier";
inline constexpr StringRef kConstSpecifier = "const_specifier";
inline constexpr StringRef kClassType = "class_type";
inline constexpr StringRef kFinalSpecifier = "final_specifier";
}  // namespace attr

// What an attribute of an operation must hold; the verifier checks each kind
// in one place.
enum class AttrConstraint : uint8_t {
  Any,           // any attribute
  String,        // a StringAttr
  SymbolRef,     // a SymbolRefAttr
  Type,          // a TypeAttr
  Unit,          // a UnitAttr
  Array,         // an ArrayAttr of anything
  StringArray,   // an ArrayAttr of StringAttr
  IntegerArray,  // an ArrayAttr of IntegerAttr
  FunctionType,  // a TypeAttr holding a function type
  CmpPredicate,  // an integer from 0 to 6 (emitc.cmp)
  ClassType,     // "class", "struct", 0 or 1 (emitc.class)
  GlobalType,    // a type whose arrays have positive extents and, with a
                 // dense initial value, as many elements (emitc.global)
};

// How the textual form may spell an attribute otherwise than it is stored:
// returns the stored form, or null when `written` cannot stand for it (the
// parser then reports `expected` followed by what it found). Values of a
// kind the reader does not handle are returned as they are, for the verifier.
struct AttrSpelling {
  Attribute (*read)(Context *ctx, Attribute written);
  StringRef expected;
};

// One attribute that an operation reads.
struct OpAttribute {
  StringRef name;
  AttrConstraint constraint;
  bool required;
  // Null when the attribute is read as written.
  const AttrSpelling *spelling;
};

// The attributes an operation of this kind reads, in the order the verifier
// checks them; empty for the unregistered kind.
ArrayRef<OpAttribute> getOpAttributes(OpKind kind);

// Typed operation class of a given kind.
template <typename ConcreteOp, OpKind Kind>
class Op : public OpState {
 public:
  using OpState::OpState;
  static constexpr OpKind kKind = Kind;
  static bool classof(const Operation *op) { return op && op->getKind() == Kind; }
  static StringRef getOperationName() { return getOpInfo(Kind).name; }
};

}  // namespace vexil
