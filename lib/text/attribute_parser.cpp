// The grammar of attributes (docs/textual-form.md, Attributes): literals with their
// types, strings, arrays, symbol references, dense elements, type and unit
// attributes and the emitc opaque attribute.
#include "parser_impl.h"

namespace vexil::text {

namespace {
// A diagnostic shows at most this much of a literal.
std::string shortened(StringRef text) {
  constexpr size_t kMaxShown = 40;
  if (text.size() <= kMaxShown) return std::string(text);
  return std::string(text.substr(0, kMaxShown)) + "...";
}

bool isHexLiteral(StringRef text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return text.size() > 2 && text[0] == '0' && text[1] == 'x';
}

// Whether the literal has so many significant digits that it cannot fit in
// width bits; this keeps a huge literal from costing more than its length.
bool hasTooManyDigits(StringRef text, unsigned width) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  bool hex = isHexLiteral(text);
  if (hex) text.remove_prefix(2);
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  uint64_t maxDigits = hex ? (uint64_t(width) + 3) / 4 : uint64_t(width) * 30103 / 100000 + 2;
  return text.size() > maxDigits;
}

unsigned bitWidthOf(Type type) {
  if (auto t = dyn_cast<IntegerType>(type)) return t.getWidth();
  return 64;  // index
}
}  // namespace

// attribute ::= literal (':' type)? | 'true' | 'false' | string | '[' ... ']'
//             | symbol-ref | 'dense' '<' ... '>' ':' type | 'unit'
//             | '#emitc.opaque' '<' string '>' | type
Attribute Parser::parseAttribute() {
  NestingGuard guard(*this, cur_);
  if (guard.failed()) return Attribute();
  switch (cur_.kind) {
    case Token::Integer:
    case Token::Float:
    case Token::Minus:
      return parseNumberAttr();
    case Token::String: {
      Attribute a = StringAttr::get(ctx_, Lexer::decodeString(cur_.spelling));
      consume();
      return a;
    }
    case Token::LSquare:
      return parseArrayAttr();
    case Token::AtId:
      return parseSymbolRefAttr();
    case Token::Hash:
      return parseOpaqueAttr();
    case Token::BareIdentifier: {
      StringRef kw = cur_.spelling;
      if (kw == "true" || kw == "false") {
        consume();
        return IntegerAttr::get(IntegerType::get(ctx_, 1), kw == "true" ? 1 : 0);
      }
      if (kw == "unit") {
        consume();
        return UnitAttr::get(ctx_);
      }
      if (kw == "nan" || kw == "inf") return parseNumberAttr();
      if (kw == "dense") return parseDenseAttr();
      break;
    }
    case Token::Exclaim:
    case Token::LParen:
      break;
    default:
      emitExpected("attribute");
      return Attribute();
  }
  Type type = parseType();
  return type ? TypeAttr::get(type) : Attribute();
}

// scalar ::= integer | float | '-'? ('inf' | 'nan') | 'true' | 'false'
LogicalResult Parser::parseScalar(Scalar &out, StringRef what) {
  out.tok = cur_;
  if (cur_.is(Token::Integer) || cur_.is(Token::Float)) {
    out.text = std::string(cur_.spelling);
    consume();
    return success();
  }
  if (cur_.is(Token::Minus)) {
    consume();
    if (!cur_.isKeyword("inf") && !cur_.isKeyword("nan"))
      return emitExpected("'inf' or 'nan' after '-'");
    out.text = cur_.isKeyword("inf") ? "-inf" : "-nan";
    consume();
    return success();
  }
  if (cur_.isKeyword("inf") || cur_.isKeyword("nan") || cur_.isKeyword("true") ||
      cur_.isKeyword("false")) {
    out.text = std::string(cur_.spelling);
    consume();
    return success();
  }
  return emitExpected(what);
}

// A literal's value in an integer or index type (signless and index take
// either range). Reports its own errors.
std::optional<APInt> Parser::parseIntegerFor(const Scalar &s, Type type) {
  unsigned width = bitWidthOf(type);
  if (s.text == "true" || s.text == "false") return APInt(width, s.text == "true" ? 1 : 0);
  if (!s.tok.is(Token::Integer)) {
    emitError(s.tok) << "expected integer literal for " << type << ", found '" << shortened(s.text)
                     << "'";
    return std::nullopt;
  }
  auto intType = dyn_cast<IntegerType>(type);
  orvan::IntRange range = !intType || intType.isSignless() ? orvan::IntRange::Either
                          : intType.isSigned()             ? orvan::IntRange::Signed
                                                           : orvan::IntRange::Unsigned;
  std::optional<APInt> value;
  if (!hasTooManyDigits(s.text, width)) value = APInt::parseInteger(s.text, width, range);
  if (!value) emitError(s.tok) << "integer " << shortened(s.text) << " does not fit in " << type;
  return value;
}

