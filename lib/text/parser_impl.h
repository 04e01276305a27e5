// The parser's state, shared by the files that parse operations, types and
// attributes. Every parse function reports at most one error and returns a
// null result or failure() after it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lexer.h"
#include "orvan/scoped_hash_table.h"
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

class Parser {
 public:
  Parser(StringRef text, StringRef filename, Context *ctx, unsigned firstLine);
  ~Parser();
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;

  OwningOpRef<ModuleOp> parseFile();
  // Parse one type / attribute filling the whole text.
  Type parseStandaloneType();
  Attribute parseStandaloneAttribute();

 private:
  //===--- tokens and diagnostics ----------------------------------------===//
  void consume();
  bool consumeIf(Token::Kind kind);
  // The token after the current one.
  Token peek(unsigned ahead = 1);
  // Consumes a token of `kind` or reports "expected <what>, found <token>".
  LogicalResult expect(Token::Kind kind, StringRef what);
  Location getLoc(const Token &tok) const { return Location(file_, tok.line, tok.column); }
  // An error at tok; every error after the first is dropped.
  InFlightDiagnostic emitError(const Token &tok);
  InFlightDiagnostic emitError(Location loc);
  // "'text'" or "end of file", for "found ..." in messages.
  static std::string describe(const Token &tok);
  InFlightDiagnostic emitExpected(StringRef what);

  // Counts one more level of nesting; false (after an error at tok) beyond
  // kMaxNestingDepth.
  bool enterNesting(const Token &tok);
  void exitNesting() { --depth_; }
  class NestingGuard;

  //===--- operations, blocks, regions (parser.cpp) ----------------------===//
  struct PendingValue;
  struct BlockDef;
  struct RegionScope;

  LogicalResult parseOperation(Block *block);
  LogicalResult parseOperandList(std::vector<Value> &operands);
  LogicalResult parseSuccessors(std::vector<Block *> &successors, std::vector<Value> &operands,
                                std::vector<uint32_t> &segments);
  LogicalResult parseAttributeDict(std::vector<NamedAttribute> &attrs);
  LogicalResult parseRegion(Region &region, bool oneEmptyBlockWhenEmpty);
  LogicalResult parseBlockBody(Block *block);
  LogicalResult parseBlockHeader(RegionScope &scope, Block *&block);
  LogicalResult parseLocation(Location &loc);
  LogicalResult fixupCmpPredicate(std::vector<NamedAttribute> &attrs, const Token &at);

  void pushScope(RegionScope &scope);
  LogicalResult popScope(RegionScope &scope);
  Value resolveValue(const Token &tok);
  LogicalResult defineValue(const Token &tok, Value value);
  Block *resolveBlock(const Token &tok);

  //===--- types (type_parser.cpp) ----------------------------------------===//
  Type parseType();
  LogicalResult parseTypeList(std::vector<Type> &types);
  Type parseTypeKeyword();
  Type parseFunctionType();
  Type parseEmitCType();
  Type parseShapedType(StringRef keyword);
  Type parseElementTypeInAngles();

  //===--- attributes (attribute_parser.cpp) ------------------------------===//
  Attribute parseAttribute();
  Attribute parseNumberAttr();
  Attribute parseArrayAttr();
  Attribute parseSymbolRefAttr();
  Attribute parseDenseAttr();
  Attribute parseOpaqueAttr();
  std::string getSymbolName(const Token &tok);
  // One scalar of a literal: an integer or float token, possibly "-inf" /
  // "nan" / "true" / "false", with its spelling.
  struct Scalar {
    Token tok;
    std::string text;  // the spelling with the sign, e.g. "-inf"
  };
  LogicalResult parseScalar(Scalar &out);
  LogicalResult parseDenseElements(std::vector<Scalar> &out);
  Attribute buildIntegerAttr(const Scalar &s, Type type);
  Attribute buildFloatAttr(const Scalar &s, Type type);
  std::optional<APInt> parseIntegerFor(const Scalar &s, Type type);
  std::optional<APFloat> parseFloatFor(const Scalar &s, FloatType type);

  Context *ctx_;
  const FileInfo *file_;
  Lexer lexer_;
  Token cur_;
  unsigned depth_ = 0;
  bool errorReported_ = false;

  // Names of values visible here, innermost region scope first.
  orvan::ScopedHashTable<StringRef, Value> values_;
  std::vector<RegionScope *> scopes_;
  // Uses of names not yet defined, by name.
  std::unordered_map<StringRef, PendingValue> forwardRefs_;
};

}  // namespace vexil::text
