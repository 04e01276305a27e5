// The verifier's state and the checks it runs, one source file per kind of
// check; private to the verifier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvan/dense_map.h"
#include "orvan/scoped_hash_table.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"
#include "vexil/ir/ir.h"

namespace vexil::verification {

// "1 operand", "2 operands", "0 operands".
std::string countOf(uint64_t n, StringRef noun);
// "a 'func.func'" or "an 'emitc.func'".
std::string quotedWithArticle(StringRef opName);

// Module, file and class bodies hold declarations; every other registered
// operation with regions holds statements of a function body.
inline bool isDeclarationLevel(OpKind kind) {
  return kind == OpKind::builtin_ModuleOp || kind == OpKind::emitc_FileOp ||
         kind == OpKind::emitc_ClassOp;
}

// Operations that are statements whatever they hold: an assignment and the
// structured statements. (A call is a declaration's initialiser when it has
// one result; the emitter reports the other calls it cannot write there.)
inline bool isStatementOnly(OpKind kind) {
  switch (kind) {
    case OpKind::emitc_AssignOp:
    case OpKind::emitc_IfOp:
    case OpKind::emitc_ForOp:
    case OpKind::emitc_DoOp:
    case OpKind::emitc_SwitchOp:
      return true;
    default:
      return false;
  }
}

// The checks of its own that visit runs for an operation of a kind, besides
// those that every operation, or every operation with regions, gets.
enum class KindCheck : uint8_t {
  None,
  Return,       // verifyReturn
  Yield,        // verifyYield
  ControlFlow,  // verifyControlFlow
  Expression,   // verifyExpression
  DoCondition,  // verifyDoCondition
  Rules,        // verifyOperationRules
};

// What visit reads of each kind: the dialect table's facts in the form its
// tests take, which of the checks above apply, and the kind's attribute rows.
// Made once, indexed by kind.
struct alignas(64) KindPlan {
  // The table's bounds, a maximum of ~0u standing for no limit, and the
  // width of each range, so that a count is in bounds when count - min,
  // wrapping below min, is at most the width: one test per bound pair.
  uint32_t minOperands, maxOperands, minResults, maxResults;
  uint32_t operandSpan, resultSpan;
  ArrayRef<OpAttribute> rows;  // getOpAttributes
  uint32_t firstRow;           // where the kind's rows start among all kinds' rows
  KindCheck check;
  bool symbolUse;   // verifySymbolUses applies
  bool terminator;  // the Terminator trait
  // Registered and not isDeclarationLevel: what it holds are statements of
  // a function body.
  bool holdsStatements;
  // visitQuickly may answer for the kind: it is registered, the table gives
  // it no successors, its rows are few enough, and it has no regions or is
  // a function, whose body may be empty (a declaration).
  bool quick;
  // Neither rows nor checks of its own nor a symbol use: in a function body
  // what visitQuickly tests of every operation is all it needs.
  bool plain;
  // A function (FunctionLike): visitQuickly answers for one whose regions
  // are all empty, with its function type in row functionTypeRow.
  bool function;
  uint8_t functionTypeRow;
  static constexpr size_t kMaxQuickRows = 6;
};
const KindPlan *getKindPlans();
// The rows of all kinds together, for one array of their interned names.
uint32_t getTotalAttributeRows();

// What a region of a registered operation must look like.
enum class BlockEnd : uint8_t {
  NoTerminator,  // the block holds no terminator
  FuncReturn,    // func.return or a branch
  EmitCReturn,   // emitc.return or a branch
  Yield,         // emitc.yield
};

struct RegionShape {
  // "body", "then", "default", ...; "case #" for the case regions, whose
  // number, caseNumber, follows in messages.
  const char *name;
  unsigned minBlocks;
  unsigned maxBlocks;  // kAnyBlocks: no limit
  BlockEnd end;
  bool takesArguments;  // else its blocks must have none; arguments that
                        // are allowed are checked by the operation's rules
  static constexpr unsigned kAnyBlocks = ~0u;
  static constexpr unsigned kNoCase = ~0u;
  unsigned caseNumber = kNoCase;
  // The region's name as messages give it.
  std::string getName() const {
    return caseNumber == kNoCase ? std::string(name) : name + std::to_string(caseNumber);
  }
};

// The shape of region `index` of a registered operation.
RegionShape getRegionShape(const Operation *op, unsigned index);

class Verifier {
 public:
  explicit Verifier(Operation *root);
  ~Verifier();
  Verifier(const Verifier &) = delete;
  Verifier &operator=(const Verifier &) = delete;

