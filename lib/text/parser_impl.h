// The parser's state, shared by the files that parse operations, types and
// attributes. Every parse function reports at most one error and returns a
// null result or failure() after it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lexer.h"
#include "orvan/small_vector.h"
#include "printing.h"
#include "value_table.h"
#include "vexil/ir/ir.h"
#include "vexil/text/parser.h"

namespace vexil::text {

// Owns a region that is not yet attached to an operation. Operands are
// dropped first so the blocks can be freed in any order.
struct RegionDeleter {
  void operator()(Region *r) const {
    r->dropAllReferences();
    delete r;
  }
};
using RegionPtr = std::unique_ptr<Region, RegionDeleter>;

// The lists of one operation: inline up to the sizes nearly every
// operation stays within, so that parsing one allocates nothing for them.
using ValueList = orvan::SmallVector<Value, 8>;
using TypeList = orvan::SmallVector<Type, 4>;
using AttrList = orvan::SmallVector<NamedAttribute, 4>;

class Parser {
 public:
  Parser(StringRef text, StringRef filename, Context *ctx, unsigned firstLine);
  ~Parser();
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;

  OwningOpRef<ModuleOp> parseFile();

  // One top-level operation at a time, into the module that parseFile makes
  // of a file whose operations stand at its top level (see TopLevelParser).
  enum class TopLevelStep { Operation, End, Unsupported, Failed };
  ModuleOp beginTopLevel();
  TopLevelStep parseTopLevelOperation(Block *body);
  // Goes on lexing at p, which reading straight from the bytes reached on
  // the line that state (the lexer's state before) stands on: the token
  // at p becomes the current one.
  void resumeLexingAt(Lexer::State state, const char *p);
  // The start of the current token: everything before it is read.
  const char *position() const { return cur_.spelling.data(); }
  // Parse one type / attribute filling the whole text.
  Type parseStandaloneType();
  Attribute parseStandaloneAttribute();

 private:
  //===--- tokens and diagnostics ----------------------------------------===//
  // Moves to the next token; inline, as every token passes here once.
  void consume() {
    Token::Kind kind = cur_.kind;
    if (kind == Token::Eof || kind == Token::Error) return;
    if (kind == Token::LBrace) ++braceDepth_;
    if (kind == Token::RBrace && braceDepth_ > 0) --braceDepth_;
    lexer_.lexInto(cur_);
    if (cur_.kind == Token::Error) [[unlikely]]
      checkLexError();
  }
  // Reports the lexer's message when the current token is an error.
  void checkLexError();
  bool consumeIf(Token::Kind kind) {
    if (cur_.kind != kind) return false;
    consume();
    return true;
  }
  // The token after the current one.
  Token peek(unsigned ahead = 1);
  // Consumes a token of `kind` or reports "expected <what>, found <token>".
  LogicalResult expect(Token::Kind kind, StringRef what) {
    if (consumeIf(kind)) return success();
    return expectFailed(what);
  }
  [[gnu::noinline]] LogicalResult expectFailed(StringRef what);
  Location getLoc(const Token &tok) const { return Location(file_, tok.line, tok.column); }
  // An error at tok; every error after the first is dropped.
  InFlightDiagnostic emitError(const Token &tok);
  InFlightDiagnostic emitError(Location loc);
  // "'text'" or "end of file", for "found ..." in messages.
  static std::string describe(const Token &tok);
  InFlightDiagnostic emitExpected(StringRef what);

  // Counts one more level of nesting; false (after an error at tok) beyond
  // kMaxNestingDepth.
  bool enterNesting(const Token &tok) {
    if (depth_ >= kMaxNestingDepth) [[unlikely]]
      return reportNestingTooDeep(tok);
    ++depth_;
    return true;
  }
  [[gnu::noinline]] bool reportNestingTooDeep(const Token &tok);
  void exitNesting() { --depth_; }
  class NestingGuard {
   public:
    NestingGuard(Parser &p, const Token &tok) : p_(p), ok_(p.enterNesting(tok)) {}
    ~NestingGuard() {
      if (ok_) p_.exitNesting();
    }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool failed() const { return !ok_; }

