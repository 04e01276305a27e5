// The grammar of types (docs/textual-form.md, Types). Types come uniqued from the
// get functions of types.h.
#include "parser_impl.h"
#include "suggest.h"

namespace vexil::text {

static_assert(kDynamicExtent == kDynamic, "the lexer's '?' extent is the IR's");

// type ::= integer-type | float-type | 'index' | 'none' | tensor-type
//        | vector-type | complex-type | tuple-type | function-type
//        | '!' emitc-type
Type Parser::parseType() {
  NestingGuard guard(*this, cur_);
  if (guard.failed()) return Type();
  switch (cur_.kind) {
    case Token::LParen:
    case Token::Exclaim:
      return parseCompositeType();
    case Token::BareIdentifier:
      return parseTypeKeyword();
    default:
      emitExpected("type");
      return Type();
  }
}

// type-list ::= type (',' type)*
LogicalResult Parser::parseTypeList(TypeList &types) {
  while (true) {
    // A scalar type met before, as most result types are, is taken from
    // the keyword cache here; it nests nothing, so only the limit parseType
    // would check is checked.
    if (cur_.is(Token::BareIdentifier) && depth_ < kMaxNestingDepth) {
      if (Type t = lookupKeywordType(cur_.spelling)) {
        consume();
        types.push_back(t);
        if (!consumeIf(Token::Comma)) return success();
        continue;
      }
    }
    Type t = parseType();
    if (!t) return failure();
    types.push_back(t);
    if (!consumeIf(Token::Comma)) return success();
  }
}

namespace {
// iN, siN, uiN: the signedness and the digits, or nothing.
bool splitIntegerKeyword(StringRef kw, IntegerType::Signedness &s, StringRef &digits) {
  if (kw.substr(0, 2) == "si") {
    s = IntegerType::Signed;
    digits = kw.substr(2);
  } else if (kw.substr(0, 2) == "ui") {
    s = IntegerType::Unsigned;
    digits = kw.substr(2);
  } else if (kw.substr(0, 1) == "i") {
    s = IntegerType::Signless;
    digits = kw.substr(1);
  } else {
    return false;
  }
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

Type Parser::parseTypeKeyword() {
  // A program spells the same few scalar types over and over: the type of
  // a spelling met before is taken from a small cache, by the spelling's
  // length and last byte, without parsing the keyword and uniquing it again.
  StringRef spelling = cur_.spelling;
  if (Type cached = lookupKeywordType(spelling)) {
    consume();
    return cached;
  }
  Type type = parseKeywordTypeUncached();
  if (type && isa<IntegerType, FloatType, IndexType>(type))
    keywordTypeSlot(spelling) = {spelling, type};
  return type;
}

Type Parser::parseKeywordTypeUncached() {
  using orvan::FloatSemantics;
  Token tok = cur_;
  StringRef kw = tok.spelling;
  static const struct {
    const char *name;
    FloatSemantics semantics;
  } floats[] = {{"f16", FloatSemantics::Half},          {"bf16", FloatSemantics::BFloat},
                {"f32", FloatSemantics::Single},        {"f64", FloatSemantics::Double},
                {"f80", FloatSemantics::X87Extended},   {"f128", FloatSemantics::Quad},
                {"f8E4M3", FloatSemantics::Float8E4M3}, {"f8E5M2", FloatSemantics::Float8E5M2}};
  // Only keywords starting with 'f' or 'b' can name a float.
  if (!kw.empty() && (kw[0] == 'f' || kw[0] == 'b')) {
    for (const auto &f : floats) {
      if (kw == f.name) {
        consume();
        return FloatType::get(ctx_, f.semantics);
      }
    }
  }
  IntegerType::Signedness signedness;
  StringRef digits;
  if (splitIntegerKeyword(kw, signedness, digits)) {
    uint64_t width = 0;
    for (char c : digits) {
      width = width * 10 + static_cast<uint64_t>(c - '0');
      if (width > IntegerType::kMaxWidth) {
        emitError(tok) << "integer width of '" << kw << "' exceeds " << IntegerType::kMaxWidth;
        return Type();
      }
    }
    consume();
    return IntegerType::get(ctx_, static_cast<unsigned>(width), signedness);
  }
  if (kw == "index") {
    consume();
    return IndexType::get(ctx_);
  }
  if (kw == "none") {
    consume();
    return NoneType::get(ctx_);
  }
  if (kw == "tensor" || kw == "vector") return parseShapedType(kw);
  if (kw == "complex") {
    consume();
    Type element = parseElementTypeInAngles("complex");
    return element ? ComplexType::get(element) : Type();
  }
  if (kw == "tuple") {
    consume();
    if (failed(expect(Token::Less, "'<' after 'tuple'"))) return Type();
    TypeList types;
    if (!cur_.is(Token::Greater) && failed(parseTypeList(types))) return Type();
    if (failed(expect(Token::Greater, "'>' to end tuple type"))) return Type();
    return TupleType::get(ctx_, ArrayRef<Type>(types.data(), types.size()));
  }
  {
    InFlightDiagnostic d = emitError(tok);
    d << "unknown type '" << kw << "'";
  }
  noteClosest(tok, kw,
              {"index", "f16", "bf16", "f32", "f64", "f80", "f128", "f8E4M3", "f8E5M2", "tensor",
               "vector", "complex", "tuple", "none", "i1", "i8", "i16", "i32", "i64"},
              "");
  return Type();
}

// '<' type '>'
Type Parser::parseElementTypeInAngles(StringRef keyword) {
  std::string after = "'" + std::string(keyword) + "'";
  if (failed(expect(Token::Less, "'<' after " + after))) return Type();
  Type element = parseType();
  if (!element) return Type();
  if (failed(expect(Token::Greater, "'>' to end " + after))) return Type();
  return element;
}

// tensor-type ::= 'tensor' '<' (('?' | digits) 'x')* type '>' | 'tensor' '<' '*' 'x' type '>'
// vector-type ::= 'vector' '<' (digits 'x')* type '>'
// array-type  ::= '!emitc.array' '<' (digits 'x')+ type '>'
Type Parser::parseShapedType(StringRef keyword) {
  Token kwTok = cur_;
  consume();
  if (!cur_.is(Token::Less)) {
    emitExpected("'<' after '" + std::string(keyword) + "'");
    return Type();
  }
  // The lexer stands right after '<': the extents are scanned from there.
  DimensionList shape;
  Token dimsTok = lexer_.lexDimensionList(shape);
  if (dimsTok.is(Token::Error)) {
    emitError(dimsTok) << lexer_.getErrorMessage();
    return Type();
  }
  cur_ = lexer_.lex();
  checkLexError();
  Type element = parseType();
  if (!element) return Type();
  if (failed(expect(Token::Greater, "'>' to end " + std::string(keyword) + " type"))) return Type();

  bool dynamic = false;
  for (int64_t d : shape.dims) dynamic |= d == kDynamic;
  if (keyword == "tensor") {
    if (shape.unranked) return UnrankedTensorType::get(element);
    return RankedTensorType::get(shape.dims, element);
  }
  if (shape.unranked || dynamic) {
    emitError(kwTok) << keyword << " types need static extents";
    return Type();
  }
  if (keyword == "vector") return VectorType::get(shape.dims, element);
  if (shape.dims.empty()) {
    emitError(kwTok) << keyword << " types need at least one extent";
    return Type();
  }
  // C and C++ have no arrays of no elements.
  for (int64_t d : shape.dims)
    if (d == 0) {
      emitError(kwTok) << keyword << " extents must be positive";
      return Type();
    }
  return emitc::ArrayType::get(shape.dims, element);
}

// function-type ::= '(' type-list? ')' '->' (type | '(' type-list? ')')
// A function or dialect type is spelled alike over and over (`(i32) ->
// i32` in the signature of every function of a kind, `!emitc.lvalue<i32>`
// for every variable): one spelled on one line by the same bytes as one
// read before is taken from typeBytes_, and any other is read token by
// token, and kept there when it may be.
Type Parser::parseCompositeType() {
  const char *start = cur_.spelling.data();
  uint32_t line = cur_.line;
  if (Type cached = lookupTypeBytes(start)) return cached;
  Type type = cur_.is(Token::LParen) ? parseFunctionType() : parseEmitCType();
  if (type) rememberTypeBytes(start, line, type);
  return type;
}

Type Parser::lookupTypeBytes(const char *start) {
  if (depth_ + 2 * kMaxCachedTypeBytes + 2 > kMaxNestingDepth) return Type();
  size_t room = static_cast<size_t>(lexer_.getBufferEnd() - start);
  for (const TypeBytesCacheEntry &e : typeBytes_) {
    if (!e.type || e.numBytes > room) continue;
    if (!sameSpelling(StringRef(e.bytes, e.numBytes), StringRef(start, e.numBytes))) continue;
    if (e.numBytes < room && hasCharClass(e.bytes[e.numBytes - 1], kIdentChar) &&
        hasCharClass(start[e.numBytes], kIdentChar))
      continue;
    // The bytes hold no line break: the lexer goes on after them on the
    // line of the '(' or '!' that cur_ is.
    resumeLexingAt(lexer_.getState(), start + e.numBytes);
    return e.type;
  }
  return Type();
}

void Parser::rememberTypeBytes(const char *start, uint32_t line, Type type) {
  // The bytes up to the token after the type or, when that stands on a
  // later line, up to the line's end, without the blanks before.
  if (cur_.is(Token::Error)) return;
  const char *stop;
  if (cur_.line == line && !cur_.is(Token::Eof)) {
    stop = cur_.spelling.data();
  } else {
    size_t room =
        std::min(static_cast<size_t>(lexer_.getBufferEnd() - start), kMaxCachedTypeBytes + 1);
    const void *lineEnd = std::memchr(start, '\n', room);
    if (!lineEnd) return;
    stop = static_cast<const char *>(lineEnd);
  }
  while (stop != start && hasCharClass(stop[-1], kBlank)) --stop;
  size_t n = static_cast<size_t>(stop - start);
  if (n > kMaxCachedTypeBytes) return;
  for (const char *p = start; p != stop; ++p)
    if (*p == '\n' || *p == '/' || *p == '"' || *p == '{' || *p == '}') return;
  TypeBytesCacheEntry &e = typeBytes_[nextTypeBytes_];
  nextTypeBytes_ = (nextTypeBytes_ + 1) % kTypeBytesCacheSize;
  std::memcpy(e.bytes, start, n);
  e.numBytes = static_cast<uint32_t>(n);
  e.type = type;
}

Type Parser::parseFunctionType() {
  consume();  // '('
  TypeList inputs, results;
  if (!cur_.is(Token::RParen) && failed(parseTypeList(inputs))) return Type();
  if (failed(expect(Token::RParen, "')' to end function inputs"))) return Type();
  if (failed(expect(Token::Arrow, "'->' in function type"))) return Type();
  if (consumeIf(Token::LParen)) {
    if (!cur_.is(Token::RParen) && failed(parseTypeList(results))) return Type();
    if (failed(expect(Token::RParen, "')' to end function results"))) return Type();
  } else {
    Type result = parseType();
    if (!result) return Type();
    results.push_back(result);
  }
  return FunctionType::get(ctx_, ArrayRef<Type>(inputs.data(), inputs.size()),
                           ArrayRef<Type>(results.data(), results.size()));
}

// emitc-type ::= 'emitc.opaque' '<' string '>' | 'emitc.ptr' '<' type '>'
//              | 'emitc.array' '<' shape type '>' | 'emitc.lvalue' '<' type '>'
//              | 'emitc.size_t' | 'emitc.ssize_t' | 'emitc.ptrdiff_t'
Type Parser::parseEmitCType() {
  consume();  // '!'
  if (!cur_.is(Token::BareIdentifier)) {
    emitExpected("dialect type name after '!'");
    return Type();
  }
  Token tok = cur_;
  StringRef kw = tok.spelling;
  // A name without a dialect prefix is a type alias of the file.
  if (kw.find('.') == StringRef::npos) {
    auto it = typeAliases_.find(kw);
    if (it != typeAliases_.end()) {
      consume();
      return it->second;
    }
  }
  if (kw == "emitc.size_t" || kw == "emitc.ssize_t" || kw == "emitc.ptrdiff_t") {
    consume();
    if (kw == "emitc.size_t") return emitc::SizeTType::get(ctx_);
    if (kw == "emitc.ssize_t") return emitc::SignedSizeTType::get(ctx_);
    return emitc::PtrDiffTType::get(ctx_);
  }
  if (kw == "emitc.array") return parseShapedType("!emitc.array");
  if (kw == "emitc.opaque") {
    consume();
    if (failed(expect(Token::Less, "'<' after '!emitc.opaque'"))) return Type();
    if (!cur_.is(Token::String)) {
      emitExpected("string in '!emitc.opaque'");
      return Type();
    }
    std::string text = Lexer::decodeString(cur_.spelling);
    consume();
    if (failed(expect(Token::Greater, "'>' to end '!emitc.opaque'"))) return Type();
    return emitc::OpaqueType::get(ctx_, text);
  }
  if (kw == "emitc.ptr" || kw == "emitc.lvalue") {
    consume();
    Type inner = parseElementTypeInAngles(kw == "emitc.ptr" ? "!emitc.ptr" : "!emitc.lvalue");
    if (!inner) return Type();
    if (kw == "emitc.ptr") return emitc::PointerType::get(inner);
    return emitc::LValueType::get(inner);
  }
  {
    InFlightDiagnostic d = emitError(tok);
    d << "unknown type '!" << kw << "'";
  }
  std::vector<StringRef> names = {"emitc.opaque", "emitc.ptr",     "emitc.array",    "emitc.lvalue",
                                  "emitc.size_t", "emitc.ssize_t", "emitc.ptrdiff_t"};
  for (auto &alias : typeAliases_) names.push_back(alias.first);
  noteClosest(tok, kw, names, "!");
  return Type();
}

}  // namespace vexil::text