Attribute Parser::buildIntegerAttr(const Scalar &s, Type type) {
  std::optional<APInt> value = parseIntegerFor(s, type);
  if (!value) return Attribute();
  return IntegerAttr::get(type, *value);
}

// A literal's value in a float type: a decimal, nan / inf, or a hex bit
// pattern. Reports its own errors.
std::optional<APFloat> Parser::parseFloatFor(const Scalar &s, FloatType type) {
  if (s.text == "true" || s.text == "false") {
    emitError(s.tok) << "expected float literal for " << Type(type) << ", found '" << s.text << "'";
    return std::nullopt;
  }
  orvan::FloatSemantics sem = type.getSemantics();
  if (s.tok.is(Token::Integer) && isHexLiteral(s.text)) {
    unsigned width = orvan::getSemanticsWidth(sem);
    std::optional<APInt> bits;
    if (s.text[0] != '-' && !hasTooManyDigits(s.text, width))
      bits = APInt::parseInteger(s.text, width, orvan::IntRange::Unsigned);
    if (!bits) {
      emitError(s.tok) << "bit pattern " << shortened(s.text) << " does not fit in " << Type(type);
      return std::nullopt;
    }
    return APFloat::fromBits(sem, *bits);
  }
  std::optional<APFloat> value = APFloat::fromString(sem, s.text);
  if (!value) {
    emitError(s.tok) << "invalid float literal '" << shortened(s.text) << "'";
    return value;
  }
  // A finite literal too large for the type is an error, as an integer
  // that does not fit is, rather than a silent infinity.
  StringRef digits = s.text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits = digits.substr(1);
  if (value->isInfinity() && digits != "inf") {
    emitError(s.tok) << "float " << shortened(s.text) << " does not fit in " << Type(type);
    return std::nullopt;
  }
  return value;
}

Attribute Parser::buildFloatAttr(const Scalar &s, Type type) {
  std::optional<APFloat> value = parseFloatFor(s, cast<FloatType>(type));
  if (!value) return Attribute();
  return FloatAttr::get(type, *value);
}

// number-attr ::= scalar (':' type)?   -- i64 for integers, f64 for floats
Attribute Parser::parseNumberAttr() {
  Scalar s;
  if (failed(parseScalar(s, "number"))) return Attribute();
  Type type;
  Token typeTok = cur_;
  if (consumeIf(Token::Colon)) {
    typeTok = cur_;
    type = parseType();
    if (!type) return Attribute();
  } else if (s.tok.is(Token::Integer)) {
    type = IntegerType::get(ctx_, 64);
  } else {
    type = FloatType::get(ctx_, orvan::FloatSemantics::Double);
  }
  if (isa<IntegerType>(type) || isa<IndexType>(type)) return buildIntegerAttr(s, type);
  if (isa<FloatType>(type)) return buildFloatAttr(s, type);
  emitError(typeTok) << "expected integer, index or float type for literal, found " << type;
  return Attribute();
}

// array-attr ::= '[' (attribute (',' attribute)*)? ']'
Attribute Parser::parseArrayAttr() {
  consume();  // '['
  std::vector<Attribute> elements;
  if (!consumeIf(Token::RSquare)) {
    while (true) {
      Attribute a = parseAttribute();
      if (!a) return Attribute();
      elements.push_back(a);
      if (consumeIf(Token::Comma)) continue;
      if (failed(expect(Token::RSquare, "']' to end array"))) return Attribute();
      break;
    }
  }
  return ArrayAttr::get(ctx_, elements);
}

std::string Parser::getSymbolName(const Token &tok) {
  StringRef body = tok.spelling.substr(1);
  if (!body.empty() && body[0] == '"') return Lexer::decodeString(body);
  return std::string(body);
}

// symbol-ref ::= @name ('::' @name)*
Attribute Parser::parseSymbolRefAttr() {
  std::string root = getSymbolName(cur_);
  consume();
  std::vector<std::string> nested;
  while (consumeIf(Token::ColonColon)) {
    if (!cur_.is(Token::AtId)) {
      emitExpected("symbol name after '::'");
      return Attribute();
    }
    nested.push_back(getSymbolName(cur_));
    consume();
  }
  std::vector<StringRef> refs(nested.begin(), nested.end());
  return SymbolRefAttr::get(ctx_, root, refs);
}