   private:
    Parser &p_;
    bool ok_;
  };

  //===--- operations, blocks, regions (parser.cpp) ----------------------===//
  // A name used before its definition: uses point at the placeholder's
  // result until the definition replaces it.
  struct PendingValue {
    Operation *placeholder;
    unsigned depth;  // the region scope that may still define it
    Token firstUse;
  };
  struct BlockDef {
    Block *block = nullptr;
    bool defined = false;
    Token firstUse;
  };
  // The names of one region being parsed; lives on the stack of parseRegion.
  struct RegionScope {
    RegionScope(Parser &p, Region *r) : parser(p), region(r), valuesMark(p.values_.mark()) {
      p.scopes_.push_back(this);
      p.values_.setText(p.lexer_.getBufferStart(), p.lexer_.getBufferEnd());
    }
    ~RegionScope() {
      parser.scopes_.pop_back();
      // The names defined in this region go.
      parser.values_.popTo(valuesMark);
    }
    Parser &parser;
    Region *region;
    size_t valuesMark;  // the names of values_ defined before the region
    LabelTable<BlockDef> blocks;
    // Names whose forward references were recorded at this depth.
    std::vector<StringRef> pendingNames;
  };

  // The pieces of one operation, generic or short, before it is made.
  struct OpParts {
    ValueList operands;
    orvan::SmallVector<Block *, 2> successors;
    std::vector<uint32_t> segments;
    AttrList attrs;
    std::vector<RegionPtr> regions;
    TypeList types;
    Token typesTok;
  };
  // An argument of a region's entry block that the short form names in the
  // operation's head (function parameters, induction variables, the
  // bindings of an expression).
  struct EntryArg {
    Token name;
    Type type;
  };

