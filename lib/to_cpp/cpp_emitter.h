// The state of one translation to C/C++ and the functions that the printer
// files share. Private to the emitter library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emit/indented_ostream.h"
#include "emit/names.h"
#include "op_table.h"
#include "orvan/dense_map.h"
#include "orvan/scoped_hash_table.h"
#include "orvan/small_vector.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"
#include "vexil/ir/symbol_table.h"
#include "vexil/to_cpp.h"

namespace vexil::emitc {

// The deepest expression the emitter writes; deeper nesting is reported
// instead of exhausting the machine stack.
constexpr size_t kMaxExpressionDepth = 1000;
// The deepest nesting of operations with regions (functions, loops,
// branches, expressions...) the emitter writes, for the same reason. The
// parser stops at 512 levels; IR built in C++ may go deeper.
constexpr size_t kMaxRegionDepth = 1000;

using emit::EmittedName;
using emit::NameSet;

// Hands everything on to a stream and counts the line ends on the way, so
// that the emitter knows which line a compiler counts at any point of the
// text (line directives). Unbuffered: the count is always current.
class LineCountingStream final : public raw_ostream {
 public:
  explicit LineCountingStream(raw_ostream &target)
      : raw_ostream(/*unbuffered=*/true), target_(target) {}
  uint64_t getNumLineEnds() const { return lineEnds_; }

 private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return target_.tell(); }

  raw_ostream &target_;
  uint64_t lineEnds_ = 0;
};

class CppEmitter {
 public:
  CppEmitter(raw_ostream &os, bool declareVariablesAtTop, StringRef fileId);
  // With options.emitLineDirectives, `lines` is the stream under `os` that
  // counts its line ends (null otherwise).
  CppEmitter(raw_ostream &os, const TranslateToCppOptions &options,
             const LineCountingStream *lines);

  // Prints op with its printer and ends the statement (";\n", "\n" or
  // nothing).
  LogicalResult emitOperation(Operation &op, bool trailingSemicolon);
  // An operation of a module's body, as emitOperation writes it for the
  // module.
  LogicalResult emitModuleBodyOperation(Operation &op) {
    ++regionDepth;
    LogicalResult printed = emitOperation(op, /*trailingSemicolon=*/false);
    --regionDepth;
    return printed;
  }

  // Types. A type is written for nearly every value: the text of a type
  // written before is answered here, inline.
  LogicalResult emitType(Location loc, Type type) {
    if (const TypeSpelling *spelling = findTypeSpelling(type)) {
      out.writeInLine(spelling->text());
      return success();
    }
    return emitNewType(loc, type, /*blank=*/false);
  }
  // The type and the blank before a declared name.
  LogicalResult emitTypeAndBlank(Location loc, Type type) {
    if (const TypeSpelling *spelling = findTypeSpelling(type)) {
      out.writeInLine(spelling->textAndBlank());
      return success();
    }
    return emitNewType(loc, type, /*blank=*/true);
  }
  LogicalResult emitTupleType(Location loc, ArrayRef<Type> types);
  LogicalResult emitTypeList(Location loc, ArrayRef<Type> types);

  // Constants.
  LogicalResult emitAttribute(Location loc, Attribute attr);
  // The same, for an attribute that initialises a value of initialisedType:
  // the elements of a brace list follow that type's signedness.
  LogicalResult emitAttribute(Location loc, Attribute attr, Type initialisedType);

  // Expressions.
  // A result with a name, nearly every operand, is written here, inline:
  // it was declared, so it is not written into its users.
  // So is a parameter or another block argument with a "v" name, unless it
  // belongs to an expression's body, where it stands for the expression's
  // operand.
  LogicalResult emitOperand(Value value, bool alreadyDelimited) {
    if (isa<OpResult>(value) ||
        (isa<BlockArgument>(value) && !isExpressionBodyArgument(cast<BlockArgument>(value))))
      if (uint64_t number = names.findOwnNumber(value)) {
        out.writeNumbered(StringRef("v", 1), number);
        return success();
      }
    return emitOperandInFull(value, alreadyDelimited);
  }
  static bool isExpressionBodyArgument(BlockArgument argument) {
    Region *region = argument.getOwner()->getParent();
    return region && isa_and_nonnull<ExpressionOp>(region->getParentOp());
  }
  LogicalResult emitExpression(Operation *op);
  LogicalResult emitOperands(Operation &op);
  LogicalResult emitOperandsAndAttributes(Operation &op, ArrayRef<StringRef> exclude);