  LogicalResult run();
  // The root is a module with an empty body, whose operations are then
  // verified one at a time as they are appended (TopLevelVerifier).
  void beginTopLevel();
  LogicalResult verifyTopLevel(Operation *op);
  LogicalResult finishTopLevel();

 private:
  // The walk (verifier.cpp). It keeps, for every region between the root and
  // the operation being verified, the operation of that region on the path,
  // which is what dominance and symbol lookups need.
  struct RegionState;
  struct Frame {
    Operation *op;
    // What op holds are statements of a function body (holdsStatements).
    bool holdsStatements = false;
    unsigned nextRegion = 0;
    Region *region = nullptr;  // the region being walked, if any
    RegionState *regionState = nullptr;
    Block *block = nullptr;
    Operation *nextOp = nullptr;
  };
  // parent: the operation holding op, which the walk knows. visit tries
  // visitQuickly and, where that cannot answer, runs visitInFull.
  // Inline in the walks of verifier.cpp, the only callers.
  [[gnu::always_inline]] inline LogicalResult visit(Operation *op, Operation *parent);
  // visit for an operation of a block that the walk of visitNested is in,
  // inside the root.
  [[gnu::always_inline]] inline LogicalResult visitInBody(Operation *op, const Frame &frame);
  LogicalResult visitInFull(Operation *op, Operation *parent, const KindPlan &plan);
  // What visitQuickly found: that every check of visitInFull passes, that
  // one of them failed (and was reported as visitInFull reports it), or
  // neither, which leaves the operation to visitInFull.
  enum class Quick : uint8_t { Passed, Failed, Unsure };
  // op is not the root and lies in block; inBody: parent holds statements
  // of a function body.
  [[gnu::always_inline]] inline Quick visitQuickly(Operation *op, Block *block, Operation *parent,
                                                   bool inBody, const KindPlan &plan);
  // Its part for the operations with attributes or checks of their own
  // (ops.cpp).
  [[gnu::noinline]] Quick visitOwnChecksQuickly(Operation *op, Operation *parent, bool inBody,
                                                const KindPlan &plan);
  Frame makeFrame(Operation *op) const {
    Frame frame{op};
    frame.holdsStatements = kindPlans_[static_cast<size_t>(op->getKind())].holdsStatements;
    return frame;
  }
  // Whether some region of op holds a block: the walk enters only those.
  static bool holdsBlocks(Operation *op) {
    for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i)
      if (!op->getRegion(i).empty()) return true;
    return false;
  }
  // The next operation of the frame, in its block or after it.
  Operation *advance(Frame &frame) {
    if (Operation *op = frame.nextOp) {
      frame.nextOp = op->getNextNode();
      frame.regionState->onPath = op;
      return op;
    }
    return advanceToNextBlock(frame);
  }
  Operation *advanceToNextBlock(Frame &frame);
  // Visits what op, which passed, holds, stopping at the first failure.
  LogicalResult visitNested(Operation *op);
  void enterOp(Operation *op);
  void leaveOp(Operation *op);
  void enterRootAncestors();