  [[gnu::always_inline]] inline LogicalResult parseOperation(Block *block);
  [[gnu::noinline]] LogicalResult parseOperationFast(Block *block, const OpInfo &info,
                                                     const char *nameEnd);
  [[gnu::noinline]] LogicalResult parseOperationGeneral(Block *block);
  [[gnu::noinline]] LogicalResult reportExpected(StringRef what);
  [[gnu::noinline]] LogicalResult reportUnknownOperation(const Token &nameTok, StringRef name);
  [[gnu::noinline]] LogicalResult reportMissingOperandParentheses(StringRef name);
  [[gnu::noinline]] LogicalResult parseShortRegionWithoutArgs(OpParts &parts);
  [[gnu::noinline]] LogicalResult parseConstantShortForm(Block *block, Location loc,
                                                         ArrayRef<Token> resultNames);
  LogicalResult finishOperation(Block *block, Location loc, const OpInfo &info, StringRef name,
                                ArrayRef<Token> resultNames, OpParts &parts);
  // type-alias ::= '!' name '=' type, at the top of a file.
  LogicalResult parseTypeAlias();
  // Skips to the start of the next top-level operation after an error.
  void skipToNextTopLevelOperation(unsigned braceDepth, const Token &start);
  // A note after the last error; dropped with that error.
  InFlightDiagnostic emitNote(Location loc);
  // "did you mean '<prefix><candidate>'?" after an error about word.
  void noteClosest(const Token &tok, StringRef word, const std::vector<StringRef> &candidates,
                   StringRef prefix);
  // "did you mean" and option hints after "unknown operation".
  void noteUnknownOperation(const Token &nameTok);
  LogicalResult parseOperandList(ValueList &operands);
  LogicalResult parseOperandListTokens(ValueList &operands);
  // The operand list `(%a, %b)` that cur_ opens, read from its bytes when
  // it is written plainly on one line (names and commas, a space after a
  // comma at most); false, and nothing read, for any other.
  bool scanOperandList(ValueList &operands);
  static constexpr unsigned kMaxScannedOperands = 8;
  const char *scanOperands(Lexer::State state, const char *p, Value *operands, unsigned &count);
  [[gnu::noinline]] void resolveScannedUndefined(Lexer::State state, const char *p, unsigned count,
                                                 Value *operands, unsigned undefined);
  // An operation's head read from its bytes (parseOperation): the name of
  // an operation met before, and `(%a, %b) {dict} : type` after it.
  const char *scanCachedOpName(const char *p, const OpInfo *&info);
  enum class HeadStage { Name, Operands, Attributes, Types };
  // What scanHead read: the operands, the attributes of a cached
  // dictionary (in attrDicts_, valid until the next dictionary is read)
  // and the result type with its ':'.
  // One for the parser (head_), not one in the frame of each operation
  // parsed: regions nest operations as deep as the input says, and nothing
  // parses between scanHead and where the head is made or copied into
  // OpParts (continueOperation, before it reads on).
  struct HeadScan {
    // The operands, the type and its ':' stay unset until scanHead reads
    // them: only those the stage it reached covers are read after it.
    HeadScan() {}
    union {
      Value operands[kMaxScannedOperands];
    };
    unsigned numOperands = 0;
    unsigned numAttrs = 0;
    const NamedAttribute *attrs = nullptr;
    union {
      Type type;
    };
    union {
      Token typesTok;
    };
  };
  HeadScan head_;
  HeadScan &startHead() {
    head_.numOperands = 0;
    head_.numAttrs = 0;
    head_.attrs = nullptr;
    return head_;
  }
  HeadStage scanHead(Lexer::State state, const char *p, const OpInfo &info, HeadScan &head);
  [[gnu::noinline]] LogicalResult continueOperation(Block *block, Location loc, const OpInfo &info,
                                                    StringRef name, ArrayRef<Token> resultNames,
                                                    const HeadScan &head, HeadStage stage);
  [[gnu::always_inline]] inline LogicalResult continueOperationInline(
      Block *block, Location loc, const OpInfo &info, StringRef name, ArrayRef<Token> resultNames,
      const HeadScan &head, HeadStage stage);
  // The result type after the ':' that cur_ is, read from its bytes when it
  // is a scalar type met before, written after at most one space; false,
  // and nothing read, otherwise. A ',' after it goes on to parseTypeList.
  bool scanResultType(TypeList &types, LogicalResult &result);
  LogicalResult parseSuccessors(orvan::SmallVector<Block *, 2> &successors, ValueList &operands,
                                std::vector<uint32_t> &segments);
  LogicalResult parseAttributeDict(AttrList &attrs, const OpInfo *info);
  LogicalResult parseAttributeDictTokens(AttrList &attrs, const OpInfo *info);
  bool readIntegerDict(StringRef bytes, const OpInfo &info, NamedAttribute &attr);
  // The '}' of the dictionary that scanHead found readIntegerDict does
  // not read.
  const char *noIntegerDict_ = nullptr;
  LogicalResult parseRegion(Region &region, bool oneEmptyBlockWhenEmpty,
                            const std::vector<EntryArg> *entryArgs = nullptr);
  LogicalResult parseBlockBody(Block *block);
  LogicalResult parseBlockHeader(RegionScope &scope, Block *&block);
  LogicalResult parseLocation(Location &loc);
  Attribute readAttributeSpelling(const OpInfo &info, StringRef name, Attribute value,
                                  const Token &at);
  bool looksLikeAttributeDict();
  // Whether the op's dialect is loaded; asked once per kind and parse.
  bool isDialectLoaded(const OpInfo &info) {
    size_t kind = static_cast<size_t>(info.kind);
    if (kind < dialectLoaded_.size() && dialectLoaded_[kind] >= 0) return dialectLoaded_[kind] == 1;
    return askDialectLoaded(info);
  }
  bool askDialectLoaded(const OpInfo &info);