  // Result bindings and declarators.
  // Inside an expression nothing; for one result declared where it is
  // set, its declaration, here, inline.
  [[gnu::always_inline]] LogicalResult emitAssignPrefix(Operation &op) {
    if (isEmittingExpression()) return success();
    if (op.getNumResults() == 1 && !declareVariablesAtTop) {
      if (declareResultQuickly(op.getResult(0), StringRef(" = ", 3))) return success();
      return declareResult(op.getResult(0), " = ");
    }
    return emitAssignPrefixInFull(op);
  }
  LogicalResult emitVariableAssignment(OpResult result);
  LogicalResult emitVariableDeclaration(OpResult result, bool trailingSemicolon);
  LogicalResult emitVariableDeclaration(Location loc, Type type, StringRef name);
  LogicalResult emitVariableDeclaration(Location loc, Type type, const EmittedName &name);

  // Names (emit/names.h).
  EmittedName getOrCreateName(Value value) { return names.getOrCreateName(value); }
  // A fresh name for a value that has none yet; nothing if it has one.
  std::optional<EmittedName> createName(Value value) { return names.createName(value); }
  EmittedName getOrCreateName(Block &block) { return names.getOrCreateName(block); }
  EmittedName getOrCreateInductionVarName(Value value) {
    return names.getOrCreateInductionVarName(value);
  }
  bool hasValueName(Value value) const { return names.hasValueName(value); }
  std::optional<EmittedName> findName(Value value) const { return names.findName(value); }
  bool hasBlockName(Block &block) const { return names.hasBlockName(block); }

  raw_indented_ostream &ostream() { return out; }
  bool shouldDeclareVariablesAtTop() const { return declareVariablesAtTop; }
  StringRef getFileId() const { return fileId; }
  // True while an expression is being written.
  bool isEmittingExpression() const { return !expressionPrecedences.empty(); }

  // Line directives (line_directives.cpp). Called at the start of a line that
  // begins a statement or a declaration of `loc`: writes `#line N "file"`
  // when a compiler would otherwise count another file or line there.
  void emitLineDirective(Location loc);
  bool shouldEmitLineDirectives() const { return lineCounter != nullptr; }
  // Names from the input (source_names.cpp): records every name the C text
  // may refer to besides the emitter's own (symbols, the names inside
  // opaque text and types), which a source name must not hide.
  void collectKnownNames(Operation *root);

  // The name scope of a counting loop's body.
  class LoopScope : public emit::NameTable::LoopScope {
   public:
    explicit LoopScope(CppEmitter &emitter) : emit::NameTable::LoopScope(emitter.names) {}
  };

 private:
  friend class FunctionNameScope;

  // The text of a type (types.cpp), written to `os` in the pieces that
  // emitType writes to the output when the text is not kept.
  LogicalResult spellType(raw_ostream &os, Location loc, Type type);
  LogicalResult spellTupleType(raw_ostream &os, Location loc, ArrayRef<Type> types);

  LogicalResult emitOperandInFull(Value value, bool alreadyDelimited);
  LogicalResult emitAssignPrefixInFull(Operation &op);

  // Declares result, followed by suffix (no line end): " = " before its
  // value, or nothing. An always inlined result declares nothing: only
  // the suffix is written then. Nearly every declaration is a "v" name of
  // a type written before, answered here; the rest, declareResultInFull.
  LogicalResult declareResult(OpResult result, StringRef suffix);
  [[gnu::noinline]] LogicalResult declareResultInFull(OpResult result, StringRef suffix);
  // declareResult's common case where the printers ask for it, inline:
  // true when it wrote the declaration, false (having written nothing and
  // named nothing) for every other case.
  [[gnu::always_inline]] bool declareResultQuickly(OpResult result, StringRef suffix) {
    if (!names.makesOwnNamesOnly() || isAlwaysInlinedOwner(result.getOwner())) return false;
    Type type = result.getType();
    if (isa<ArrayType>(type)) return false;
    const TypeSpelling *spelling = findTypeSpelling(type);
    if (!spelling) return false;
    uint64_t number = names.createOwnName(result);
    if (number == 0) return false;
    out.writePaddedNumberedInLine(spelling->paddedDeclarationPrefix(), kDeclarationPad, number,
                                  suffix);
    return true;
  }
  static bool isAlwaysInlinedOwner(Operation *op) {
    auto expr = dyn_cast<CExpressionInterface>(op);
    return expr && expr.alwaysInline();
  }

  // Enters one level of expression; fails past kMaxExpressionDepth levels.
  LogicalResult pushExpressionPrecedence(Operation &op, Precedence precedence);