  // Structure (structure.cpp).
  // verifyValues and verifyCounts test inline what holds for nearly every
  // operation and leave the rest, and the messages, to the full checks.
  LogicalResult verifyValues(Operation *op) {
    for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i) {
      Value value = op->getOperand(i);
      if (!value || !value.getType()) return verifyValuesInFull(op);
    }
    for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
      if (!op->getResult(i).getType()) return verifyValuesInFull(op);
    if (op->getNumSuccessors() != 0 || op->getNumRegions() != 0) return verifyValuesInFull(op);
    return success();
  }
  LogicalResult verifyValuesInFull(Operation *op);
  LogicalResult verifyCounts(Operation *op) {
    const OpInfo &info = op->getInfo();
    if (op->getNumSuccessors() == 0 && info.numSuccessors == 0 && info.isRegistered() &&
        inBounds(op->getNumOperands(), info.minOperands, info.maxOperands) &&
        inBounds(op->getNumResults(), info.minResults, info.maxResults) &&
        inBounds(op->getNumRegions(), info.minRegions, info.maxRegions))
      return success();
    return verifyCountsInFull(op);
  }
  static bool inBounds(uint64_t found, int min, int max) {
    return found >= static_cast<uint64_t>(min) && (max < 0 || found <= static_cast<uint64_t>(max));
  }
  LogicalResult verifyCountsInFull(Operation *op);
  LogicalResult verifySuccessors(Operation *op);
  // Only a terminator or an operation with successors must end its block.
  LogicalResult verifyPlacement(Operation *op) {
    if (op->getNumSuccessors() == 0 && !op->getInfo().hasTrait(OpTrait::Terminator))
      return success();
    return verifyPlacementInFull(op);
  }
  LogicalResult verifyPlacementInFull(Operation *op);
  LogicalResult verifyRegions(Operation *op);
  LogicalResult verifyFunction(Operation *op);
  LogicalResult verifyReturn(Operation *op, Operation *function);
  LogicalResult verifyYield(Operation *op, Operation *parent);
  LogicalResult verifyControlFlow(Operation *op);
  // Statements only in function bodies, no nested definitions (levels.cpp).
  LogicalResult verifyDeclarationLevel(Operation *op, Operation *parent) {
    // Nearly every operation is a statement in a function body, where only
    // a file or a function with a body is out of place; directly in a module
    // or a file, only a statement is.
    if (parent && parent->isRegistered()) {
      OpKind kind = op->getKind(), parentKind = parent->getKind();
      if (!isDeclarationLevel(parentKind)) {
        if (kind != OpKind::emitc_FileOp && kind != OpKind::emitc_FuncOp &&
            kind != OpKind::func_FuncOp)
          return success();
      } else if (parentKind != OpKind::emitc_ClassOp && !isStatementOnly(kind)) {
        return success();
      }
    }
    return verifyDeclarationLevelInFull(op, parent);
  }
  LogicalResult verifyDeclarationLevelInFull(Operation *op, Operation *parent);

  // Attributes and the rules of single operations (ops.cpp).
  LogicalResult verifyAttributes(Operation *op, const KindPlan &plan);
  // Whether every attribute row of op's kind holds, where that is quickly
  // told; found[r] becomes the attribute of row r, null when absent. False
  // leaves the answer to verifyAttributes.
  [[gnu::always_inline]] inline bool attributesHoldQuickly(Operation *op, const KindPlan &plan,
                                                           Attribute *found);
  // The names of the kind's rows, interned in op's context.
  const char *const *getRowNames(Operation *op, const KindPlan &plan);
  LogicalResult verifyOperationRules(Operation *op);
  // Whether op's rules of verifyOperationRules hold, told from the
  // attributes of its rows where that is quick; Unsure otherwise.
  [[gnu::always_inline]] inline Quick rulesHoldQuickly(Operation *op, const Attribute *found);

  // Expression bodies and loop conditions (expressions.cpp).
  LogicalResult verifyExpression(Operation *op);
  LogicalResult verifyDoCondition(Operation *op);

  // Symbols (symbols.cpp).
  struct SymbolTableData {
    // Keyed by the uniqued StringAttr of each name.
    orvan::DenseMap<const void *, Operation *> symbols;
    Operation *firstRedefinition = nullptr;
  };
  const SymbolTableData &getSymbolTable(Operation *table);
  Operation *resolveIn(Operation *table, SymbolRefAttr ref);
  Operation *resolveVisible(SymbolRefAttr ref);
  Operation *resolveNested(Operation *found, SymbolRefAttr ref);
  void openSymbolScope(Operation *table);
  void closeSymbolScope();
  LogicalResult verifySymbolTable(Operation *table);
  // Adds the name op defines to the root's table, op being the root's
  // newest top-level operation.
  LogicalResult defineTopLevelSymbol(Operation *op);
  LogicalResult verifySymbolUses(Operation *op);
  LogicalResult verifyCallTypes(Operation *call, Operation *callee, SymbolRefAttr ref);

  // Dominance (dominance.cpp).
  // Dominators of the blocks of one region: each block's interval in a
  // depth-first walk of the tree, so that a query is two comparisons.
  struct DominatorTree {
    static constexpr uint32_t kUnreachable = ~0u;
    std::unordered_map<const Block *, uint32_t> number;  // position in the region
    std::vector<uint32_t> enter, exit;                   // kUnreachable when unreachable
  };
  struct RegionState {
    Operation *onPath = nullptr;  // the operation of the region on the walk's path
    std::unique_ptr<DominatorTree> dominators;
  };
  RegionState *enterRegion(Region *region);
  void leaveRegion(Region *region);
  LogicalResult verifyDominance(Operation *op);
  // Whether a use of the value that definer (null for a block argument)
  // defines in defBlock is dominated, where the user is the root or not in
  // defBlock: the value must come from a region on the walk's path, before
  // the region's operation on the path, or from above the root.
  bool dominatedFromOutside(Operation *definer, Block *defBlock);
  // Whether definer, an operation of user's block, comes before user.
  static bool isBeforeInItsBlock(Operation *definer, Operation *user) {
    // Most operands come from the operation just before.
    return definer == user->getPrevNode() || definer->isBeforeInBlock(user);
  }
  bool blockDominates(RegionState &state, Region *region, Block *def, Block *use);
  static std::unique_ptr<DominatorTree> computeDominators(Region *region);

  Operation *root_;
  // Regions that hold the root: values and symbols from there are given.
  std::unordered_set<const Region *> aboveRoot_;
  // The regions on the walk's path and their states. A state is made once
  // per depth of nesting and used again by the regions that come later.
  // The regions on the walk's path, outermost first, each with its state;
  // states beyond the path's depth are kept for the regions that come
  // later. A region is looked up among the first kScannedRegions by a scan
  // and beyond them in regions_, so that entering and leaving the commonest
  // shallow regions costs no hashing and a lookup stays bounded.
  static constexpr size_t kScannedRegions = 8;
  std::vector<const Region *> pathRegions_;
  std::vector<std::unique_ptr<RegionState>> regionStates_;  // by depth
  orvan::DenseMap<const Region *, RegionState *> regions_;  // depths from kScannedRegions on
  RegionState *findRegionState(const Region *region) {
    size_t depth = pathRegions_.size();
    for (size_t i = 0, e = depth < kScannedRegions ? depth : kScannedRegions; i != e; ++i)
      if (pathRegions_[i] == region) return regionStates_[i].get();
    if (depth <= kScannedRegions) return nullptr;
    RegionState *const *found = regions_.find(region);
    return found ? *found : nullptr;
  }

  std::unordered_map<const Operation *, std::unique_ptr<SymbolTableData>> symbolTables_;
  orvan::ScopedHashTable<const void *, Operation *> visibleSymbols_;
  // One entry per open symbol table, innermost last. The outermost table is
  // searched in place (its entry is null) rather than copied into
  // visibleSymbols_, which holds the names of the tables nested in it.
  std::vector<std::unique_ptr<orvan::ScopedHashTableScope<const void *, Operation *>>>
      symbolScopes_;
  const SymbolTableData *outermostSymbols_ = nullptr;
  // While a module's operations are verified one at a time and the module is
  // the outermost symbol table, its names are those of the module's own
  // symbol map (SymbolTable::getSymbolMap), which each appended operation
  // enters as it comes: one table of the module's names instead of two, the
  // emitter's lookups reading the same one.
  bool rootSymbolsInIR_ = false;
  const KindPlan *kindPlans_ = getKindPlans();
  // The names of every kind's rows (KindPlan::firstRow), interned in
  // rowNamesContext_ (see verifyAttributes); null until an operation of the
  // kind comes.
  Context *rowNamesContext_ = nullptr;
  std::vector<const char *> rowNames_;
  // The emitc.class operations that enclose the current one, innermost last.
  std::vector<Operation *> enclosingClasses_;
  // The root's frame while its operations are verified one at a time.
  std::unique_ptr<Frame> topLevelFrame_;
  // The frames of visitNested, kept from one top-level operation to the next.
  std::vector<Frame> nestedFrames_;
};

}  // namespace vexil::verification