  LogicalResult finishScope(RegionScope &scope);
  // A use of %name: the visible definition, or a placeholder until the
  // name is defined later in this region or an enclosing one. Inline, as
  // nearly every operand is a name defined before.
  Value resolveValue(const Token &tok) {
    if (const Value *v = values_.lookup(tok.spelling.substr(1))) return *v;
    return resolveUndefinedValue(tok);
  }
  [[gnu::noinline]] Value resolveUndefinedValue(const Token &tok);
  // Whether v stands for a name not defined yet (its type is not known).
 public:
  static bool isForwardReference(Value v);
  // Whether tok starts a number (or true, false, nan, inf): a constant
  // written as its value, or the value of what a short form initialises.
  static bool startsScalarValue(const Token &tok);

 private:
  [[gnu::always_inline]] LogicalResult defineValue(const Token &tok, Value value) {
    StringRef name = tok.spelling.substr(1);
    if (!values_.insertNew(name, value)) [[unlikely]]
      return reportRedefinition(tok);
    value.setName(name);
    if (!forwardRefs_.empty()) [[unlikely]]
      resolveForwardReference(name, value);
    return success();
  }
  [[gnu::noinline]] LogicalResult reportRedefinition(const Token &tok);
  // Replaces the uses of name before its definition as value.
  [[gnu::noinline]] void resolveForwardReference(StringRef name, Value value);
  Block *resolveBlock(const Token &tok);

  //===--- the short form (short_form_parser.cpp) --------------------------===//
  // Whether the tokens after an operation's name start its short form: a
  // token that the generic form cannot have there.
  bool startsShortForm(const OpInfo &info);
  LogicalResult parseShortForm(const OpInfo &info, OpParts &parts, size_t numResults);
  [[gnu::noinline]] LogicalResult parseShortFormBody(const OpInfo &info, OpParts &parts);
  [[gnu::noinline]] LogicalResult parseShortRegionOp(const OpInfo &info, OpParts &parts);
  LogicalResult parseShortValue(Value &v, StringRef what);
  LogicalResult parseShortValues(OpParts &parts, unsigned count, StringRef what);
  LogicalResult parseShortTrailer(const OpInfo &info, OpParts &parts);
  LogicalResult parseShortRegion(OpParts &parts, bool oneEmptyBlockWhenEmpty,
                                 const std::vector<EntryArg> *entryArgs = nullptr);
  LogicalResult parseShortFunction(const OpInfo &info, OpParts &parts);
  void addImpliedYields(OpParts &parts, Location loc, size_t firstRegion);
  LogicalResult parseShortSymbolWithType(OpParts &parts, StringRef valueName);
  Attribute parseValueWithTypeHint(std::optional<Type> &hintFromResult);
  Attribute parseTypedScalarValue(Type hint);
  LogicalResult parseEntryBinding(std::vector<EntryArg> &args, Value operand, const Token &name);
  void addAttr(OpParts &parts, StringRef name, Attribute value);

  //===--- types (type_parser.cpp) ----------------------------------------===//
  Type parseType();
  LogicalResult parseTypeList(TypeList &types);
  Type parseTypeKeyword();
  Type parseKeywordTypeUncached();
  // A function type or a '!' type, by its bytes when read before.
  Type parseCompositeType();
  // The type spelled by bytes at start (cur_'s '(' or '!') read before,
  // the lexer moved on after them; null, and nothing read, when there is
  // none.
  Type lookupTypeBytes(const char *start);
  // Keeps the bytes of the type just read from start (on line), when they
  // fix what it is.
  void rememberTypeBytes(const char *start, uint32_t line, Type type);
  Type parseFunctionType();
  Type parseEmitCType();
  Type parseShapedType(StringRef keyword);
  Type parseElementTypeInAngles(StringRef keyword);

