// The short form of operations (docs/textual-form.md, The short form): the
// operands and defining attributes of an operation written where a reader
// expects them. It starts right after the operation's name with a token that
// the generic form cannot have there, so the two forms never meet.
#include "parser_impl.h"
#include "vexil/dialects/emitc.h"

namespace vexil::text {

// A count of zero or more is enough for a kind to be parsed: hasShortForm accepts it and
// parseShortFormBody reads that many operands, then the trailer, without a case of its own. A kind
// listed here does not get its result type inferred by that alone. A cast is listed with one
// operand, yet inferShortResultType has no rule for it, so its type must be written.
int shortFormOperandCount(OpKind kind) {
  switch (kind) {
    case OpKind::emitc_AddOp:
    case OpKind::emitc_SubOp:
    case OpKind::emitc_MulOp:
    case OpKind::emitc_DivOp:
    case OpKind::emitc_RemOp:
    case OpKind::emitc_BitwiseAndOp:
    case OpKind::emitc_BitwiseOrOp:
    case OpKind::emitc_BitwiseXorOp:
    case OpKind::emitc_BitwiseLeftShiftOp:
    case OpKind::emitc_BitwiseRightShiftOp:
    case OpKind::emitc_LogicalAndOp:
    case OpKind::emitc_LogicalOrOp:
      return 2;
    case OpKind::emitc_BitwiseNotOp:
    case OpKind::emitc_LogicalNotOp:
    case OpKind::emitc_UnaryMinusOp:
    case OpKind::emitc_UnaryPlusOp:
    case OpKind::emitc_CastOp:
    case OpKind::emitc_AddressOfOp:
    case OpKind::emitc_DereferenceOp:
    case OpKind::emitc_LoadOp:
      return 1;
    case OpKind::emitc_ConditionalOp:
      return 3;
    default:
      // The value must stay negative, because hasShortForm and parseShortFormBody both test for
      // `>= 0` and would take 0 as a short form with no operands.
      return -1;
  }
}

namespace {

// Gate used by startsShortForm. Each kind accepted through the switch needs a matching case in
// parseShortRegionOp or parseShortFormBody, or its text ends in the "operands" error of their
// default branches. A kind added here must also have something after its name in the generic form,
// since startsShortForm relies on that when it sees a value name.
bool hasShortForm(OpKind kind) {
  if (shortFormOperandCount(kind) >= 0) return true;
  switch (kind) {
    case OpKind::builtin_ModuleOp:
    case OpKind::func_FuncOp:
    case OpKind::func_CallOp:
    case OpKind::emitc_CmpOp:
    case OpKind::emitc_ConstantOp:
    case OpKind::emitc_LiteralOp:
    case OpKind::emitc_SubscriptOp:
    case OpKind::emitc_MemberOp:
    case OpKind::emitc_MemberOfPtrOp:
    case OpKind::emitc_GetGlobalOp:
    case OpKind::emitc_GetFieldOp:
    case OpKind::emitc_CallOp:
    case OpKind::emitc_CallOpaqueOp:
    case OpKind::emitc_MemberCallOpaqueOp:
    case OpKind::emitc_VariableOp:
    case OpKind::emitc_AssignOp:
    case OpKind::emitc_ExpressionOp:
    case OpKind::emitc_IfOp:
    case OpKind::emitc_ForOp:
    case OpKind::emitc_DoOp:
    case OpKind::emitc_SwitchOp:
    case OpKind::emitc_FuncOp:
    case OpKind::emitc_DeclareFuncOp:
    case OpKind::emitc_FileOp:
    case OpKind::emitc_IncludeOp:
    case OpKind::emitc_VerbatimOp:
    case OpKind::emitc_GlobalOp:
    case OpKind::emitc_ClassOp:
    case OpKind::emitc_FieldOp:
      return true;
    default:
      return false;
  }
}

bool startsScalar(const Token &tok) { return Parser::startsScalarValue(tok); }

// Variables, globals and fields are read through an lvalue of the type they
// hold, and an array as itself: the short form writes the type held.
bool resultIsLValueOfWritten(OpKind kind) {
  // Asked by parseShortForm after the body is parsed, so `get_global @g : i32` ends with the
  // result type lvalue of i32 although the text says only i32.
  return kind == OpKind::emitc_VariableOp || kind == OpKind::emitc_GetGlobalOp ||
         kind == OpKind::emitc_GetFieldOp;
}

}  // namespace

// Decides from one token, without consuming it, whether a number-like value follows. A minus sign
// counts because it can open a negative number. Of the bare words only true, false, nan and inf
// qualify; any other word is left to the attribute parser or to the keyword checks of the caller.
bool Parser::startsScalarValue(const Token &tok) {
  switch (tok.kind) {
    case Token::Integer:
    case Token::Float:
    case Token::Minus:
      return true;
    case Token::BareIdentifier: {
      // Asked of every operation's name: one byte tells nearly all apart.
      StringRef s = tok.spelling;
      // Reads the first byte without a length check, so it depends on an identifier token having
      // at least one character.
      switch (s[0]) {
        case 't':
          return s == "true";
        case 'f':
          return s == "false";
        case 'n':
          return s == "nan";
        case 'i':
          return s == "inf";
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

// The elements of an array global's initial value: a tensor of the array's
// shape and element type; null for other types.
Type impliedDenseType(Type type) {
  // A null type is accepted and gives null back. A 2x3 array of i32 gives a 2x3 tensor of i32.
  // parseShortSymbolWithType hands the result straight to parseDenseAttr, null included.
  auto array = dyn_cast_or_null<emitc::ArrayType>(type);
  if (!array) return Type();
  return RankedTensorType::get(array.getShape(), array.getElementType());
}

// Wraps a written type in an lvalue, leaving null, lvalues and arrays as they are. Text that
// already spells out the lvalue therefore gets the same result as text that gives only the type
// held: i32 and lvalue of i32 both end as lvalue of i32.
static Type shortHeldType(Type written) {
  if (!written || isa<emitc::LValueType>(written) || isa<emitc::ArrayType>(written)) return written;
  return emitc::LValueType::get(written);
}

// Both mayInferShortResultType and inferShortResultType ask this first, so a kind added here
// changes the two together. Only operand 0 supplies the type: a shift whose operands have
// different types takes the type of the value shifted, not that of the shift amount.
bool takesFirstOperandType(OpKind kind) {
  switch (kind) {
    case OpKind::emitc_AddOp:
    case OpKind::emitc_SubOp:
    case OpKind::emitc_MulOp:
    case OpKind::emitc_DivOp:
    case OpKind::emitc_RemOp:
    case OpKind::emitc_BitwiseAndOp:
    case OpKind::emitc_BitwiseOrOp:
    case OpKind::emitc_BitwiseXorOp:
    case OpKind::emitc_BitwiseLeftShiftOp:
    case OpKind::emitc_BitwiseRightShiftOp:
    case OpKind::emitc_LogicalAndOp:
    case OpKind::emitc_LogicalOrOp:
    case OpKind::emitc_BitwiseNotOp:
    case OpKind::emitc_LogicalNotOp:
    case OpKind::emitc_UnaryMinusOp:
    case OpKind::emitc_UnaryPlusOp:
      return true;
    default:
      return false;
  }
}

// A true answer says only that a rule exists. inferShortResultType can still return null for such
// a kind, for example for a load whose operand is not an lvalue.
bool mayInferShortResultType(OpKind kind) {
  if (takesFirstOperandType(kind)) return true;
  switch (kind) {
    case OpKind::emitc_ConditionalOp:
    case OpKind::emitc_CmpOp:
    case OpKind::emitc_LoadOp:
    case OpKind::emitc_DereferenceOp:
    case OpKind::emitc_AddressOfOp:
    case OpKind::emitc_SubscriptOp:
      return true;
    default:
      return false;
  }
}

// Every operand is checked before a rule is chosen, even those the rule does not read. `add %a,
// %later` with %later still undefined gives null although %a alone would settle the type, so in
// that case nothing is filled in.
Type inferShortResultType(OpKind kind, ArrayRef<Value> operands) {
  for (Value v : operands)
    if (!v || Parser::isForwardReference(v)) return Type();
  // An index past the end gives a null type instead of reading outside the list. The
  // dyn_cast_or_null calls below then turn a missing operand into a null result.
  auto operandType = [&](size_t i) { return i < operands.size() ? operands[i].getType() : Type(); };
  if (takesFirstOperandType(kind)) return operandType(0);
  switch (kind) {
    case OpKind::emitc_ConditionalOp:
      // Operand 0 is the condition, so the type comes from operand 1, the first of the two
      // alternatives. The type of operand 2 is not compared here.
      return operandType(1);
    case OpKind::emitc_CmpOp:
      // The context for i1 is taken from the first operand, as this free function is given none.
      // That is why an empty list has to be turned away first.
      return operands.empty() ? Type() : Type(IntegerType::get(operands[0].getContext(), 1));
    case OpKind::emitc_LoadOp:
      if (auto l = dyn_cast_or_null<emitc::LValueType>(operandType(0))) return l.getValueType();
      return Type();
    case OpKind::emitc_DereferenceOp:
      if (auto p = dyn_cast_or_null<emitc::PointerType>(operandType(0))) return p.getPointee();
      return Type();
    case OpKind::emitc_AddressOfOp:
      // The reverse step of a load's rule: an lvalue of i32 gives a pointer to i32. An operand
      // that is not an lvalue gives no type.
      if (auto l = dyn_cast_or_null<emitc::LValueType>(operandType(0)))
        return emitc::PointerType::get(l.getValueType());
      return Type();
    case OpKind::emitc_SubscriptOp:
      // An array must be indexed in all its dimensions. For a 2x3 array of i32, `%a[%i, %j]` makes
      // three operands, which equals the rank 2 plus 1, and the result is an lvalue of i32. With
      // `%a[%i]` the counts differ, the pointer test below does not match either, and null is
      // returned.
      if (auto a = dyn_cast_or_null<emitc::ArrayType>(operandType(0)))
        if (a.getShape().size() + 1 == operands.size())
          return emitc::LValueType::get(a.getElementType());
      // A pointer takes exactly one index, so the operands are the pointer and that index. The
      // result is an lvalue of the pointee, which lets it be loaded from or assigned to like an
      // array element.
      if (auto p = dyn_cast_or_null<emitc::PointerType>(operandType(0)))
        if (operands.size() == 2) return emitc::LValueType::get(p.getPointee());
      return Type();
    default:
      return Type();
  }
}

// After an operation's name the generic form has `(`, `[`, `{`, `:`, `loc(`,
// or the next operation (a label, `}`, or an operation name: a word with a
// `.`, or `module`). Every operation with a short form needs something after
// its name in the generic form, so a value name there is the short form's
// and not the next operation's result. Anything else starts the short form;
// `emitc.expression (%x = ...` and `emitc.do {` followed by a region are the
// two cases that need a look further ahead.
bool Parser::startsShortForm(const OpInfo &info) {
  // The generic form's operand list, the common case, first.
  if (cur_.kind == Token::LParen && info.kind != OpKind::emitc_ExpressionOp) return false;
  // From here on the kind is known to have a short form, and only the tokens ahead decide between
  // the two. The checks peek and never consume, so whichever parser runs next starts at the same
  // token.
  if (!hasShortForm(info.kind)) return false;
  switch (cur_.kind) {
    // Only an expression gets here, since the check at the top sent the other kinds with `(` to
    // the generic form. `(%a, %b)` and `()` stay generic operand lists. The binding without its
    // `=` is claimed for the short form so that parseShortRegionOp can report the missing `=`.
    case Token::LParen:
      // `(%x = %a` binds; `(%x %a` is a binding without its `=`.
      return peek(1).is(Token::ValueId) && (peek(2).is(Token::Equal) || peek(2).is(Token::ValueId));
    case Token::LBrace: {
      // For any other kind a brace right after the name opens the generic attribute dictionary. A
      // short form with a region has something else before its brace.
      if (info.kind != OpKind::emitc_DoOp) return false;
      // `{}` or `{name}` is an attribute dictionary unless `while` follows
      // the region it would then be.
      Token first = peek(1);
      if (first.is(Token::RBrace)) return peek(2).isKeyword("while");
      // A dictionary key is an identifier or a string, so any other token after the brace, such as
      // a value name, means that this is the loop's body.
      if (!first.is(Token::BareIdentifier) && !first.is(Token::String)) return true;
      Token second = peek(2);
      // `{name = ...` and `{name, ...` read as dictionary entries. Any other token after the first
      // word, as in `{load %v`, means an operation and so a region, except for the closing brace
      // handled next.
      if (second.is(Token::Equal) || second.is(Token::Comma)) return false;
      if (second.is(Token::RBrace)) return peek(3).isKeyword("while");
      return true;
    }
    // These tokens either open a later part of the generic form or show that the operation ended
    // right after its name. Both are left to the generic parser.
    case Token::LSquare:
    case Token::Colon:
    case Token::CaretId:
    case Token::RBrace:
    case Token::Eof:
    case Token::Error:
      return false;
    case Token::ValueId:
      // The generic form of every operation with a short form has something
      // after its name, so a value name there is the short form's operand
      // rather than the next operation's result.
      return true;
    case Token::BareIdentifier:
      // A word that names an operation starts the next one.
      if (cur_.spelling.find('.') != StringRef::npos || cur_.spelling == "module" ||
          lookupShortOpName(cur_.spelling))
        return false;
      // `loc` is a trailing location only when a parenthesis follows it. Otherwise it is an
      // ordinary word and starts the short form, as a function specifier would.
      if (cur_.spelling == "loc" && lexer_.nextStartsWith('(')) return false;
      return true;
    default:
      // Among what arrives here are strings, symbol names, numbers, a minus sign and the `<` of a
      // standard include. A token that is wrong for the kind is reported by the short form's own
      // parser.
      return true;
  }
}

// Recognises the placeholder operation that stands in for a value used before its definition. Both
// the kind and the name are compared, so other unregistered operations do not match. A value with
// no defining operation, such as a block argument, is not a forward reference. Callers must not
// derive types from the placeholder.
bool Parser::isForwardReference(Value v) {
  Operation *def = v.getDefiningOp();
  return def && def->getKind() == OpKind::Unregistered && def->getName() == "vexil.forward_ref";
}

// The name is resolved before consume(), because resolveValue reads the current token. On failure
// v is left untouched and an error naming what was expected has been emitted.
LogicalResult Parser::parseShortValue(Value &v, StringRef what) {
  if (!cur_.is(Token::ValueId)) return emitExpected(what);
  v = resolveValue(cur_);
  consume();
  return success();
}

// count operands separated by commas.
LogicalResult Parser::parseShortValues(OpParts &parts, unsigned count, StringRef what) {
  for (unsigned i = 0; i < count; ++i) {
    // The comma is required before the second and later operands and never taken after the last
    // one. This lets the member forms read one operand here and then expect their own comma before
    // the member name.
    if (i && failed(expect(Token::Comma, "',' between operands"))) return failure();
    Value v;
    if (failed(parseShortValue(v, what))) return failure();
    parts.operands.push_back(v);
  }
  return success();
}

// Interning gives equal names the same storage, which the duplicate check in parseShortTrailer
// needs because it compares pointers. No duplicate is looked for here.
void Parser::addAttr(OpParts &parts, StringRef name, Attribute value) {
  parts.attrs.push_back(NamedAttribute{ctx_->intern(name), value});
}

// ('attributes' attribute-dict)? (':' type-list)?: the attributes the short
// syntax has no place for, then the result types.
LogicalResult Parser::parseShortTrailer(const OpInfo &info, OpParts &parts) {
  if (cur_.isKeyword("attributes")) {
    consume();
    if (!cur_.is(Token::LBrace)) return emitExpected("'{' after 'attributes'");
    // The brace is remembered because the dictionary has been consumed by the time a duplicate can
    // be found, and the error should point back to it.
    Token dictTok = cur_;
    AttrList extra;
    if (failed(parseAttributeDict(extra, &info))) return failure();
    for (const NamedAttribute &a : extra) {
      // Compares the addresses of interned names, not their text. It catches an attribute that the
      // short syntax has already set, such as a comparison's predicate repeated under
      // `attributes`. As accepted entries are appended to parts.attrs at once, later entries are
      // compared with them too.
      for (const NamedAttribute &b : parts.attrs)
        if (a.name.data() == b.name.data())
          return emitError(dictTok) << "duplicate attribute '" << a.name << "'";
      parts.attrs.push_back(a);
    }
  }
  // Recorded even when no colon follows, so that a caller that forbids result types, such as
  // parseShortFunction, can point its error at them.
  parts.typesTok = cur_;
  // Without a colon parts.types stays empty, which parseShortForm takes as the sign that it may
  // infer the type.
  if (consumeIf(Token::Colon)) return parseTypeList(parts.types);
  return success();
}

LogicalResult Parser::parseShortRegion(OpParts &parts, bool oneEmptyBlockWhenEmpty,
                                       const std::vector<EntryArg> *entryArgs) {
  // The region is appended before it is parsed and is owned by parts even if parsing fails. On
  // success the region just read is regions.back(), which the switch case relies on when it moves
  // its regions out.
  parts.regions.emplace_back(new Region());
  return parseRegion(*parts.regions.back(), oneEmptyBlockWhenEmpty, entryArgs);
}

// The blocks of if, for and switch written in the short form end in a
// `yield` without operands unless they end in a yield already; a region
// written `{}` holds one such block.
void Parser::addImpliedYields(OpParts &parts, Location loc, size_t firstRegion) {
  const OpInfo &yield = getOpInfo(OpKind::emitc_YieldOp);
  // firstRegion keeps finished regions out of the pass. An if calls this with 0 after its first
  // region and with 1 after its else, so each region gets its yields at the location of its own
  // opening brace.
  for (size_t i = firstRegion; i < parts.regions.size(); ++i) {
    Region &r = *parts.regions[i];
    if (r.empty()) r.push_back(new Block());
    for (Block &b : r) {
      if (!b.empty() && b.back().getKind() == OpKind::emitc_YieldOp) continue;
      b.push_back(Operation::create(loc, &yield, yield.name, {}, {}, {}, {}, 0));
    }
  }
}

// A scalar written without its type takes the type of what it initialises.
Attribute Parser::parseTypedScalarValue(Type hint) {
  Scalar s;
  if (failed(parseScalar(s, "value"))) return Attribute();
  // A type written after the value wins over the hint. A global of type i32 with `= 5` gets an i32
  // attribute, and `= 5 : i8` an i8 one. The hint must not be null: callers pass a type they have
  // just parsed, or i64.
  Type type = hint;
  if (consumeIf(Token::Colon)) {
    type = parseType();
    if (!type) return Attribute();
  }
  if (isa<IntegerType>(type) || isa<IndexType>(type)) return buildIntegerAttr(s, type);
  if (isa<FloatType>(type)) return buildFloatAttr(s, type);
  // Reached for types that are neither integer, index nor float, such as an opaque type. The
  // attribute still needs a type of its own, so the literal decides: 5 is stored as an i64, 1.5 as
  // a double.
  if (s.tok.is(Token::Integer)) return buildIntegerAttr(s, IntegerType::get(ctx_, 64));
  return buildFloatAttr(s, FloatType::get(ctx_, orvan::FloatSemantics::Double));
}

// The value of a constant or variable, which comes before the result type:
// `42 : i32` is 42 of type i32, `42 : i8 : i32` an i8 value in an i32
// result. hint receives the type that ended the value, if it could be the
// result's.
Attribute Parser::parseValueWithTypeHint(std::optional<Type> &resultType) {
  if (!startsScalar(cur_)) return parseAttribute();
  Scalar s;
  if (failed(parseScalar(s, "value"))) return Attribute();
  // A scalar here cannot go without a type, because the constant or variable has nothing else to
  // take its type from.
  if (!cur_.is(Token::Colon)) {
    emitExpected("':' and the result type");
    return Attribute();
  }
  consume();
  Type first = parseType();
  if (!first) return Attribute();
  Type valueType = first;
  // A second colon shows that the first type belonged to the value alone. resultType then stays
  // unset and the caller reads the result type through parseShortTrailer. Without it the one type
  // serves both, and the caller must not look for another.
  if (!cur_.is(Token::Colon)) {
    resultType = first;
    // A literal cannot have an lvalue type. For `42 : lvalue<i32>` the attribute is built as i32
    // while resultType keeps the lvalue, which shortHeldType later leaves unchanged.
    if (auto lvalue = dyn_cast<emitc::LValueType>(first)) valueType = lvalue.getValueType();
  }
  if (isa<IntegerType>(valueType) || isa<IndexType>(valueType))
    return buildIntegerAttr(s, valueType);
  if (isa<FloatType>(valueType)) return buildFloatAttr(s, valueType);
  if (s.tok.is(Token::Integer)) return buildIntegerAttr(s, IntegerType::get(ctx_, 64));
  return buildFloatAttr(s, FloatType::get(ctx_, orvan::FloatSemantics::Double));
}

// One binding `%x = %a` or `%x = %a : type`: the block argument takes the
// operand's type unless a type is written (needed when %a is defined later
// in the text).
LogicalResult Parser::parseEntryBinding(std::vector<EntryArg> &args, Value operand,
                                        const Token &name) {
  // The colon after the value belongs to the binding, not to the operation's result types, so
  // callers must run this before parseShortTrailer. The name token is kept in the entry for
  // parseRegion, which receives the list.
  Type type;
  if (consumeIf(Token::Colon)) {
    type = parseType();
    if (!type) return failure();
  } else if (isForwardReference(operand)) {
    return emitError(name) << "the type of " << name.spelling
                           << " is not known here: write it after the value (': type')";
  } else {
    type = operand.getType();
  }
  args.push_back(EntryArg{name, type});
  return success();
}

// symbol ':' type ('=' value)? for globals and fields.
LogicalResult Parser::parseShortSymbolWithType(OpParts &parts, StringRef valueName) {
  if (!cur_.is(Token::AtId)) return emitExpected("symbol name");
  addAttr(parts, attr::kSymName, StringAttr::get(ctx_, getSymbolName(cur_)));
  consume();
  if (failed(expect(Token::Colon, "':' and the type"))) return failure();
  Type type = parseType();
  if (!type) return failure();
  // The type is stored as an attribute, not as a result type, because a global or field is a
  // declaration. It is also what the initial value below is read against.
  addAttr(parts, attr::kType, TypeAttr::get(type));
  if (consumeIf(Token::Equal)) {
    Attribute value;
    // A scalar takes the declared type as its default. For `dense` an array type supplies the
    // tensor type that the text leaves out, while other types pass null. Every other value is an
    // ordinary attribute that carries its own type.
    if (startsScalar(cur_))
      value = parseTypedScalarValue(type);
    else if (cur_.isKeyword("dense"))
      value = parseDenseAttr(impliedDenseType(type));
    else
      value = parseAttribute();
    if (!value) return failure();
    addAttr(parts, valueName, value);
  }
  return success();
}

// specifier* @name '(' params ')' ('->' results)? ('attributes' dict)? body?
// params ::= (%arg ':' type (',' ...)*) | (type (',' type)*)   -- the second
// without a body: a declaration.
LogicalResult Parser::parseShortFunction(const OpInfo &info, OpParts &parts) {
  std::vector<Attribute> specifiers;
  // Any run of bare words before the name is collected in the order written, without checking them
  // against a list. For func.func the loop does not run, so a word there fails as a missing
  // function name.
  while (info.kind == OpKind::emitc_FuncOp && cur_.is(Token::BareIdentifier)) {
    specifiers.push_back(StringAttr::get(ctx_, cur_.spelling));
    consume();
  }
  if (!cur_.is(Token::AtId)) return emitExpected("function name");
  addAttr(parts, attr::kSymName, StringAttr::get(ctx_, getSymbolName(cur_)));
  consume();
  if (failed(expect(Token::LParen, "'(' to begin parameter list"))) return failure();
  std::vector<EntryArg> args;
  TypeList inputs;
  // The first token after the parenthesis settles the style for the whole list. `(%a: i32, i64)`
  // then fails because a second name is expected, and `(i32, %b: i64)` fails because a type is. An
  // empty list counts as unnamed.
  bool named = cur_.is(Token::ValueId);
  if (!consumeIf(Token::RParen)) {
    while (true) {
      Token nameTok = cur_;
      if (named) {
        if (!cur_.is(Token::ValueId)) return emitExpected("parameter name");
        consume();
        if (failed(expect(Token::Colon, "':' after parameter name"))) return failure();
      }
      Type type = parseType();
      if (!type) return failure();
      inputs.push_back(type);
      if (named) args.push_back(EntryArg{nameTok, type});
      // After a comma the loop always wants another parameter, so a list ending in a comma is an
      // error.
      if (consumeIf(Token::Comma)) continue;
      if (failed(expect(Token::RParen, "')' to end parameter list"))) return failure();
      break;
    }
  }
  TypeList results;
  if (consumeIf(Token::Arrow)) {
    // A single result may stand bare, as in `-> i32`; several need parentheses, and `-> ()` is
    // accepted as no results. Leaving the arrow out also gives an empty list.
    if (consumeIf(Token::LParen)) {
      if (!consumeIf(Token::RParen)) {
        if (failed(parseTypeList(results))) return failure();
        if (failed(expect(Token::RParen, "')' to end result types"))) return failure();
      }
    } else {
      Type t = parseType();
      if (!t) return failure();
      results.push_back(t);
    }
  }
  addAttr(parts, attr::kFunctionType,
          TypeAttr::get(FunctionType::get(ctx_, ArrayRef<Type>(inputs.data(), inputs.size()),
                                          ArrayRef<Type>(results.data(), results.size()))));
  if (!specifiers.empty()) addAttr(parts, attr::kSpecifiers, ArrayAttr::get(ctx_, specifiers));
  if (failed(parseShortTrailer(info, parts))) return failure();
  // The shared trailer accepts `: types`, which other operations use for their results. A
  // function's results are part of its type after the arrow, so anything given here is refused.
  if (!parts.types.empty()) return emitError(parts.typesTok) << "a function has no results";
  if (cur_.is(Token::LBrace)) {
    // Without names the body could not refer to its arguments. `()` with a body is fine although
    // named is false, because there is nothing to name.
    if (!named && !inputs.empty())
      return emitError(cur_) << "a function body needs named parameters";
    return parseShortRegion(parts, false, &args);
  }
  if (named) return emitExpected("'{' to begin the function body");
  // A declaration still gets a region, one without blocks, so a function has exactly one region
  // whether or not it has a body.
  parts.regions.emplace_back(new Region());
  return success();
}

// The short forms that hold regions, apart from the others: a region nests
// operations, so this frame is on the stack once per level of nesting and
// must stay small.
LogicalResult Parser::parseShortRegionOp(const OpInfo &info, OpParts &parts) {
  OpKind kind = info.kind;
  switch (kind) {
    case OpKind::emitc_ExpressionOp: {
      std::vector<EntryArg> args;
      if (consumeIf(Token::LParen)) {
        while (true) {
          if (!cur_.is(Token::ValueId)) return emitExpected("binding name");
          Token nameTok = cur_;
          consume();
          if (failed(expect(Token::Equal, "'=' after the binding name"))) return failure();
          Value v;
          if (failed(parseShortValue(v, "operand"))) return failure();
          // Operands and args grow together, so operand i is the value bound to entry argument i.
          // `(%x = %a, %y = %b)` gives the operands %a, %b and the arguments %x, %y.
          parts.operands.push_back(v);
          if (failed(parseEntryBinding(args, v, nameTok))) return failure();
          if (consumeIf(Token::Comma)) continue;
          if (failed(expect(Token::RParen, "')' to end the bindings"))) return failure();
          break;
        }
      }
      if (cur_.isKeyword("noinline")) {
        consume();
        addAttr(parts, attr::kDoNotInline, UnitAttr::get(ctx_));
      }
      // The trailer comes before the body, so attributes and result types stand between the
      // bindings and the opening brace. The result type has to be written, as parseShortForm does
      // not infer one for the kinds handled here.
      if (failed(parseShortTrailer(info, parts))) return failure();
      return parseShortRegion(parts, false, &args);
    }
    case OpKind::emitc_IfOp: {
      if (failed(parseShortValues(parts, 1, "condition"))) return failure();
      if (failed(parseShortTrailer(info, parts))) return failure();
      // Taken before the region is parsed, so that an implied yield is located at the opening
      // brace and not at whatever follows the region.
      Location loc = getLoc(cur_);
      if (failed(parseShortRegion(parts, false))) return failure();
      addImpliedYields(parts, loc, 0);
      if (cur_.isKeyword("else")) {
        consume();
        loc = getLoc(cur_);
        if (failed(parseShortRegion(parts, false))) return failure();
        addImpliedYields(parts, loc, 1);
        return success();
      }
      // A missing else becomes a region without blocks. addImpliedYields must not run on it,
      // because it would add a block and the else would no longer look absent.
      parts.regions.emplace_back(new Region());
      return success();
    }
    case OpKind::emitc_ForOp: {
      if (!cur_.is(Token::ValueId)) return emitExpected("induction variable");
      // The name is kept until the bounds are read, since the induction variable takes its type
      // from the lower bound.
      Token iv = cur_;
      consume();
      if (!cur_.isKeyword("in")) return emitExpected("'in'");
      consume();
      Value lower, upper, step;
      if (failed(parseShortValue(lower, "lower bound"))) return failure();
      if (!cur_.isKeyword("to")) return emitExpected("'to'");
      consume();
      if (failed(parseShortValue(upper, "upper bound"))) return failure();
      if (!cur_.isKeyword("step")) return emitExpected("'step'");
      consume();
      if (failed(parseShortValue(step, "step"))) return failure();
      parts.operands.push_back(lower);
      parts.operands.push_back(upper);
      parts.operands.push_back(step);
      std::vector<EntryArg> args;
      // Runs after the step has been read, so a type for the induction variable is written at the
      // end: `for %i in %a to %b step %c : index`. It is required when %a is not defined yet. The
      // binding takes this colon before the trailer can read it as result types.
      if (failed(parseEntryBinding(args, lower, iv))) return failure();
      if (failed(parseShortTrailer(info, parts))) return failure();
      Location loc = getLoc(cur_);
      if (failed(parseShortRegion(parts, false, &args))) return failure();
      addImpliedYields(parts, loc, 0);
      return success();
    }
    case OpKind::emitc_DoOp: {
      if (failed(parseShortTrailer(info, parts))) return failure();
      // The body is region 0 and the condition region 1. Neither gets an implied yield, so
      // whatever the condition region has to end in must be written out.
      if (failed(parseShortRegion(parts, true))) return failure();
      if (!cur_.isKeyword("while")) return emitExpected("'while' and the condition");
      consume();
      return parseShortRegion(parts, false);
    }
    case OpKind::emitc_SwitchOp: {
      if (failed(parseShortValues(parts, 1, "switch value"))) return failure();
      if (failed(parseShortTrailer(info, parts))) return failure();
      std::vector<Attribute> cases;
      // The text puts the default last, but the operation holds its region first. The case regions
      // are therefore set aside here and appended after the default.
      std::vector<RegionPtr> caseRegions;
      while (cur_.isKeyword("case")) {
        consume();
        if (!cur_.is(Token::Integer)) return emitExpected("case value");
        Attribute value = parseTypedScalarValue(IntegerType::get(ctx_, 64));
        if (!value) return failure();
        cases.push_back(value);
        if (failed(parseShortRegion(parts, false))) return failure();
        caseRegions.push_back(std::move(parts.regions.back()));
        parts.regions.pop_back();
      }
      if (!cur_.isKeyword("default")) return emitExpected("'case' or 'default'");
      consume();
      Location loc = getLoc(cur_);
      if (failed(parseShortRegion(parts, false))) return failure();
      // Region 0 is now the default and region i + 1 belongs to cases[i]. With `case 1`, `case 5`
      // and a default, the regions are default, 1, 5 and the attribute is [1, 5]. Anything that
      // reorders one list must reorder the other.
      for (RegionPtr &r : caseRegions) parts.regions.push_back(std::move(r));
      // Runs once over all regions after they are in place, so implied yields in the case regions
      // also carry the location of the default's brace.
      addImpliedYields(parts, loc, 0);
      addAttr(parts, attr::kCases, ArrayAttr::get(ctx_, cases));
      return success();
    }
    case OpKind::emitc_FuncOp:
    case OpKind::func_FuncOp:
      return parseShortFunction(info, parts);
    case OpKind::emitc_ClassOp: {
      // `struct` before the name and `final` after it are both optional, and each leaves its
      // attribute out when absent. The positions are fixed: `final` is looked for only once the
      // name has been read.
      if (cur_.isKeyword("struct")) {
        addAttr(parts, attr::kClassType, StringAttr::get(ctx_, cur_.spelling));
        consume();
      }
      if (!cur_.is(Token::AtId)) return emitExpected("class name");
      addAttr(parts, attr::kSymName, StringAttr::get(ctx_, getSymbolName(cur_)));
      consume();
      if (cur_.isKeyword("final")) {
        consume();
        addAttr(parts, attr::kFinalSpecifier, UnitAttr::get(ctx_));
      }
      if (failed(parseShortTrailer(info, parts))) return failure();
      return parseShortRegion(parts, true);
    }
    case OpKind::builtin_ModuleOp: {
      if (!cur_.is(Token::AtId)) return emitExpected("module name");
      addAttr(parts, attr::kSymName, StringAttr::get(ctx_, getSymbolName(cur_)));
      consume();
      if (failed(parseShortTrailer(info, parts))) return failure();
      if (scopes_.size() == 1) topModuleRegion_ = nullptr;
      parts.regions.emplace_back(new Region());
      // Only a module met while a single scope is open is recorded. The pointer is set before the
      // body is parsed, so it is in place while nested operations are read. It does not own the
      // region, which belongs to parts.
      if (scopes_.size() == 1) topModuleRegion_ = parts.regions.back().get();
      return parseRegion(*parts.regions.back(), true);
    }
    default:
      return emitExpected("operands");
  }
}

// Region operations return at once and skip the type steps below. The others are parsed first,
// because wrapping needs the written types and inference needs the complete operand list.
LogicalResult Parser::parseShortForm(const OpInfo &info, OpParts &parts, size_t numResults) {
  switch (info.kind) {
    case OpKind::emitc_ExpressionOp:
    case OpKind::emitc_IfOp:
    case OpKind::emitc_ForOp:
    case OpKind::emitc_DoOp:
    case OpKind::emitc_SwitchOp:
    case OpKind::emitc_FuncOp:
    case OpKind::func_FuncOp:
    case OpKind::emitc_ClassOp:
    case OpKind::builtin_ModuleOp:
      return parseShortRegionOp(info, parts);
    default:
      break;
  }
  // When no type was written and none can be inferred, parts.types stays empty and success is
  // still returned: no error is emitted here for the missing type.
  if (failed(parseShortFormBody(info, parts))) return failure();
  if (resultIsLValueOfWritten(info.kind) && parts.types.size() == 1)
    parts.types[0] = shortHeldType(parts.types[0]);
  // One result whose type the operands imply may go without it.
  if (numResults == 1 && parts.types.empty())
    if (Type t = inferShortResultType(
            info.kind, ArrayRef<Value>(parts.operands.data(), parts.operands.size())))
      parts.types.push_back(t);
  return success();
}

LogicalResult Parser::parseShortFormBody(const OpInfo &info, OpParts &parts) {
  OpKind kind = info.kind;
  int fixed = shortFormOperandCount(kind);
  // Kinds with a fixed count are finished here and never reach the switch, so a case added below
  // for one of them would have no effect.
  if (fixed >= 0) {
    if (failed(parseShortValues(parts, static_cast<unsigned>(fixed), "operand"))) return failure();
    return parseShortTrailer(info, parts);
  }
  switch (kind) {
    case OpKind::emitc_CmpOp: {
      if (!cur_.is(Token::BareIdentifier)) return emitExpected("comparison predicate");
      // The predicate's word is stored as its number in an i64 attribute. An unknown word is
      // reported before it is consumed, so the error points at the word itself.
      std::optional<int64_t> p = emitc::lookupCmpPredicate(cur_.spelling);
      if (!p)
        return emitError(cur_) << "expected one of eq, ne, lt, le, gt, ge, three_way, found '"
                               << cur_.spelling << "'";
      addAttr(parts, attr::kPredicate, IntegerAttr::get(IntegerType::get(ctx_, 64), *p));
      consume();
      if (failed(expect(Token::Comma, "',' after the predicate"))) return failure();
      if (failed(parseShortValues(parts, 2, "operand"))) return failure();
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_ConstantOp:
    case OpKind::emitc_VariableOp: {
      Attribute value;
      std::optional<Type> resultType;
      // `noinit` is a keyword for variables only. After a constant the same word goes to
      // parseAttribute like any other. A value attribute is added in either case, so a variable
      // without an initial value still has one.
      if (kind == OpKind::emitc_VariableOp && cur_.isKeyword("noinit")) {
        consume();
        value = emitc::OpaqueAttr::get(ctx_, "");
      } else if (startsScalar(cur_)) {
        value = parseValueWithTypeHint(resultType);
      } else {
        value = parseAttribute();
      }
      if (!value) return failure();
      addAttr(parts, attr::kValue, value);
      // The type that ended the value was also the result type, so the trailer must not run and
      // look for more. `attributes` after that type is refused with an error instead of being left
      // for the next operation to trip over.
      if (resultType) {
        parts.types.push_back(*resultType);
        if (cur_.isKeyword("attributes")) return emitExpected("end of operation");
        return success();
      }
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_LiteralOp:
    case OpKind::emitc_IncludeOp:
    case OpKind::emitc_VerbatimOp:
    case OpKind::emitc_FileOp: {
      // The `<` is tried only for an include, and it makes the closing `>` mandatory further down.
      // `<"stdio.h">` sets the standard include attribute, while `"stdio.h"` leaves it out.
      bool standard = kind == OpKind::emitc_IncludeOp && consumeIf(Token::Less);
      if (!cur_.is(Token::String)) return emitExpected("string");
      StringRef name = kind == OpKind::emitc_IncludeOp ? attr::kInclude
                       : kind == OpKind::emitc_FileOp  ? attr::kId
                                                       : attr::kValue;
      addAttr(parts, name, StringAttr::get(ctx_, Lexer::decodeString(cur_.spelling)));
      consume();
      if (standard) {
        if (failed(expect(Token::Greater, "'>' to end the include name"))) return failure();
        addAttr(parts, attr::kIsStandardInclude, UnitAttr::get(ctx_));
      }
      // Operands are optional for verbatim text: without a parenthesis the list stays empty. The
      // other kinds that share this branch do not accept one.
      if (kind == OpKind::emitc_VerbatimOp && cur_.is(Token::LParen))
        if (failed(parseOperandList(parts.operands))) return failure();
      if (failed(parseShortTrailer(info, parts))) return failure();
      if (kind == OpKind::emitc_FileOp) return parseShortRegion(parts, true);
      return success();
    }
    case OpKind::emitc_SubscriptOp: {
      if (failed(parseShortValues(parts, 1, "operand"))) return failure();
      if (!cur_.is(Token::LSquare)) return emitExpected("'[' to begin the indices");
      consume();
      // At least one index is needed, as the loop reads a value before it looks for a comma or the
      // bracket. The base is operand 0 and the indices follow it, the layout that
      // inferShortResultType counts: `%a[%i, %j]` gives three operands.
      while (true) {
        Value v;
        if (failed(parseShortValue(v, "index"))) return failure();
        parts.operands.push_back(v);
        if (consumeIf(Token::Comma)) continue;
        if (failed(expect(Token::RSquare, "']' to end the indices"))) return failure();
        break;
      }
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_MemberOp:
    case OpKind::emitc_MemberOfPtrOp: {
      if (failed(parseShortValues(parts, 1, "operand"))) return failure();
      if (failed(expect(Token::Comma, "',' before the member name"))) return failure();
      if (!cur_.is(Token::String)) return emitExpected("member name string");
      addAttr(parts, attr::kMember, StringAttr::get(ctx_, Lexer::decodeString(cur_.spelling)));
      consume();
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_GetGlobalOp:
    case OpKind::emitc_GetFieldOp:
    case OpKind::emitc_DeclareFuncOp:
    case OpKind::emitc_CallOp:
    case OpKind::func_CallOp: {
      if (!cur_.is(Token::AtId)) return emitExpected("symbol reference");
      Attribute ref = parseSymbolRefAttr();
      if (!ref) return failure();
      // The text is the same for these kinds, and only the attribute that receives the symbol
      // reference differs. The two call kinds share the last name, so a new kind added to this
      // branch would be treated as a callee unless it is given a line here.
      StringRef name = kind == OpKind::emitc_GetGlobalOp     ? attr::kName
                       : kind == OpKind::emitc_GetFieldOp    ? attr::kFieldName
                       : kind == OpKind::emitc_DeclareFuncOp ? attr::kSymName
                                                             : attr::kCallee;
      addAttr(parts, name, ref);
      if (kind == OpKind::emitc_CallOp || kind == OpKind::func_CallOp) {
        // The parentheses are required even without arguments, as in `call @f()`. A call's result
        // types are not inferred and must follow in the trailer.
        if (!cur_.is(Token::LParen)) return emitExpected("'(' to begin the arguments");
        if (failed(parseOperandList(parts.operands))) return failure();
      }
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_CallOpaqueOp:
    case OpKind::emitc_MemberCallOpaqueOp: {
      if (!cur_.is(Token::String)) return emitExpected("callee string");
      addAttr(parts, attr::kCallee, StringAttr::get(ctx_, Lexer::decodeString(cur_.spelling)));
      consume();
      if (!cur_.is(Token::LParen)) return emitExpected("'(' to begin the arguments");
      if (failed(parseOperandList(parts.operands))) return failure();
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_AssignOp: {
      Value value, target;
      if (failed(parseShortValue(value, "value to assign"))) return failure();
      if (!cur_.isKeyword("to")) return emitExpected("'to'");
      consume();
      if (failed(parseShortValue(target, "assignment target"))) return failure();
      // The text reads value first, `assign %v to %x`, but the operation holds the target first.
      // Swapping these two lines would store %x into %v.
      parts.operands.push_back(target);
      parts.operands.push_back(value);
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_GlobalOp: {
      static const char *const kWords[] = {"extern", "static", "const"};
      static const StringRef kAttrs[] = {attr::kExternSpecifier, attr::kStaticSpecifier,
                                         attr::kConstSpecifier};
      // Goes through the words once in a fixed order, each optional. `extern const @g` is
      // accepted, while in `const static @g` the word `static` is met after its turn has passed
      // and is reported as a missing symbol name. kWords and kAttrs must keep the same order.
      for (int i = 0; i < 3; ++i)
        if (cur_.isKeyword(kWords[i])) {
          consume();
          addAttr(parts, kAttrs[i], UnitAttr::get(ctx_));
        }
      if (failed(parseShortSymbolWithType(parts, attr::kInitialValue))) return failure();
      return parseShortTrailer(info, parts);
    }
    case OpKind::emitc_FieldOp:
      if (failed(parseShortSymbolWithType(parts, attr::kInitialValue))) return failure();
      return parseShortTrailer(info, parts);
    default:
      return emitExpected("operands");
  }
}

}  // namespace vexil::text
