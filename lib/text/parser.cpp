// The parser's entry points, tokens and diagnostics, and the grammar of
// operations, blocks and regions (docs/textual-form.md, Operations), with value and
// block name scoping and forward references.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "parser_impl.h"
#include "suggest.h"
#include "vexil/dialects/emitc.h"

namespace vexil {
namespace text {

//===--- tokens and diagnostics -------------------------------------------===//

Parser::Parser(StringRef text, StringRef filename, Context *ctx, unsigned firstLine)
    : ctx_(ctx), file_(ctx->getFile(filename)), lexer_(text, firstLine), firstLine_(firstLine) {
  cur_ = lexer_.lex();
  checkLexError();
}

Parser::~Parser() {
  topLevelScope_.reset();
  // Whatever used the placeholders was destroyed when parsing failed.
  for (auto &entry : forwardRefs_) entry.second.placeholder->destroy();
  for (Operation *placeholder : droppedPlaceholders_) placeholder->destroy();
}

void Parser::checkLexError() {
  if (cur_.is(Token::Error)) emitError(cur_) << lexer_.getErrorMessage();
}

Token Parser::peek(unsigned ahead) {
  Lexer::State saved = lexer_.getState();
  Token t = cur_;
  for (unsigned i = 0; i < ahead && !t.is(Token::Eof) && !t.is(Token::Error); ++i) t = lexer_.lex();
  lexer_.setState(saved);
  return t;
}

InFlightDiagnostic Parser::emitError(Location loc) {
  InFlightDiagnostic d = vexil::emitError(loc);
  if (errorReported_) d.abandon();
  lastErrorDropped_ = errorReported_;
  if (!errorReported_) errorLine_ = loc.getLine();
  errorReported_ = true;
  return d;
}

InFlightDiagnostic Parser::emitNote(Location loc) {
  InFlightDiagnostic d(ctx_, loc, DiagnosticSeverity::Note);
  if (lastErrorDropped_) d.abandon();
  return d;
}

InFlightDiagnostic Parser::emitError(const Token &tok) { return emitError(getLoc(tok)); }

std::string Parser::describe(const Token &tok) {
  if (tok.is(Token::Eof)) return "end of file";
  constexpr size_t kMaxShown = 40;
  std::string out = "'";
  StringRef s = tok.spelling;
  for (size_t i = 0; i < s.size() && i < kMaxShown; ++i)
    out += describeByte(static_cast<unsigned char>(s[i]));
  if (s.size() > kMaxShown) out += "...";
  out += "'";
  return out;
}

InFlightDiagnostic Parser::emitExpected(StringRef what) {
  InFlightDiagnostic d = emitError(cur_);
  d << "expected " << what << ", found " << describe(cur_);
  return d;
}

LogicalResult Parser::expectFailed(StringRef what) { return emitExpected(what); }

bool Parser::reportNestingTooDeep(const Token &tok) {
  emitError(tok) << "nesting exceeds " << kMaxNestingDepth << " levels";
  return false;
}

void Parser::noteClosest(const Token &tok, StringRef word, const std::vector<StringRef> &candidates,
                         StringRef prefix) {
  std::string match = closestMatch(word, candidates);
  if (!match.empty()) emitNote(getLoc(tok)) << "did you mean '" << prefix << match << "'?";
}

// An operation of a dialect that none defines hints at
// --allow-unregistered-ops; a near miss of a known name gets "did you mean".
void Parser::noteUnknownOperation(const Token &nameTok) {
  StringRef name = nameTok.spelling;
  size_t dot = name.find('.');
  std::vector<StringRef> names;
  bool knownDialect = false;
  for (const OpInfo &info : getAllOpInfos()) {
    if (info.kind == OpKind::Unregistered) continue;
    if (dot != StringRef::npos && info.dialect == name.substr(0, dot)) knownDialect = true;
    if (!isDialectLoaded(info)) continue;
    // A word without a dot is likely a short name: emitc operations are
    // written without their prefix there.
    if (dot == StringRef::npos && info.dialect == "emitc")
      names.push_back(info.name.substr(info.dialect.size() + 1));
    else
      names.push_back(info.name);
  }
  std::string match = closestMatch(name, names);
  if (!match.empty()) {
    emitNote(getLoc(nameTok)) << "did you mean '" << match << "'?";
    return;
  }
  if (dot != StringRef::npos && !knownDialect && !ctx_->allowsUnregisteredOps())
    emitNote(getLoc(nameTok)) << "operations of other dialects are kept as they are with "
                                 "--allow-unregistered-ops";
}

const OpInfo *lookupShortOpName(StringRef word) {
  static const std::unordered_map<StringRef, const OpInfo *> table = [] {
    std::unordered_map<StringRef, const OpInfo *> t;
    for (const OpInfo &info : getAllOpInfos())
      if (info.kind != OpKind::Unregistered && info.dialect == "emitc")
        t.emplace(info.name.substr(info.dialect.size() + 1), &info);
    return t;
  }();
  auto it = table.find(word);
  return it == table.end() ? nullptr : it->second;
}

//===--- names --------------------------------------------------------------===//

namespace {
bool isBefore(const Token &a, const Token &b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}
}  // namespace

// The use of a name that is not visible: a placeholder, the same for every
// use until a definition in this region or an enclosing one replaces it.
Value Parser::resolveUndefinedValue(const Token &tok) {
  StringRef name = tok.spelling.substr(1);
  auto it = forwardRefs_.find(name);
  if (it != forwardRefs_.end()) return it->second.placeholder->getResult(0);
  Type none = NoneType::get(ctx_);
  Operation *placeholder = Operation::create(getLoc(tok), &getOpInfo(OpKind::Unregistered),
                                             "vexil.forward_ref", {&none, 1}, {}, {}, {}, 0);
  unsigned depth = static_cast<unsigned>(scopes_.size() - 1);
  forwardRefs_.emplace(name, PendingValue{placeholder, depth, tok});
  scopes_.back()->pendingNames.push_back(name);
  return placeholder->getResult(0);
}

LogicalResult Parser::reportRedefinition(const Token &tok) {
  {
    InFlightDiagnostic d = emitError(tok);
    d << "redefinition of value " << tok.spelling;
  }
  if (const Value *first = values_.lookup(tok.spelling.substr(1)))
    emitNote(first->getLoc()) << tok.spelling << " is defined here first";
  return failure();
}

// Only a forward reference recorded in this region (or handed up to it from
// a nested one) may see the definition.
void Parser::resolveForwardReference(StringRef name, Value value) {
  auto it = forwardRefs_.find(name);
  if (it != forwardRefs_.end() && it->second.depth == scopes_.size() - 1) {
    Operation *placeholder = it->second.placeholder;
    placeholder->getResult(0).replaceAllUsesWith(value);
    placeholder->destroy();
    forwardRefs_.erase(it);
  }
}

// A successor ^name: the block of that label in the current region, made
// (and appended) on first mention.
Block *Parser::resolveBlock(const Token &tok) {
  RegionScope &scope = *scopes_.back();
  auto [def, inserted] = scope.blocks.tryEmplace(tok.spelling.substr(1));
  if (inserted) {
    def->block = new Block();
    def->firstUse = tok;
    scope.region->push_back(def->block);
  }
  return def->block;
}

// Checks the labels of a region that ends and hands its unresolved value
// names to the enclosing region, where a later definition may still
// resolve them; at the top level they are errors.
LogicalResult Parser::finishScope(RegionScope &scope) {
  const BlockDef *undefined = nullptr;
  scope.blocks.forEach([&](const BlockDef &def) {
    if (!def.defined && (!undefined || isBefore(def.firstUse, undefined->firstUse)))
      undefined = &def;
  });
  if (undefined)
    return emitError(undefined->firstUse)
           << "use of undefined block " << undefined->firstUse.spelling;

  unsigned depth = static_cast<unsigned>(scopes_.size() - 1);
  if (depth == 0) {
    const PendingValue *first = nullptr;
    for (auto &entry : forwardRefs_)
      if (!first || isBefore(entry.second.firstUse, first->firstUse)) first = &entry.second;
    if (first)
      return emitError(first->firstUse) << "use of undefined value " << first->firstUse.spelling;
    return success();
  }
  RegionScope &parent = *scopes_[depth - 1];
  for (StringRef name : scope.pendingNames) {
    auto it = forwardRefs_.find(name);
    if (it == forwardRefs_.end() || it->second.depth != depth) continue;
    it->second.depth = depth - 1;
    parent.pendingNames.push_back(name);
  }
  return success();
}

//===--- regions and blocks -------------------------------------------------===//

// region ::= '{' block* '}'
// With oneEmptyBlockWhenEmpty (the first region of a NoTerminator op), `{}`
// holds one empty block rather than none.
LogicalResult Parser::parseRegion(Region &region, bool oneEmptyBlockWhenEmpty,
                                  const std::vector<EntryArg> *entryArgs) {
  if (!cur_.is(Token::LBrace)) return emitExpected("'{' to begin region");
  NestingGuard guard(*this, cur_);
  if (guard.failed()) return failure();
  Token open = cur_;
  consume();
  RegionScope scope(*this, &region);
  Block *block = nullptr;
  // The short form names the entry block's arguments in the operation's
  // head: the block exists whatever the braces hold.
  if (entryArgs) {
    block = new Block();
    region.push_back(block);
    for (const EntryArg &arg : *entryArgs)
      if (failed(defineValue(arg.name, block->addArgument(arg.type, getLoc(arg.name)))))
        return failure();
  }
  if (consumeIf(Token::RBrace)) {
    if (oneEmptyBlockWhenEmpty && !block) region.push_back(new Block());
    return finishScope(scope);
  }
  // Only the first block may omit its label.
  if (!cur_.is(Token::CaretId)) {
    if (!block) {
      block = new Block();
      region.push_back(block);
    }
    if (failed(parseBlockBody(block))) return failure();
  }
  while (cur_.is(Token::CaretId)) {
    if (failed(parseBlockHeader(scope, block)) || failed(parseBlockBody(block))) return failure();
  }
  if (cur_.is(Token::Eof)) {
    emitExpected("'}' to end region");
    emitNote(getLoc(open)) << "to match this '{'";
    return failure();
  }
  if (failed(expect(Token::RBrace, "'}' to end region"))) return failure();
  return finishScope(scope);
}

// block-header ::= ^label ('(' %name ':' type (',' %name ':' type)* ')')? ':'
LogicalResult Parser::parseBlockHeader(RegionScope &scope, Block *&block) {
  Token label = cur_;
  consume();
  auto [found, inserted] = scope.blocks.tryEmplace(label.spelling.substr(1));
  BlockDef &def = *found;
  if (def.defined) {
    {
      InFlightDiagnostic d = emitError(label);
      d << "redefinition of block " << label.spelling;
    }
    emitNote(getLoc(def.firstUse)) << label.spelling << " is defined here first";
    return failure();
  }
  if (inserted) {
    def.block = new Block();
    def.firstUse = label;
  } else {
    // Made by a forward reference: move it to its place in text order.
    scope.region->remove(def.block);
  }
  scope.region->push_back(def.block);
  def.defined = true;
  // From here on the label's token is where the block is defined.
  def.firstUse = label;
  block = def.block;
  block->setName(label.spelling.substr(1));

  if (consumeIf(Token::LParen) && !consumeIf(Token::RParen)) {
    while (true) {
      if (!cur_.is(Token::ValueId)) return emitExpected("block argument name");
      Token name = cur_;
      consume();
      if (failed(expect(Token::Colon, "':' after block argument name"))) return failure();
      Type type = parseType();
      if (!type) return failure();
      if (failed(defineValue(name, block->addArgument(type, getLoc(name))))) return failure();
      if (consumeIf(Token::Comma)) continue;
      if (failed(expect(Token::RParen, "')' to end block argument list"))) return failure();
      break;
    }
  }
  return expect(Token::Colon, "':' after block label");
}

// block-body ::= operation*   (up to the next label or the region's end)
// In the file's block and in the body of the file's module, an error ends
// only the operation it is in: parsing resumes at the next one, so that one
// run reports the errors of every top-level operation.
LogicalResult Parser::parseBlockBody(Block *block) {
  bool topLevel =
      scopes_.size() == 1 || (scopes_.size() == 2 && scopes_.back()->region == topModuleRegion_);
  unsigned braceDepth = braceDepth_;
  while (!cur_.is(Token::CaretId) && !cur_.is(Token::RBrace) && !cur_.is(Token::Eof)) {
    if (cur_.is(Token::Exclaim) && scopes_.size() == 1) return success();
    Token start = cur_;
    if (succeeded(parseOperation(block))) continue;
    if (!topLevel || cur_.is(Token::Error)) return failure();
    failedTopLevel_ = true;
    if (++numTopLevelErrors_ >= kMaxParseErrors) {
      emitNote(getLoc(cur_)) << "too many errors, stopping";
      return failure();
    }
    skipToNextTopLevelOperation(braceDepth, start);
    // An input that ends inside the operation has nothing more to report.
    if (cur_.is(Token::Eof)) return failure();
    errorReported_ = false;
    checkLexError();
    if (cur_.is(Token::Error)) return failure();
  }
  return success();
}

//===--- operations -----------------------------------------------------------===//

// operands ::= '(' (%name (',' %name)*)? ')'
void Parser::resumeLexingAt(Lexer::State state, const char *p) {
  state.pos = p;
  lexer_.setState(state);
  lexer_.lexInto(cur_);
  if (cur_.kind == Token::Error) [[unlikely]]
    checkLexError();
}

LogicalResult Parser::parseOperandList(ValueList &operands) {
  if (scanOperandList(operands)) return success();
  return parseOperandListTokens(operands);
}

// The bytes hold the tokens the lexer would make of them: each %name is
// the '%' and the run of name bytes after it, and the blanks it would skip
// are single spaces on the same line. Returns the end of the list (after
// its ')'), or null when the bytes from p (after the '(') are not such a
// list of at most kMaxScannedOperands names. Each name is looked up as it
// is read; one not defined yet is resolved (which records a forward
// reference) only once the whole list has been seen, so that nothing
// changes for a list that does not read this way.
const char *Parser::scanOperands(Lexer::State state, const char *p, Value *operands,
                                 unsigned &count) {
  const char *end = lexer_.getBufferEnd();
  const char *first = p;
  count = 0;
  if (p != end && *p == ')') return p + 1;
  unsigned undefined = 0;  // a bit for each operand not found
  while (true) {
    if (count == kMaxScannedOperands || p == end || *p != '%') return nullptr;
    const char *q = scanShortRun<kNameChar>(p + 1, end);
    if (q == p + 1 || q == end) return nullptr;
    if (const Value *v = values_.lookup(StringRef(p + 1, static_cast<size_t>(q - p - 1))))
      operands[count] = *v;
    else
      undefined |= 1u << count;
    ++count;
    const char *next = q + 1;
    if (*q == ')') {
      if (undefined != 0) [[unlikely]]
        resolveScannedUndefined(state, first, count, operands, undefined);
      return next;
    }
    if (*q != ',') return nullptr;
    p = next;
    if (p != end && *p == ' ') ++p;
  }
}

// The operands of a scanned list (its first name at p) that name no value
// defined so far, with the tokens the lexer would have made: the names are
// found again in the bytes, which read as scanOperands read them.
void Parser::resolveScannedUndefined(Lexer::State state, const char *p, unsigned count,
                                     Value *operands, unsigned undefined) {
  const char *end = lexer_.getBufferEnd();
  Token tok;
  tok.kind = Token::ValueId;
  tok.line = state.line;
  for (unsigned i = 0; i < count; ++i) {
    const char *q = scanShortRun<kNameChar>(p + 1, end);
    if (undefined & (1u << i)) {
      tok.spelling = StringRef(p, static_cast<size_t>(q - p));
      tok.column = static_cast<uint32_t>(p - state.lineStart) + 1;
      operands[i] = resolveUndefinedValue(tok);
    }
    p = q + 1;
    if (p != end && *p == ' ') ++p;
  }
}

bool Parser::scanOperandList(ValueList &operands) {
  Lexer::State state = lexer_.getState();
  Value scanned[kMaxScannedOperands];
  unsigned count = 0;
  const char *p = scanOperands(state, state.pos, scanned, count);  // after the '('
  if (!p) return false;
  for (unsigned i = 0; i < count; ++i) operands.push_back(scanned[i]);
  resumeLexingAt(state, p);
  return true;
}

bool Parser::scanResultType(TypeList &types, LogicalResult &result) {
  // parseType would refuse any type at the nesting limit.
  if (depth_ >= kMaxNestingDepth) return false;
  Lexer::State state = lexer_.getState();
  const char *p = state.pos;  // after the ':'
  const char *end = lexer_.getBufferEnd();
  if (p != end && *p == ' ') ++p;
  const char *start = p;
  if (p == end || !hasCharClass(*p, kIdentStart)) return false;
  p = scanShortRun<kIdentChar>(p, end);
  Type type = lookupKeywordType(StringRef(start, static_cast<size_t>(p - start)));
  if (!type) return false;
  types.push_back(type);
  resumeLexingAt(state, p);
  result = consumeIf(Token::Comma) ? parseTypeList(types) : success();
  return true;
}

LogicalResult Parser::parseOperandListTokens(ValueList &operands) {
  consume();  // '('
  if (consumeIf(Token::RParen)) return success();
  while (true) {
    if (!cur_.is(Token::ValueId)) return emitExpected("value name in operand list");
    operands.push_back(resolveValue(cur_));
    consume();
    if (consumeIf(Token::Comma)) continue;
    return expect(Token::RParen, "')' to end operand list");
  }
}

// successors ::= '[' successor (',' successor)* ']'
// successor  ::= ^label ('(' %name (',' %name)* ')')?
LogicalResult Parser::parseSuccessors(orvan::SmallVector<Block *, 2> &successors,
                                      ValueList &operands, std::vector<uint32_t> &segments) {
  consume();  // '['
  segments.push_back(static_cast<uint32_t>(operands.size()));
  while (true) {
    if (!cur_.is(Token::CaretId)) return emitExpected("block label in successor list");
    successors.push_back(resolveBlock(cur_));
    consume();
    uint32_t count = 0;
    if (consumeIf(Token::LParen) && !consumeIf(Token::RParen)) {
      while (true) {
        if (!cur_.is(Token::ValueId)) return emitExpected("value name in successor operands");
        operands.push_back(resolveValue(cur_));
        consume();
        ++count;
        if (consumeIf(Token::Comma)) continue;
        if (failed(expect(Token::RParen, "')' to end successor operands"))) return failure();
        break;
      }
    }
    segments.push_back(count);
    if (consumeIf(Token::Comma)) continue;
    return expect(Token::RSquare, "']' to end successor list");
  }
}

// An attribute that the operation's dialect lets the text spell otherwise
// than it is stored (emitc.cmp's predicate as a name) is read as the dialect
// says; all others are kept as written.
Attribute Parser::readAttributeSpelling(const OpInfo &info, StringRef name, Attribute value,
                                        const Token &at) {
  for (const OpAttribute &a : getOpAttributes(info.kind)) {
    if (!a.spelling || a.name != name) continue;
    Attribute stored = a.spelling->read(ctx_, value);
    if (!stored) emitError(at) << a.spelling->expected << value;
    return stored;
  }
  return value;
}

const char *Parser::findCachedDictEnd(const char *open) const {
  size_t room = static_cast<size_t>(lexer_.getBufferEnd() - open);
#if defined(__SSE2__)
  // Where the buffer holds all the bytes a cached dictionary may take: the
  // '}' and the line breaks sixteen bytes at a time, in one pass.
  if (room >= kMaxCachedDictBytes) {
    static_assert(kMaxCachedDictBytes % 16 == 0);
    for (size_t at = 0; at != kMaxCachedDictBytes; at += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(open + at));
      unsigned close =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
      unsigned lineBreak =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
      if (close == 0) {
        if (lineBreak != 0) return nullptr;
        continue;
      }
      // Only line breaks before the first '}' count.
      unsigned first = close & -close;
      if ((lineBreak & (first - 1)) != 0) return nullptr;
      return open + at + static_cast<unsigned>(__builtin_ctz(close));
    }
    return nullptr;
  }
#endif
  if (room > kMaxCachedDictBytes) room = kMaxCachedDictBytes;
  const void *close = std::memchr(open, '}', room);
  if (!close) return nullptr;
  const char *end = static_cast<const char *>(close);
  if (std::memchr(open, '\n', static_cast<size_t>(end - open))) return nullptr;
  return end;
}

// A dictionary whose bytes were read before for the same kind of operation
// is taken from attrDicts_; any other is read token by token, and kept
// there when it may be.
LogicalResult Parser::parseAttributeDict(AttrList &attrs, const OpInfo *info) {
  const char *open = cur_.spelling.data();
  // Each level of nesting a dictionary's tokens open takes at least one of
  // its bytes: one of a cached size, read this far below the limit, stays
  // below it as it did when it was read.
  const char *close = nullptr;
  if (dictPauseLeft_ != 0) {
    --dictPauseLeft_;
  } else if (attrs.empty() && depth_ + 2 * kMaxCachedDictBytes + 2 <= kMaxNestingDepth) {
    close = findCachedDictEnd(open);
  }
  if (!close) return parseAttributeDictTokens(attrs, info);
  StringRef bytes(open, static_cast<size_t>(close + 1 - open));
  size_t slot = attrDictCacheSlot(bytes, info);
  if (attrDicts_) {
    const AttrDictCacheEntry &e = attrDicts_[slot];
    if (e.info == info && sameSpelling(StringRef(e.bytes, e.numBytes), bytes)) {
      dictMisses_ = 0;
      dictPause_ = kFirstDictPause;
      for (uint32_t i = 0; i < e.size; ++i) attrs.push_back(e.attrs[i]);
      // The bytes hold no line break: the lexer goes on after the '}' on
      // the same line, as consuming the dictionary's tokens would leave it.
      Lexer::State state = lexer_.getState();
      resumeLexingAt(state, close + 1);
      return success();
    }
  }
  noteDictMiss();
  NamedAttribute integer;
  if (close != noIntegerDict_ && readIntegerDict(bytes, *info, integer)) {
    attrs.push_back(integer);
    // The bytes hold no line break: the lexer goes on after the '}' on
    // the same line, as consuming the dictionary's tokens would leave it.
    lastDictClose_ = close;
    resumeLexingAt(lexer_.getState(), close + 1);
  } else if (failed(parseAttributeDictTokens(attrs, info))) {
    return failure();
  }
  // A '}' within a string or after the dictionary's end is not where the
  // dictionary closed: its bytes do not fix its end then.
  if (lastDictClose_ != close || attrs.size() > std::size(AttrDictCacheEntry{}.attrs))
    return success();
  storeDict(slot, bytes, info, attrs.data(), attrs.size());
  return success();
}

void Parser::noteDictMiss() {
  if (++dictMisses_ == kDictMissesToPause) {
    dictMisses_ = 0;
    dictPauseLeft_ = dictPause_;
    dictPause_ = std::min(dictPause_ * 2, kLongestDictPause);
  }
}

Parser::AttrDictCacheEntry &Parser::storeDict(size_t slot, StringRef bytes, const OpInfo *info,
                                              const NamedAttribute *attrs, size_t count) {
  if (!attrDicts_) attrDicts_ = std::make_unique<AttrDictCacheEntry[]>(kAttrDictCacheSize);
  AttrDictCacheEntry &e = attrDicts_[slot];
  e.info = info;
  std::memcpy(e.bytes, bytes.data(), bytes.size());
  e.numBytes = static_cast<uint32_t>(bytes.size());
  e.size = static_cast<uint32_t>(count);
  for (size_t i = 0; i < count; ++i) e.attrs[i] = attrs[i];
  return e;
}

// `{name = 42 : type}`, a constant's dictionary, read from its bytes (a
// dictionary findCachedDictEnd delimits) as its tokens read: a bare name,
// a decimal integer and a scalar type met before, with single spaces, for
// an attribute the operation reads as written. False, and nothing read, for
// any other bytes or a literal that needs the general reading (which then
// reports what is wrong with it).
bool Parser::readIntegerDict(StringRef bytes, const OpInfo &info, NamedAttribute &attr) {
  const char *p = bytes.data() + 1;                   // after the '{'
  const char *end = bytes.data() + bytes.size() - 1;  // the '}'
  if (p == end || !hasCharClass(*p, kIdentStart)) return false;
  const char *nameEnd = scanShortRun<kIdentChar>(p, end);
  if (end - nameEnd < 4 || std::memcmp(nameEnd, " = ", 3) != 0) return false;
  const char *digits = nameEnd + 3;
  const char *q = digits + (*digits == '-' ? 1 : 0);
  const char *digitsStart = q;
  while (q != end && *q >= '0' && *q <= '9') ++q;
  if (q == digitsStart || end - q < 4 || std::memcmp(q, " : ", 3) != 0) return false;
  const char *keyword = q + 3;
  if (!hasCharClass(*keyword, kIdentStart)) return false;
  if (scanShortRun<kIdentChar>(keyword, end) != end) return false;
  Type type = lookupKeywordType(StringRef(keyword, static_cast<size_t>(end - keyword)));
  if (!type) return false;
  StringRef spelling(p, static_cast<size_t>(nameEnd - p));
  for (const OpAttribute &a : getOpAttributes(info.kind))
    if (a.spelling && a.name == spelling) return false;
  Attribute value = readPlainIntegerAttr(StringRef(digits, static_cast<size_t>(q - digits)), type);
  if (!value) return false;
  attr = NamedAttribute{internAttributeName(spelling), value};
  return true;
}

// attributes ::= '{' (entry (',' entry)*)? '}'
// entry      ::= name ('=' attribute)?
LogicalResult Parser::parseAttributeDictTokens(AttrList &attrs, const OpInfo *info) {
  consume();  // '{'
  if (cur_.is(Token::RBrace)) {
    lastDictClose_ = cur_.spelling.data();
    consume();
    return success();
  }
  // Duplicates are found by a scan while the dictionary is small, as nearly
  // all are, and by a set once it is not, so that no dictionary costs more
  // than linear time.
  constexpr size_t kScanLimit = 16;
  std::unordered_set<StringRef, orvan::DenseHash<StringRef>> seen;
  auto isDuplicate = [&](StringRef name) {
    if (attrs.size() < kScanLimit) {
      // Names are interned: equal names are the same bytes.
      for (const NamedAttribute &a : attrs)
        if (a.name.data() == name.data()) return true;
      return false;
    }
    if (seen.empty())
      for (const NamedAttribute &a : attrs) seen.insert(a.name);
    return !seen.insert(name).second;
  };
  while (true) {
    Token nameTok = cur_;
    StringRef name;
    if (cur_.is(Token::BareIdentifier))
      name = internAttributeName(cur_.spelling);
    else if (cur_.is(Token::String))
      name = ctx_->intern(Lexer::decodeString(cur_.spelling));
    else
      return emitExpected("attribute name");
    consume();
    Attribute value;
    if (consumeIf(Token::Equal)) {
      Token valueTok = cur_;
      value = parseAttribute();
      if (!value) return failure();
      value = readAttributeSpelling(*info, name, value, valueTok);
      if (!value) return failure();
    } else {
      value = UnitAttr::get(ctx_);
    }
    if (isDuplicate(name)) return emitError(nameTok) << "duplicate attribute '" << name << "'";
    attrs.push_back(NamedAttribute{name, value});
    if (consumeIf(Token::Comma)) continue;
    lastDictClose_ = cur_.spelling.data();
    return expect(Token::RBrace, "'}' to end attribute dictionary");
  }
}

// The few attribute names a program uses come back on nearly every
// operation: one met before is taken from a small cache by its spelling's
// length and last byte instead of hashing it into the context's table.
StringRef Parser::internAttributeName(StringRef spelling) {
  AttrNameCacheEntry &cached =
      attrNames_[(spelling.size() * 7 + static_cast<unsigned char>(spelling.back())) %
                 kAttrNameCacheSize];
  if (cached.spelling.data() && sameSpelling(cached.spelling, spelling)) return cached.interned;
  StringRef interned = ctx_->intern(spelling);
  cached = {spelling, interned};
  return interned;
}

bool Parser::askDialectLoaded(const OpInfo &info) {
  size_t kind = static_cast<size_t>(info.kind);
  if (dialectLoaded_.size() <= kind) dialectLoaded_.resize(kind + 1, -1);
  if (dialectLoaded_[kind] < 0) dialectLoaded_[kind] = ctx_->isDialectLoaded(info.dialect) ? 1 : 0;
  return dialectLoaded_[kind] == 1;
}

// After `module`, `{` opens the body (the shorthand) unless it starts an
// attribute dictionary: `{name =` can only be one. The printer writes the
// first entry of a module's dictionary with `=` for this reason.
bool Parser::looksLikeAttributeDict() {
  Token name = peek(1);
  return (name.is(Token::BareIdentifier) || name.is(Token::String)) && peek(2).is(Token::Equal);
}

// location ::= 'loc' '(' string ':' integer ':' integer ')'
LogicalResult Parser::parseLocation(Location &loc) {
  consume();  // 'loc'
  consume();  // '('
  if (!cur_.is(Token::String)) return emitExpected("file name string in location");
  std::string file = Lexer::decodeString(cur_.spelling);
  consume();
  uint32_t numbers[2];
  const char *names[2] = {"line number in location", "column number in location"};
  for (int i = 0; i < 2; ++i) {
    if (failed(expect(Token::Colon, i == 0 ? "':' after file name in location"
                                           : "':' after line number in location")))
      return failure();
    StringRef digits = cur_.spelling;
    bool ok = cur_.is(Token::Integer) && digits.size() <= 10 && digits[0] != '-' &&
              digits.find('x') == StringRef::npos;
    uint64_t v = 0;
    if (ok)
      for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
    if (!ok || v > UINT32_MAX) return emitExpected(names[i]);
    numbers[i] = static_cast<uint32_t>(v);
    consume();
  }
  if (failed(expect(Token::RParen, "')' to end location"))) return failure();
  loc = Location(ctx_->getFile(file), numbers[0], numbers[1]);
  return success();
}

// The cached operation whose full name is spelled at p, read from the bytes
// as the lexer would make its token: the end of the name, or null (nothing
// read) when the bytes there are no name met before.
inline const char *Parser::scanCachedOpName(const char *p, const OpInfo *&info) {
  const char *end = lexer_.getBufferEnd();
  if (p == end || !hasCharClass(*p, kIdentStart)) return nullptr;
  // Nearly every name ends within sixteen bytes: one stride, as the lexer
  // makes its token, where the buffer holds that much.
  const char *q = p + 1;
  if (end - q >= 16) {
    unsigned n = leadingRun16<kIdentChar>(q);
    q += n;
    if (n == 16) q = scanRun<kIdentChar>(q, end);
  } else {
    q = scanRun<kIdentChar>(q, end);
  }
  StringRef name(p, static_cast<size_t>(q - p));
  const OpNameCacheEntry &cached = opNames_[opNameCacheSlot(name)];
  if (!cached.info || !sameSpelling(cached.spelling, name)) return nullptr;
  info = cached.info;
  return q;
}

// The head of `name(%a, %b) {dict} : type` after the name at p, on the line
// the lexer's state stands on, read from the bytes as the generic form
// reads its tokens: a plain operand list, a dictionary met before for this
// kind of operation (see parseAttributeDict), a scalar result type met
// before, each of them optional, but in this order and after single
// spaces. Returns how far it read; the lexer then goes on after that, where
// consuming the tokens would leave it (after the type, before a ',' that
// may follow it). Only operations whose '(' opens the operand list and
// whose '{' opens the attribute dictionary come here.
Parser::HeadStage Parser::scanHead(Lexer::State state, const char *p, const OpInfo &info,
                                   HeadScan &head) {
  const char *end = lexer_.getBufferEnd();
  HeadStage stage = HeadStage::Name;
  if (p != end && *p == '(') {
    const char *q = scanOperands(state, p + 1, head.operands, head.numOperands);
    if (!q) {
      head.numOperands = 0;
      resumeLexingAt(state, p);
      return stage;
    }
    p = q;
    stage = HeadStage::Operands;
  }
  // ` {dict}` met before: what parseAttributeDict takes from attrDicts_.
  if (end - p >= 2 && p[0] == ' ' && p[1] == '{' && attrDicts_ && dictPauseLeft_ == 0 &&
      depth_ + 2 * kMaxCachedDictBytes + 2 <= kMaxNestingDepth) {
    if (const char *close = findCachedDictEnd(p + 1)) {
      StringRef bytes(p + 1, static_cast<size_t>(close - p));
      size_t slot = attrDictCacheSlot(bytes, &info);
      const AttrDictCacheEntry &e = attrDicts_[slot];
      NamedAttribute integer;
      if (e.info == &info && sameSpelling(StringRef(e.bytes, e.numBytes), bytes)) {
        dictMisses_ = 0;
        dictPause_ = kFirstDictPause;
        head.attrs = e.attrs;
        head.numAttrs = e.size;
        p = close + 1;
        stage = HeadStage::Attributes;
      } else if (readIntegerDict(bytes, info, integer)) {
        // What parseAttributeDict does with a constant's dictionary it
        // has not met.
        noteDictMiss();
        lastDictClose_ = close;
        head.attrs = storeDict(slot, bytes, &info, &integer, 1).attrs;
        head.numAttrs = 1;
        p = close + 1;
        stage = HeadStage::Attributes;
      } else {
        // parseAttributeDict need not try again.
        noIntegerDict_ = close;
      }
    }
  }
  // ` : type`: what scanResultType reads after the ':' token.
  const char *colon = p != end && *p == ' ' ? p + 1 : p;
  if (depth_ < kMaxNestingDepth && end - colon >= 2 && colon[0] == ':' && colon[1] != ':') {
    const char *t = colon + 1;
    if (*t == ' ') ++t;
    const char *typeEnd = scanShortRun<kIdentChar>(t, end);
    Type type;
    if (typeEnd != t && hasCharClass(*t, kIdentStart))
      type = lookupKeywordType(StringRef(t, static_cast<size_t>(typeEnd - t)));
    if (type) {
      Token &colonTok = head.typesTok;
      colonTok.kind = Token::Colon;
      colonTok.spelling = StringRef(colon, 1);
      colonTok.line = state.line;
      colonTok.column = static_cast<uint32_t>(colon - state.lineStart) + 1;
      head.type = type;
      resumeLexingAt(state, typeEnd);
      return HeadStage::Types;
    }
  }
  resumeLexingAt(state, p);
  return stage;
}

// operation ::= (results '=')? op-name (short-form | generic-form) location?
// generic-form ::= operands? successors? attributes? regions? (':' type-list)?
// The operation is appended to block, then its results are named.
//
// Nearly every operation is `%r = name(%a, %b) {dict} : type` or
// `name(%a, %b)`, with a name, a dictionary and a type met before: it is
// read from its bytes and made here, from the values, attributes and type
// it holds, without the working lists of OpParts. Any other goes the
// general way: from the start (parseOperationGeneral) when nothing is read
// yet, or on from where the bytes stopped reading as the common form
// (continueOperation).
//
// The choice is made inline, in the caller's frame: regions nest operations
// as deep as the input says, and the general way then costs no more stack
// per level than one function of its own.
inline LogicalResult Parser::parseOperation(Block *block) {
  const char *nameEnd;
  const OpInfo *info = nullptr;
  if (cur_.is(Token::ValueId)) {
    // `%r = ` read from its bytes: the '=' right after the name or after
    // one space, and the name of a cached operation after it.
    const char *p = lexer_.getState().pos;
    if (lexer_.getBufferEnd() - p < 2 || !(p[0] == '=' || (p[0] == ' ' && p[1] == '=')))
      return parseOperationGeneral(block);
    const char *name = p + (p[0] == '=' ? 1 : 2);
    if (name != lexer_.getBufferEnd() && *name == ' ') ++name;
    nameEnd = scanCachedOpName(name, info);
    if (!nameEnd) return parseOperationGeneral(block);
  } else {
    if (!cur_.is(Token::BareIdentifier)) return parseOperationGeneral(block);
    const OpNameCacheEntry &cached = opNames_[opNameCacheSlot(cur_.spelling)];
    if (!cached.info || !sameSpelling(cached.spelling, cur_.spelling))
      return parseOperationGeneral(block);
    info = cached.info;
    // The name's token is the last one made: the lexer stands after it.
    nameEnd = lexer_.getState().pos;
  }
  // The short forms and the module's regions that '(' or '{' may start
  // after the name keep these operations to the general way.
  if (info->kind == OpKind::emitc_ExpressionOp || info->kind == OpKind::emitc_DoOp ||
      info->kind == OpKind::builtin_ModuleOp || info->kind == OpKind::Unregistered)
    return parseOperationGeneral(block);
  return parseOperationFast(block, *info, nameEnd);
}

// parseOperation for a cached operation's name, which ends at nameEnd on
// the line the lexer stands on.
LogicalResult Parser::parseOperationFast(Block *block, const OpInfo &opInfo, const char *nameEnd) {
  const OpInfo *info = &opInfo;
  Lexer::State lineState = lexer_.getState();
  Token result = cur_;
  bool hasResult = cur_.is(Token::ValueId);
  Location loc = getLoc(cur_);
  HeadScan &head = startHead();
  HeadStage stage = scanHead(lineState, nameEnd, *info, head);
  // Complete when nothing that may continue the operation follows: a ','
  // of further result types or a location after the type; successors, a
  // dictionary, regions or types after the operands of an operation
  // without results.
  bool complete;
  if (hasResult)
    complete = stage == HeadStage::Types && !cur_.is(Token::Comma);
  else
    complete = stage != HeadStage::Name && stage != HeadStage::Types && !cur_.is(Token::LSquare) &&
               !cur_.is(Token::LBrace) && !cur_.is(Token::LParen) && !cur_.is(Token::Colon);
  if (!complete || (cur_.isKeyword("loc") && lexer_.nextStartsWith('('))) [[unlikely]] {
    const Token *results = hasResult ? &result : nullptr;
    return continueOperation(block, loc, *info, info->name,
                             ArrayRef<Token>(results, hasResult ? 1 : 0), head, stage);
  }
  Operation *op =
      Operation::create(loc, info, info->name, ArrayRef<Type>(&head.type, hasResult ? 1 : 0),
                        ArrayRef<Value>(head.operands, head.numOperands),
                        ArrayRef<NamedAttribute>(head.attrs, head.numAttrs), {}, 0, {});
  block->push_back(op);
  if (hasResult) return defineValue(result, op->getResult(0));
  return success();
}

// parseOperation for an operation of which nothing is read yet.
LogicalResult Parser::parseOperationGeneral(Block *block) {
  Location loc = getLoc(cur_);
  orvan::SmallVector<Token, 2> resultNames;
  // A name met before, read from the bytes after `%r = `: the lexer stands
  // after the '=' (on lineState's line) and has not made the name's token.
  const OpInfo *info = nullptr;
  const char *nameEnd = nullptr;
  Lexer::State lineState;
  if (cur_.is(Token::ValueId)) {
    bool equalSkipped = false;
    while (true) {
      resultNames.push_back(cur_);
      // `%r = ` read from its bytes: the '=' right after the name or after
      // one space, and the lexer goes on after it, where it would after
      // the '=' token.
      Lexer::State state = lexer_.getState();
      const char *p = state.pos;
      if (lexer_.getBufferEnd() - p >= 2 && (p[0] == '=' || (p[0] == ' ' && p[1] == '='))) {
        const char *afterEqual = p + (p[0] == '=' ? 1 : 2);
        const char *name = afterEqual;
        if (name != lexer_.getBufferEnd() && *name == ' ') ++name;
        // The cache holds only operations whose dialect is loaded.
        nameEnd = scanCachedOpName(name, info);
        if (nameEnd) {
          lineState = state;
        } else {
          nameEnd = nullptr;
          resumeLexingAt(state, afterEqual);
        }
        equalSkipped = true;
        break;
      }
      consume();
      if (!consumeIf(Token::Comma)) break;
      if (!cur_.is(Token::ValueId)) return reportExpected("result name after ','");
    }
    if (!equalSkipped && failed(expect(Token::Equal, "'=' after result list"))) return failure();
  }

  ArrayRef<Token> results(resultNames.data(), resultNames.size());
  StringRef name;
  if (nameEnd) {
    name = info->name;
  } else {
    // A constant of a number is written as that number: `%c = 42 : i32`.
    if (!resultNames.empty() && startsScalarValue(cur_)) {
      if (isDialectLoaded(getOpInfo(OpKind::emitc_ConstantOp)))
        return parseConstantShortForm(block, loc, results);
    }
    if (!cur_.is(Token::BareIdentifier)) return reportExpected("operation name");
    Token nameTok = cur_;
    name = nameTok.spelling;
    // Operation names repeat: one met before is taken from a small cache, by
    // its length and two of its bytes, instead of the table. Only full names
    // go in: what a short name means may depend on the tokens after it.
    // The cache holds only operations whose dialect is loaded, so that a
    // name found there needs no further check.
    OpNameCacheEntry &cached = opNames_[opNameCacheSlot(name)];
    bool loaded = false;
    if (cached.info && sameSpelling(cached.spelling, name)) {
      info = cached.info;
      loaded = true;
    } else {
      info = lookupOpInfo(name);
      if (info && isDialectLoaded(*info)) {
        cached = {nameTok.spelling, info};
        loaded = true;
      }
    }
    // The short form writes emitc operations without their dialect's
    // prefix, and a call of a function known by its C name as
    // `call "name"(...)`.
    if (!info && name.find('.') == StringRef::npos) {
      info = lookupShortOpName(name);
      if (info && info->kind == OpKind::emitc_CallOp && peek(1).is(Token::String))
        info = &getOpInfo(OpKind::emitc_CallOpaqueOp);
      if (info) name = info->name;
    }
    if (info && !loaded && !isDialectLoaded(*info)) info = nullptr;
    if (!info) {
      if (!ctx_->allowsUnregisteredOps() || name.find('.') == StringRef::npos)
        return reportUnknownOperation(nameTok, name);
      info = &getOpInfo(OpKind::Unregistered);
    }
    // The name's token is the last one made: the lexer stands after it.
    lineState = lexer_.getState();
    nameEnd = lineState.pos;
  }

  // `name(%a, %b) {dict} : type`, the common case, read from the bytes: the
  // tokens up to the type are not made. Any other text goes the generic way
  // from where the bytes stopped reading as it. The short forms and the
  // module's regions that '(' or '{' may start there keep their operations
  // to the generic way.
  HeadScan &head = startHead();
  HeadStage stage = HeadStage::Name;
  if (info->kind != OpKind::emitc_ExpressionOp && info->kind != OpKind::emitc_DoOp &&
      info->kind != OpKind::builtin_ModuleOp && info->kind != OpKind::Unregistered)
    stage = scanHead(lineState, nameEnd, *info, head);
  else
    resumeLexingAt(lineState, nameEnd);
  return continueOperationInline(block, loc, *info, name, results, head, stage);
}

// The diagnostics and the rare region of the general way, out of its
// frame (see continueOperationInline).
LogicalResult Parser::reportExpected(StringRef what) { return emitExpected(what); }

LogicalResult Parser::reportUnknownOperation(const Token &nameTok, StringRef name) {
  {
    InFlightDiagnostic d = emitError(nameTok);
    d << "unknown operation '" << name << "'";
  }
  noteUnknownOperation(nameTok);
  return failure();
}

LogicalResult Parser::reportMissingOperandParentheses(StringRef name) {
  return emitError(cur_) << "expected '(' before the operands of '" << name << "', found "
                         << describe(cur_);
}

LogicalResult Parser::parseShortRegionWithoutArgs(OpParts &parts) {
  std::vector<EntryArg> noArgs;
  return parseShortRegion(parts, false, &noArgs);
}

// `%c = 42 : i32`, a constant written as its value.
LogicalResult Parser::parseConstantShortForm(Block *block, Location loc,
                                             ArrayRef<Token> resultNames) {
  const OpInfo &constant = getOpInfo(OpKind::emitc_ConstantOp);
  OpParts parts;
  if (failed(parseShortForm(constant, parts, resultNames.size()))) return failure();
  return finishOperation(block, loc, constant, constant.name, resultNames, parts);
}

// The rest of an operation after scanHead read its head up to stage.
LogicalResult Parser::continueOperation(Block *block, Location loc, const OpInfo &info,
                                        StringRef name, ArrayRef<Token> resultNames,
                                        const HeadScan &head, HeadStage stage) {
  return continueOperationInline(block, loc, info, name, resultNames, head, stage);
}

// continueOperation in the frame of parseOperationGeneral, so that the
// general way takes one frame per level of nesting, as the parse of an
// operation did in one function.
inline LogicalResult Parser::continueOperationInline(Block *block, Location loc,
                                                     const OpInfo &opInfo, StringRef name,
                                                     ArrayRef<Token> resultNames,
                                                     const HeadScan &head, HeadStage stage) {
  const OpInfo *info = &opInfo;
  OpParts parts;
  for (unsigned i = 0; i < head.numOperands; ++i) parts.operands.push_back(head.operands[i]);
  for (unsigned i = 0; i < head.numAttrs; ++i) parts.attrs.push_back(head.attrs[i]);
  if (stage == HeadStage::Types) {
    parts.typesTok = head.typesTok;
    parts.types.push_back(head.type);
    if (consumeIf(Token::Comma) && failed(parseTypeList(parts.types))) return failure();
    return finishOperation(block, loc, *info, name, resultNames, parts);
  }
  bool isModule = info->kind == OpKind::builtin_ModuleOp;
  LogicalResult typesRead = success();

  if (stage == HeadStage::Name && startsShortForm(*info)) {
    if (failed(parseShortForm(*info, parts, resultNames.size()))) return failure();
  } else {
    if (stage == HeadStage::Name) {
      // `return %x`: the operands of an operation without a short form go
      // in parentheses. Read as the next operation's result, %x would end
      // in another error further on.
      if (resultNames.empty() && cur_.is(Token::ValueId) && info->kind != OpKind::Unregistered &&
          !peek(1).is(Token::Equal) && !peek(1).is(Token::Comma))
        return reportMissingOperandParentheses(name);
      // `(` opens the operand list unless a `{` follows: then it opens
      // regions.
      if (cur_.is(Token::LParen) && !scanOperandList(parts.operands) && !lexer_.nextStartsWith('{'))
        if (failed(parseOperandListTokens(parts.operands))) return failure();
    }

    if (stage != HeadStage::Attributes) {
      if (cur_.is(Token::LSquare))
        if (failed(parseSuccessors(parts.successors, parts.operands, parts.segments)))
          return failure();

      if (cur_.is(Token::LBrace) && (!isModule || looksLikeAttributeDict()))
        if (failed(parseAttributeDict(parts.attrs, info))) return failure();
    }

    bool firstHoldsOneBlock = info->hasTrait(OpTrait::NoTerminator);
    if (isModule && cur_.is(Token::LBrace)) {
      // `module { ... }` is `module ({ ... })`.
      parts.regions.emplace_back(new Region());
      if (scopes_.size() == 1) topModuleRegion_ = parts.regions.back().get();
      if (failed(parseRegion(*parts.regions.back(), true))) return failure();
    } else if (consumeIf(Token::LParen)) {
      while (true) {
        parts.regions.emplace_back(new Region());
        if (failed(parseRegion(*parts.regions.back(),
                               firstHoldsOneBlock && parts.regions.size() == 1)))
          return failure();
        if (consumeIf(Token::Comma)) continue;
        if (failed(expect(Token::RParen, "')' to end region list"))) return failure();
        break;
      }
    }

    parts.typesTok = cur_;
    if (cur_.is(Token::Colon) && scanResultType(parts.types, typesRead)) {
      if (failed(typesRead)) return failure();
    } else if (consumeIf(Token::Colon)) {
      if (failed(parseTypeList(parts.types))) return failure();
    } else if (!resultNames.empty()) {
      return reportExpected("':' after result list");
    }
    // The short form of an expression without operands: `: type { body }`.
    if (info->kind == OpKind::emitc_ExpressionOp && parts.regions.empty() &&
        parts.operands.empty() && cur_.is(Token::LBrace)) {
      if (failed(parseShortRegionWithoutArgs(parts))) return failure();
    }
  }
  return finishOperation(block, loc, *info, name, resultNames, parts);
}

// Checks the result types against the result names, reads the location and
// appends the operation to block.
LogicalResult Parser::finishOperation(Block *block, Location loc, const OpInfo &opInfo,
                                      StringRef name, ArrayRef<Token> resultNames, OpParts &parts) {
  const OpInfo *info = &opInfo;
  if (parts.types.size() != resultNames.size())
    return emitError(parts.typesTok)
           << "expected " << static_cast<uint64_t>(resultNames.size())
           << (resultNames.size() == 1 ? " result type, found " : " result types, found ")
           << static_cast<uint64_t>(parts.types.size());

  if (cur_.isKeyword("loc") && lexer_.nextStartsWith('('))
    if (failed(parseLocation(loc))) return failure();

  Operation *op =
      Operation::create(loc, info, name, ArrayRef<Type>(parts.types.data(), parts.types.size()),
                        ArrayRef<Value>(parts.operands.data(), parts.operands.size()),
                        ArrayRef<NamedAttribute>(parts.attrs.data(), parts.attrs.size()),
                        ArrayRef<Block *>(parts.successors.data(), parts.successors.size()),
                        static_cast<unsigned>(parts.regions.size()), parts.segments);
  block->push_back(op);
  for (size_t i = 0; i < parts.regions.size(); ++i)
    op->getRegion(static_cast<unsigned>(i)).takeBody(*parts.regions[i]);
  for (size_t i = 0; i < resultNames.size(); ++i)
    if (failed(defineValue(resultNames[i], op->getResult(static_cast<unsigned>(i)))))
      return failure();
  return success();
}

// After an error in a top-level operation: drops the names its text left
// pending, then skips its remaining tokens, up to the first token that can
// start an operation on a line after the error at the brace depth where the
// operation began, or to the `}` that closes that block.
void Parser::skipToNextTopLevelOperation(unsigned braceDepth, const Token &start) {
  unsigned depth = static_cast<unsigned>(scopes_.size() - 1);
  for (auto it = forwardRefs_.begin(); it != forwardRefs_.end();) {
    if (it->second.depth > depth || !isBefore(it->second.firstUse, start)) {
      // Operations made before the error may still use it: it goes when
      // the parser does, after the IR.
      droppedPlaceholders_.push_back(it->second.placeholder);
      it = forwardRefs_.erase(it);
    } else {
      ++it;
    }
  }
  // The next operation starts a line: a name later on a line (the result
  // type after an operation's regions, `}, {}) : i32`) is still part of the
  // one that failed.
  uint32_t previousLine = 0;
  while (!cur_.is(Token::Eof)) {
    if (braceDepth_ == braceDepth) {
      if (cur_.is(Token::RBrace)) break;
      if ((cur_.is(Token::ValueId) || cur_.is(Token::BareIdentifier)) && cur_.line > errorLine_ &&
          cur_.line > previousLine)
        break;
    }
    if (cur_.is(Token::LBrace)) ++braceDepth_;
    if (cur_.is(Token::RBrace) && braceDepth_ > 0) --braceDepth_;
    previousLine = cur_.line;
    // Lexical errors here belong to the operation already reported.
    lexer_.lexInto(cur_);
  }
}

LogicalResult Parser::parseTypeAlias() {
  consume();  // '!'
  if (!cur_.is(Token::BareIdentifier) || cur_.spelling.find('.') != StringRef::npos)
    return emitExpected("type alias name (a name without '.')");
  Token name = cur_;
  consume();
  if (failed(expect(Token::Equal, "'=' after the type alias name"))) return failure();
  Type type = parseType();
  if (!type) return failure();
  if (!typeAliases_.emplace(name.spelling, type).second)
    return emitError(name) << "redefinition of type alias !" << name.spelling;
  return success();
}

//===--- files -----------------------------------------------------------------===//

// file ::= operation*
OwningOpRef<ModuleOp> Parser::parseFile() {
  RegionPtr top(new Region());
  Block *body = new Block();
  top->push_back(body);
  {
    RegionScope scope(*this, top.get());
    while (!cur_.is(Token::Eof)) {
      if (failed(parseBlockBody(body))) return {};
      if (cur_.is(Token::Eof)) break;
      if (cur_.is(Token::Exclaim)) {
        if (failed(parseTypeAlias())) return {};
        continue;
      }
      // A `}` or a label that no region opened.
      emitExpected("operation name");
      return {};
    }
    if (failedTopLevel_) return {};
    if (failed(finishScope(scope))) return {};
  }
  if (body->getNumOperations() == 1 && isa<ModuleOp>(&body->front())) {
    Operation *module = &body->front();
    body->remove(module);
    return ModuleOp(module);
  }
  ModuleOp module = ModuleOp::create(Location(file_, firstLine_, 1));
  while (!body->empty()) {
    Operation *op = &body->front();
    body->remove(op);
    module.getBody()->push_back(op);
  }
  return module;
}

ModuleOp Parser::beginTopLevel() {
  ModuleOp module = ModuleOp::create(Location(file_, firstLine_, 1));
  topLevelScope_ = std::make_unique<RegionScope>(*this, &module.getBodyRegion());
  return module;
}

// The steps of parseFile's loop for one operation. What parseFile treats
// apart is left to it: a module at the top level (which may be the file's
// only operation and then is the result itself), values of the top level,
// and names whose definition has not been seen. Errors end the parse, since
// a caller that meets one parses the file whole to report it as parseFile
// does.
Parser::TopLevelStep Parser::parseTopLevelOperation(Block *body) {
  while (cur_.is(Token::Exclaim)) {
    if (failed(parseTypeAlias())) return TopLevelStep::Failed;
  }
  if (cur_.is(Token::Error)) return TopLevelStep::Failed;
  if (cur_.is(Token::Eof)) {
    return succeeded(finishScope(*topLevelScope_)) ? TopLevelStep::End : TopLevelStep::Failed;
  }
  if (cur_.is(Token::ValueId)) return TopLevelStep::Unsupported;
  if (cur_.is(Token::BareIdentifier)) {
    // A name in the cache (parseOperation) is what the table gives for it.
    const OpNameCacheEntry &cached = opNames_[opNameCacheSlot(cur_.spelling)];
    const OpInfo *info = cached.info && sameSpelling(cached.spelling, cur_.spelling)
                             ? cached.info
                             : lookupOpInfo(cur_.spelling);
    if (!info && cur_.spelling.find('.') == StringRef::npos)
      info = lookupShortOpName(cur_.spelling);
    if (info && info->kind == OpKind::builtin_ModuleOp) return TopLevelStep::Unsupported;
  }
  if (cur_.is(Token::CaretId) || cur_.is(Token::RBrace)) {
    emitExpected("operation name");
    return TopLevelStep::Failed;
  }
  if (failed(parseOperation(body)) || errorReported_) return TopLevelStep::Failed;
  if (!forwardRefs_.empty()) return TopLevelStep::Unsupported;
  return TopLevelStep::Operation;
}

Type Parser::parseStandaloneType() {
  Type t = parseType();
  if (t && !cur_.is(Token::Eof)) {
    emitExpected("end of input after type");
    return Type();
  }
  return t;
}

Attribute Parser::parseStandaloneAttribute() {
  Attribute a = parseAttribute();
  if (a && !cur_.is(Token::Eof)) {
    emitExpected("end of input after attribute");
    return Attribute();
  }
  return a;
}

}  // namespace text