  //===--- attributes (attribute_parser.cpp) ------------------------------===//
  Attribute parseAttribute();
  Attribute parseNumberAttr();
  Attribute parseArrayAttr();
  Attribute parseSymbolRefAttr();
  Attribute parseDenseAttr(Type implied = Type());
  Attribute parseOpaqueAttr();
  std::string getSymbolName(const Token &tok);
  // One scalar of a literal: an integer or float token, possibly "-inf" /
  // "nan" / "true" / "false", with its spelling.
  struct Scalar {
    Token tok;
    std::string text;  // the spelling with the sign, e.g. "-inf"
  };
  LogicalResult parseScalar(Scalar &out, StringRef what);
  LogicalResult parseDenseElements(std::vector<Scalar> &out);
  // The elements of a dense list read straight into packed storage; the
  // list's '[' ended where the lexer stood at `start`.
  Attribute buildPackedDense(Lexer::State start, Type type, Type elementType, uint64_t count);
  // The type after the dense list that starts after `listOpen`, read ahead
  // without reporting anything; null when it does not read as one. The
  // parser's state is as before afterwards.
  Type peekDenseType(Token listOpen, Lexer::State listStart);
  Attribute buildIntegerAttr(const Scalar &s, Type type);
  // The attribute of a decimal integer token's spelling of at most 18
  // digits in an integer or index type of at most 64 bits, as
  // buildIntegerAttr makes it; null, and nothing reported, for any other
  // literal or when it does not fit.
  Attribute readPlainIntegerAttr(StringRef spelling, Type type);
  Attribute buildFloatAttr(const Scalar &s, Type type);
  std::optional<APInt> parseIntegerFor(const Scalar &s, Type type);
  std::optional<APFloat> parseFloatFor(const Scalar &s, FloatType type);

  Context *ctx_;
  const FileInfo *file_;
  Lexer lexer_;
  unsigned firstLine_;
  Token cur_;
  unsigned depth_ = 0;
  bool errorReported_ = false;
  // Whether an error was reported in the current top-level operation; the
  // parser then skips to the next one.
  bool failedTopLevel_ = false;
  unsigned numTopLevelErrors_ = 0;
  static constexpr unsigned kMaxParseErrors = 20;
  uint32_t errorLine_ = 0;
  bool lastErrorDropped_ = false;
  unsigned braceDepth_ = 0;
  Region *topModuleRegion_ = nullptr;