// opaque-attr ::= '#' 'emitc.opaque' '<' string '>'
Attribute Parser::parseOpaqueAttr() {
  consume();  // '#'
  if (!cur_.is(Token::BareIdentifier)) {
    emitExpected("attribute name after '#'");
    return Attribute();
  }
  if (cur_.spelling != "emitc.opaque") {
    {
      InFlightDiagnostic d = emitError(cur_);
      d << "unknown attribute '#" << cur_.spelling << "'";
    }
    noteClosest(cur_, cur_.spelling, {"emitc.opaque"}, "#");
    return Attribute();
  }
  consume();
  if (failed(expect(Token::Less, "'<' after '#emitc.opaque'"))) return Attribute();
  if (!cur_.is(Token::String)) {
    emitExpected("string in '#emitc.opaque'");
    return Attribute();
  }
  std::string text = Lexer::decodeString(cur_.spelling);
  consume();
  if (failed(expect(Token::Greater, "'>' to end '#emitc.opaque'"))) return Attribute();
  return emitc::OpaqueAttr::get(ctx_, text);
}

// dense-list ::= '[' ((dense-list | scalar) (',' (dense-list | scalar))*)? ']'
LogicalResult Parser::parseDenseElements(std::vector<Scalar> &out) {
  NestingGuard guard(*this, cur_);
  if (guard.failed()) return failure();
  consume();  // '['
  if (consumeIf(Token::RSquare)) return success();
  while (true) {
    if (cur_.is(Token::LSquare)) {
      if (failed(parseDenseElements(out))) return failure();
    } else {
      out.emplace_back();
      if (failed(parseScalar(out.back(), "dense element"))) return failure();
    }
    if (consumeIf(Token::Comma)) continue;
    return expect(Token::RSquare, "']' to end dense elements");
  }
}

// dense-attr ::= 'dense' '<' (scalar | dense-list) '>' ':' type
// A lone scalar is a splat; a list must hold one element per element of the
// shape, nested or flat. Where the short form implies the type (the
// initial value of an array global), `: type` may be left out.
Attribute Parser::parseDenseAttr(Type implied) {
  Token denseTok = cur_;
  consume();
  if (failed(expect(Token::Less, "'<' after 'dense'"))) return Attribute();
  std::vector<Scalar> elements;
  bool splat = !cur_.is(Token::LSquare);
  if (splat) {
    elements.emplace_back();
    if (failed(parseScalar(elements.back(), "dense element"))) return Attribute();
  } else if (failed(parseDenseElements(elements))) {
    return Attribute();
  }
  if (failed(expect(Token::Greater, "'>' to end dense elements"))) return Attribute();
  Token typeTok = cur_;
  Type type = implied;
  if (!implied || cur_.is(Token::Colon)) {
    if (failed(expect(Token::Colon, "':' and a type after dense elements"))) return Attribute();
    typeTok = cur_;
    type = parseType();
    if (!type) return Attribute();
  }

  ArrayRef<int64_t> shape;
  Type elementType;
  if (auto t = dyn_cast<RankedTensorType>(type)) {
    shape = t.getShape();
    elementType = t.getElementType();
  } else if (auto v = dyn_cast<VectorType>(type)) {
    shape = v.getShape();
    elementType = v.getElementType();
  }
  bool isStatic = static_cast<bool>(elementType);
  for (int64_t d : shape) isStatic &= d != kDynamic;
  if (!isStatic) {
    emitError(typeTok)
        << "expected a tensor or vector type of static shape for dense elements, found " << type;
    return Attribute();
  }
  bool isInt = isa<IntegerType>(elementType) || isa<IndexType>(elementType);
  if (!isInt && !isa<FloatType>(elementType)) {
    emitError(typeTok) << "dense elements of type " << elementType << " are not supported";
    return Attribute();
  }
  uint64_t count = 1;
  for (int64_t d : shape) {
    if (d != 0 && count > uint64_t(INT64_MAX) / uint64_t(d)) {
      emitError(typeTok) << type << " has too many elements";
      return Attribute();
    }
    count *= uint64_t(d);
  }
  if (!splat && elements.size() != count) {
    emitError(denseTok) << "expected " << count << " dense elements for " << type << ", found "
                        << static_cast<uint64_t>(elements.size());
    return Attribute();
  }

  if (isInt) {
    std::vector<APInt> values;
    values.reserve(elements.size());
    for (const Scalar &s : elements) {
      std::optional<APInt> v = parseIntegerFor(s, elementType);
      if (!v) return Attribute();
      values.push_back(std::move(*v));
    }
    return DenseIntElementsAttr::get(type, std::move(values));
  }
  std::vector<APFloat> values;
  values.reserve(elements.size());
  for (const Scalar &s : elements) {
    std::optional<APFloat> v = parseFloatFor(s, cast<FloatType>(elementType));
    if (!v) return Attribute();
    values.push_back(*v);
  }
  return DenseFPElementsAttr::get(type, std::move(values));
}

}  // namespace vexil::text