  raw_indented_ostream out;
  // Operations with regions being written, innermost last in the call stack.
  size_t regionDepth = 0;
  bool declareVariablesAtTop;
  std::string fileId;
  emit::NameTable names;
  orvan::SmallVector<Precedence, 12> expressionPrecedences;

  // The texts of the types written last, in pairs of slots chosen by the
  // address of the type: two types whose addresses meet in one pair both
  // stay (a function's signed and unsigned integers, written in turn, would
  // otherwise push each other out).
  struct TypeSpelling {
    const void *type = nullptr;
    // The text, a blank and "v": what declares a value of the type with
    // the emitter's own name, its number aside, written in one piece.
    // Behind kDeclarationPad blanks, which give a declaration at the start
    // of a line its indentation in the same piece.
    std::string declaration;
    StringRef paddedDeclarationPrefix() const { return declaration; }
    StringRef textAndBlank() const {
      return StringRef(declaration.data() + kDeclarationPad,
                       declaration.size() - kDeclarationPad - 1);
    }
    StringRef text() const {
      return StringRef(declaration.data() + kDeclarationPad,
                       declaration.size() - kDeclarationPad - 2);
    }
  };
  static constexpr size_t kDeclarationPad = raw_indented_ostream::kPaddedPieceMaxPad;
  static constexpr size_t kTypeSpellingPairs = 32;
  std::array<TypeSpelling, 2 * kTypeSpellingPairs> typeSpellings;
  // The first slot of type's pair.
  size_t typeSpellingPair(Type type) const {
    auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type.getImpl()));
    return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 59) * 2;
  }
  const TypeSpelling *findTypeSpelling(Type type) const {
    if (!type) return nullptr;
    size_t pair = typeSpellingPair(type);
    if (typeSpellings[pair].type == type.getImpl()) return &typeSpellings[pair];
    if (typeSpellings[pair + 1].type == type.getImpl()) return &typeSpellings[pair + 1];
    return nullptr;
  }
  // A type not in its slot: spelled, written and kept there. With `blank`
  // the blank follows.
  LogicalResult emitNewType(Location loc, Type type, bool blank);

  // Line directives: the counter under `out` (null when they are off), and
  // the last directive written.
  const LineCountingStream *lineCounter = nullptr;
  StringRef lastDirectiveFile;
  uint32_t lastDirectiveLine = 0;
  uint64_t lineEndsAtLastDirective = 0;
  bool wroteDirective = false;
};

// The name scope of a function: names restart at v1 and label1.
class FunctionNameScope : public emit::NameTable::FunctionScope {
 public:
  explicit FunctionNameScope(CppEmitter &emitter) : emit::NameTable::FunctionScope(emitter.names) {}
};

// The element type of an array, looking through nested arrays, and the
// extents of every level, outermost first: C writes array<2 x array<3 x T>>
// as T[2][3].
Type getArrayElementType(ArrayType type, std::vector<int64_t> &extents);

// Whether an integer constant written inside an expression needs a cast to
// keep its IR type: a bare C literal is an int, so 64-bit, unsigned 32-bit
// and index constants would otherwise compute in the wrong type (1 << 40 on
// an int is undefined). Narrower types promote to int anyway.
bool needsCastInExpression(Attribute value);

// Whether `name` may stand in the C text as written: a C identifier that is
// no keyword of C or C++, not reserved to the implementation, not a name of
// the C library or of what the emitted text relies on, and not of the form
// the emitter's own names take (v7, i3, label2).
bool isUsableSourceName(StringRef name);

// The first line of a translation with emitHeaderComment, with its line end.
void writeHeaderComment(raw_ostream &os, Operation *op);

// Inlining and precedence. The level of an operation inside an expression
// (op_table.cpp); "unsupported operation" for a class that cannot stand in
// one.
FailureOr<Precedence> getOperatorPrecedence(Operation *op);
// The operation around op, as Operation::getParentOp finds it, here inline:
// it is asked for every operand.
inline Operation *getEnclosingOp(Operation *op) {
  Block *block = op->getBlock();
  if (!block) return nullptr;
  Region *region = block->getParent();
  return region ? region->getParentOp() : nullptr;
}
// Whether an emitc.expression is written where its value is used.
bool shouldInlineExpression(ExpressionOp expression);
// Whether op is written inside its user's text. Asked for every operand: the
// answer for the operations of C expressions is found here, inline.
inline bool shouldBeInlined(Operation *op) {
  if (auto expr = dyn_cast<CExpressionInterface>(op)) {
    if (expr.alwaysInline()) return true;
    return isa_and_nonnull<ExpressionOp>(getEnclosingOp(op));
  }
  auto expression = dyn_cast<ExpressionOp>(op);
  return expression && shouldInlineExpression(expression);
}
// The levels that depend on the operation (expressions.cpp, operators.cpp).
FailureOr<Precedence> getConstantPrecedence(Operation &op);
FailureOr<Precedence> getLiteralPrecedence(Operation &op);
FailureOr<Precedence> getCmpPrecedence(Operation &op);