  // Names of values visible here, those of the innermost region last.
  ValueNameTable<Value> values_;
  std::vector<RegionScope *> scopes_;
  std::vector<int8_t> dialectLoaded_;  // per OpKind: -1 not yet asked
  // Uses of names not yet defined, by name.
  std::unordered_map<StringRef, PendingValue, orvan::DenseHash<StringRef>> forwardRefs_;
  // Interned attribute names by their spelling (parseAttributeDict).
  struct AttrNameCacheEntry {
    StringRef spelling;
    StringRef interned;
  };
  static constexpr size_t kAttrNameCacheSize = 16;
  AttrNameCacheEntry attrNames_[kAttrNameCacheSize] = {};
  StringRef internAttributeName(StringRef spelling);
  // Attribute dictionaries read before, by their bytes and operation kind
  // (parseAttributeDict). A program writes the same few dictionaries over
  // and over (`{value = 31 : ui32}`, `{callee = "f"}`): the same bytes read
  // for the same operation give the same attributes, so a dictionary met
  // before costs a compare of its bytes instead of its tokens, literals and
  // uniquing. Only dictionaries on one line that hold one '}', their last
  // byte, go in: their bytes alone fix where they end and what they mean.
  static constexpr size_t kAttrDictCacheSize = 64;
  static constexpr size_t kMaxCachedDictBytes = 64;
  struct AttrDictCacheEntry {
    const OpInfo *info = nullptr;
    // A copy of the bytes from '{' to '}': the text they were read from
    // may be given back to the system as the parse passes it.
    char bytes[kMaxCachedDictBytes];
    uint32_t numBytes = 0;
    uint32_t size = 0;
    NamedAttribute attrs[4];
  };
  std::unique_ptr<AttrDictCacheEntry[]> attrDicts_;
  // A miss of the cache: after a run of them it stands aside a while.
  void noteDictMiss();
  // Keeps count attributes read from bytes in the slot.
  AttrDictCacheEntry &storeDict(size_t slot, StringRef bytes, const OpInfo *info,
                                const NamedAttribute *attrs, size_t count);
  // The '}' that closed the dictionary parseAttributeDictTokens read last.
  const char *lastDictClose_ = nullptr;
  // A file whose dictionaries do not repeat (every one names its own
  // symbol) gains nothing from the cache: after a run of misses the cache
  // is left alone for a while, longer each time it misses again.
  static constexpr uint32_t kDictMissesToPause = 32;
  static constexpr uint32_t kFirstDictPause = 64;
  static constexpr uint32_t kLongestDictPause = 4096;
  uint32_t dictMisses_ = 0;  // since the last hit or pause
  uint32_t dictPauseLeft_ = 0;
  uint32_t dictPause_ = kFirstDictPause;
  // The first '}' within kMaxCachedDictBytes of the '{' at open, on its
  // line, or null.
  const char *findCachedDictEnd(const char *open) const;
  size_t attrDictCacheSlot(StringRef bytes, const OpInfo *info) const {
    return (orvan::UnkeyedStringHash()(bytes) ^ static_cast<size_t>(info->kind) * 0x9E37u) %
           kAttrDictCacheSize;
  }
  // Registered operations by the name that spelled them (parseOperation).
  struct OpNameCacheEntry {
    StringRef spelling;
    const OpInfo *info;
  };
  // 64 entries, by length, last and middle byte: a program's two dozen
  // common names (emitc's arithmetic, casts, calls, control flow) fall in
  // distinct slots, where 16 left four in ten lookups missing.
  static constexpr size_t kOpNameCacheSize = 64;
  OpNameCacheEntry opNames_[kOpNameCacheSize] = {};
  static size_t opNameCacheSlot(StringRef name) {
    return (name.size() * 11 + static_cast<unsigned char>(name.back()) * 6 +
            static_cast<unsigned char>(name[name.size() / 2]) * 9) %
           kOpNameCacheSize;
  }
  // Scalar types by the keyword that spelled them (parseTypeKeyword).
  struct KeywordTypeCacheEntry {
    StringRef spelling;
    Type type;
  };
  static constexpr size_t kKeywordTypeCacheSize = 8;
  KeywordTypeCacheEntry keywordTypes_[kKeywordTypeCacheSize] = {};
  KeywordTypeCacheEntry &keywordTypeSlot(StringRef spelling) {
    return keywordTypes_[(spelling.size() * 7 + static_cast<unsigned char>(spelling.back())) %
                         kKeywordTypeCacheSize];
  }
  // The type a keyword spelled when met before, or null.
  Type lookupKeywordType(StringRef spelling) {
    const KeywordTypeCacheEntry &cached = keywordTypeSlot(spelling);
    return cached.type && sameSpelling(cached.spelling, spelling) ? cached.type : Type();
  }
  // Function and '!' types read before, by their bytes
  // (parseCompositeType); a copy of the bytes, as the text may be given
  // back as the parse passes it.
  static constexpr size_t kTypeBytesCacheSize = 4;
  static constexpr size_t kMaxCachedTypeBytes = 48;
  struct TypeBytesCacheEntry {
    char bytes[kMaxCachedTypeBytes];
    uint32_t numBytes = 0;
    Type type;
  };
  TypeBytesCacheEntry typeBytes_[kTypeBytesCacheSize];
  unsigned nextTypeBytes_ = 0;
  // The type aliases the file declares (`!name = type`), by name.
  std::unordered_map<StringRef, Type, orvan::DenseHash<StringRef>> typeAliases_;
  // Placeholders of names dropped after an error, freed with the parser.
  std::vector<Operation *> droppedPlaceholders_;
  // The names of the top level while it is parsed one operation at a time;
  // closed before the tables above go.
  std::unique_ptr<RegionScope> topLevelScope_;
};

}  // namespace vexil::text