OwningOpRef<ModuleOp> parseSourceString(StringRef text, StringRef filename, Context *ctx,
                                        unsigned firstLine) {
  text::Parser parser(text, filename, ctx, firstLine);
  return parser.parseFile();
}

TopLevelParser::TopLevelParser(StringRef text, StringRef filename, Context *ctx, unsigned firstLine)
    : parser_(std::make_unique<text::Parser>(text, filename, ctx, firstLine)) {
  module_ = parser_->beginTopLevel();
}

TopLevelParser::~TopLevelParser() {
  // The operations go before the parser, whose placeholders they may use.
  module_.reset();
  parser_.reset();
}

TopLevelParser::Step TopLevelParser::parseNext() {
  if (done_) return done_ == 1 ? Step::End : Step::Failed;
  switch (parser_->parseTopLevelOperation(module_->getBody())) {
    case text::Parser::TopLevelStep::Operation: {
      // What others may refer to by position or by control flow, and what
      // no translation of ours writes, stays with the whole-file parse.
      const Operation &op = module_->getBody()->back();
      if (op.getNumOperands() == 0 && op.getNumSuccessors() == 0 && op.isRegistered() &&
          !op.hasTrait(OpTrait::Terminator))
        return Step::Operation;
      done_ = 2;
      return Step::Unsupported;
    }
    case text::Parser::TopLevelStep::End:
      done_ = 1;
      return Step::End;
    case text::Parser::TopLevelStep::Unsupported:
      done_ = 2;
      return Step::Unsupported;
    case text::Parser::TopLevelStep::Failed:
      break;
  }
  done_ = 2;
  return Step::Failed;
}

const char *TopLevelParser::position() const { return parser_->position(); }

Type parseType(StringRef text, Context *ctx) {
  text::Parser parser(text, "<string>", ctx, 1);
  return parser.parseStandaloneType();
}

Attribute parseAttribute(StringRef text, Context *ctx) {
  text::Parser parser(text, "<string>", ctx, 1);
  return parser.parseStandaloneAttribute();
}

}  // namespace vexil