// The printer of a kind, or null for kinds without one.
Printer getPrinter(OpKind kind);

// emitter.cpp
LogicalResult printModuleOp(CppEmitter &emitter, Operation &op);
// expressions.cpp
LogicalResult printExpressionOp(CppEmitter &emitter, Operation &op);
// operators.cpp
// operatorText holds the blanks around the operator (" + ").
LogicalResult printBinaryOperation(CppEmitter &emitter, Operation *op, StringRef operatorText);
LogicalResult printBinaryOp(CppEmitter &emitter, Operation &op);  // incl. emitc.cmp
LogicalResult printUnaryOp(CppEmitter &emitter, Operation &op);
LogicalResult printConditionalOp(CppEmitter &emitter, Operation &op);
LogicalResult printCastOp(CppEmitter &emitter, Operation &op);
// calls.cpp
LogicalResult printCallOperation(CppEmitter &emitter, Operation *op, StringRef callee);
LogicalResult printCallOp(CppEmitter &emitter, Operation &op);  // emitc.call and func.call
LogicalResult printCallOpaqueOp(CppEmitter &emitter, Operation &op);
LogicalResult printMemberCallOpaqueOp(CppEmitter &emitter, Operation &op);
// values.cpp
LogicalResult printConstantOp(CppEmitter &emitter, Operation *op, Attribute value);
LogicalResult printEmitCConstantOp(CppEmitter &emitter, Operation &op);
LogicalResult printVariableOp(CppEmitter &emitter, Operation &op);
LogicalResult printLiteralOp(CppEmitter &emitter, Operation &op);
LogicalResult printLoadOp(CppEmitter &emitter, Operation &op);
LogicalResult printAssignOp(CppEmitter &emitter, Operation &op);
// access.cpp
LogicalResult printAddressOfOp(CppEmitter &emitter, Operation &op);
LogicalResult printDereferenceOp(CppEmitter &emitter, Operation &op);
LogicalResult printSubscriptOp(CppEmitter &emitter, Operation &op);
LogicalResult printMemberOp(CppEmitter &emitter, Operation &op);
LogicalResult printMemberOfPtrOp(CppEmitter &emitter, Operation &op);
LogicalResult printGetGlobalOp(CppEmitter &emitter, Operation &op);
LogicalResult printGetFieldOp(CppEmitter &emitter, Operation &op);
// control_flow.cpp
LogicalResult printIfOp(CppEmitter &emitter, Operation &op);
LogicalResult printForOp(CppEmitter &emitter, Operation &op);
LogicalResult printDoOp(CppEmitter &emitter, Operation &op);
LogicalResult printSwitchOp(CppEmitter &emitter, Operation &op);
LogicalResult emitSwitchCase(CppEmitter &emitter, raw_indented_ostream &os, Region &region);
// functions.cpp
LogicalResult printFunctionArgs(CppEmitter &emitter, Operation *functionOp, const Block &entry);
LogicalResult printFunctionBody(CppEmitter &emitter, Operation *functionOp, BlockList &blocks);
LogicalResult printEmitCFuncOp(CppEmitter &emitter, Operation &op);
LogicalResult printFuncFuncOp(CppEmitter &emitter, Operation &op);
LogicalResult printDeclareFuncOp(CppEmitter &emitter, Operation &op);
// branches.cpp
LogicalResult printBranchOp(CppEmitter &emitter, Operation &op);
LogicalResult printCondBranchOp(CppEmitter &emitter, Operation &op);
// returns.cpp
LogicalResult printEmitCReturnOp(CppEmitter &emitter, Operation &op);
LogicalResult printFuncReturnOp(CppEmitter &emitter, Operation &op);
// module_level.cpp
LogicalResult printFileOp(CppEmitter &emitter, Operation &op);
LogicalResult printIncludeOp(CppEmitter &emitter, Operation &op);
LogicalResult printVerbatimOp(CppEmitter &emitter, Operation &op);
LogicalResult printGlobalOp(CppEmitter &emitter, Operation &op);
LogicalResult printClassOp(CppEmitter &emitter, Operation &op);
LogicalResult printFieldOp(CppEmitter &emitter, Operation &op);

}  // namespace vexil::emitc
