// The verifier's walk: every operation in the order of the textual form, with
// an explicit stack so that deeply nested IR built in C++ cannot exhaust the
// call stack.
#include "vexil/verifier.h"

#include <algorithm>
#include <unordered_set>

#include "../text/suggest.h"
#include "verifier_impl.h"
#include "vexil/ir/symbol_table.h"

namespace vexil {

LogicalResult verify(Operation *op) {
  verification::Verifier verifier(op);
  return verifier.run();
}

TopLevelVerifier::TopLevelVerifier(Operation *module)
    : verifier_(std::make_unique<verification::Verifier>(module)) {
  verifier_->beginTopLevel();
}

TopLevelVerifier::~TopLevelVerifier() = default;

LogicalResult TopLevelVerifier::verifyNext(Operation *op) { return verifier_->verifyTopLevel(op); }

LogicalResult TopLevelVerifier::finish() { return verifier_->finishTopLevel(); }

namespace verification {

std::string countOf(uint64_t n, StringRef noun) {
  std::string text = std::to_string(n);
  text += ' ';
  text += noun;
  if (n != 1) text += 's';
  return text;
}

std::string quotedWithArticle(StringRef opName) {
  bool vowel = !opName.empty() && StringRef("aeiou").find(opName.front()) != StringRef::npos;
  std::string text = vowel ? "an '" : "a '";
  text += opName;
  text += '\'';
  return text;
}

namespace {
KindCheck checkOf(OpKind kind) {
  switch (kind) {
    case OpKind::func_ReturnOp:
    case OpKind::emitc_ReturnOp:
      return KindCheck::Return;
    case OpKind::emitc_YieldOp:
      return KindCheck::Yield;
    case OpKind::cf_CondBranchOp:
    case OpKind::emitc_IfOp:
    case OpKind::emitc_ForOp:
      return KindCheck::ControlFlow;
    case OpKind::emitc_ExpressionOp:
      return KindCheck::Expression;
    case OpKind::emitc_DoOp:
      return KindCheck::DoCondition;
    // The kinds with rules of their own (verifyOperationRules).
    case OpKind::emitc_LiteralOp:
    case OpKind::emitc_ConstantOp:
    case OpKind::emitc_VariableOp:
    case OpKind::emitc_AssignOp:
    case OpKind::emitc_AddressOfOp:
    case OpKind::emitc_LoadOp:
    case OpKind::emitc_IncludeOp:
    case OpKind::emitc_VerbatimOp:
    case OpKind::emitc_CallOpaqueOp:
    case OpKind::emitc_MemberCallOpaqueOp:
    case OpKind::emitc_SwitchOp:
    case OpKind::emitc_FieldOp:
      return KindCheck::Rules;
    default:
      return KindCheck::None;
  }
}

// The kinds that refer to a symbol (verifySymbolUses).
bool usesSymbol(OpKind kind) {
  switch (kind) {
    case OpKind::func_CallOp:
    case OpKind::emitc_CallOp:
    case OpKind::emitc_GetGlobalOp:
    case OpKind::emitc_GetFieldOp:
    case OpKind::emitc_DeclareFuncOp:
      return true;
    default:
      return false;
  }
}

uint32_t boundOf(int bound) { return bound < 0 ? ~0u : static_cast<uint32_t>(bound); }

struct KindPlans {
  std::vector<KindPlan> plans;
  uint32_t totalRows = 0;
};

const KindPlans &kindPlans() {
  static const KindPlans table = [] {
    KindPlans t;
    t.plans.resize(static_cast<size_t>(OpKind::Unregistered) + 1);
    for (size_t k = 0; k != t.plans.size(); ++k) {
      auto kind = static_cast<OpKind>(k);
      const OpInfo &info = getOpInfo(kind);
      KindPlan &plan = t.plans[k];
      plan.minOperands = boundOf(info.minOperands);
      plan.maxOperands = boundOf(info.maxOperands);
      plan.minResults = boundOf(info.minResults);
      plan.maxResults = boundOf(info.maxResults);
      plan.rows = getOpAttributes(kind);
      plan.firstRow = t.totalRows;
      t.totalRows += static_cast<uint32_t>(plan.rows.size());
      plan.check = checkOf(kind);
      plan.symbolUse = usesSymbol(kind);
      plan.terminator = info.hasTrait(OpTrait::Terminator);
      plan.holdsStatements = info.isRegistered() && !isDeclarationLevel(kind);
      plan.operandSpan = plan.maxOperands - plan.minOperands;
      plan.resultSpan = plan.maxResults - plan.minResults;
      plan.function = info.hasTrait(OpTrait::FunctionLike);
      plan.functionTypeRow = 0;
      for (size_t r = 0; r != plan.rows.size(); ++r)
        if (plan.rows[r].name == attr::kFunctionType)
          plan.functionTypeRow = static_cast<uint8_t>(r);
      // A function's quick answer reads its type from its rows, and holds
      // only for a body that may be empty.
      bool quickFunction =
          plan.function && plan.rows[plan.functionTypeRow].name == attr::kFunctionType &&
          plan.rows[plan.functionTypeRow].required &&
          plan.rows[plan.functionTypeRow].constraint == AttrConstraint::FunctionType &&
          checkOf(kind) == KindCheck::None && !info.hasTrait(OpTrait::SymbolTable);
      plan.quick = info.isRegistered() && info.numSuccessors == 0 &&
                   (info.maxRegions == 0 || quickFunction) &&
                   plan.rows.size() <= KindPlan::kMaxQuickRows;
      plan.plain = plan.rows.empty() && plan.check == KindCheck::None && !plan.symbolUse;
    }
    return t;
  }();
  return table;
}
}  // namespace

const KindPlan *getKindPlans() { return kindPlans().plans.data(); }

uint32_t getTotalAttributeRows() { return kindPlans().totalRows; }

Verifier::Verifier(Operation *root) : root_(root) {}

Verifier::~Verifier() {
  // Scopes must close innermost first.
  while (!symbolScopes_.empty()) closeSymbolScope();
}

namespace {
bool usesAnyOf(Operation *op, const std::unordered_set<const Operation *> &ops) {
  for (unsigned i = 0; i < op->getNumOperands(); ++i) {
    Value v = op->getOperand(i);
    if (v && ops.count(v.getDefiningOp())) return true;
  }
  return false;
}

// The attributes each operation reads; any operation may carry others.
std::vector<StringRef> knownAttributes(OpKind kind) {
  std::vector<StringRef> names;
  for (const OpAttribute &a : getOpAttributes(kind)) names.push_back(a.name);
  return names;
}

// After the error of a failing operation: an attribute it does not read but
// whose name is close to one it does is likely a misspelling. Only a note,
// and only then: an attribute of its own is valid on any operation.
void noteMisspeltAttributes(Operation *op) {
  std::vector<StringRef> known = knownAttributes(op->getKind());
  if (known.empty()) return;
  for (const NamedAttribute &a : op->getAttrs()) {
    if (std::find(known.begin(), known.end(), a.name) != known.end()) continue;
    std::string match = text::closestMatch(a.name, known);
    if (match.empty() || op->hasAttr(match)) continue;
    InFlightDiagnostic(op->getContext(), op->getLoc(), DiagnosticSeverity::Note)
        << "unknown attribute '" << a.name << "' of '" << op->getName() << "'; did you mean '"
        << match << "'?";
  }
}

// Adds op and every operation nested in it: what they define is tainted by
// the failure of op, whose regions are not visited.
void addWithNested(Operation *op, std::unordered_set<const Operation *> &ops) {
  std::vector<Operation *> work{op};
  while (!work.empty()) {
    Operation *next = work.back();
    work.pop_back();
    ops.insert(next);
    for (unsigned i = 0; i < next->getNumRegions(); ++i)
      for (Block &block : next->getRegion(i))
        for (Operation &nested : block) work.push_back(&nested);
  }
}
}  // namespace

// Every failing operation is reported, up to kMaxErrors of them; what a
// failing operation holds is not visited, since its checks assume the shape
// that the operation failed to have.
LogicalResult Verifier::run() {
  constexpr unsigned kMaxErrors = 20;
  enterRootAncestors();
  if (failed(visit(root_, root_->getParentOp()))) return failure();
  if (root_->getNumRegions() == 0) return success();

  unsigned errors = 0;
  std::unordered_set<const Operation *> failedOps;
  std::vector<Frame> stack;
  enterOp(root_);
  stack.push_back(Frame{root_});
  while (!stack.empty()) {
    Operation *op = advance(stack.back());
    if (!op) {
      leaveOp(stack.back().op);
      stack.pop_back();
      continue;
    }
    // An operation that uses what a failing one defines is not checked: its
    // errors would be the same fault seen again.
    if (!failedOps.empty() && usesAnyOf(op, failedOps)) {
      addWithNested(op, failedOps);
      continue;
    }
    if (failed(visit(op, stack.back().op))) {
      if (op->isRegistered()) noteMisspeltAttributes(op);
      addWithNested(op, failedOps);
      if (++errors == kMaxErrors) {
        InFlightDiagnostic(op->getContext(), op->getLoc(), DiagnosticSeverity::Note)
            << "too many errors, stopping";
        break;
      }
      continue;
    }
    if (op->getNumRegions() != 0) {
      enterOp(op);
      stack.push_back(Frame{op});
    }
  }
  // Scopes and regions still open when the walk stopped early close
  // innermost first.
  while (!stack.empty()) {
    if (stack.back().region) leaveRegion(stack.back().region);
    leaveOp(stack.back().op);
    stack.pop_back();
  }
  return errors ? failure() : success();
}

// The walk of run() with the root's frame kept open: its symbol table starts
// empty and takes each operation's name as the operation comes.
void Verifier::beginTopLevel() {
  enterRootAncestors();
  enterOp(root_);
  if (symbolScopes_.size() == 1 && root_->isRegistered() && root_->hasTrait(OpTrait::SymbolTable)) {
    rootSymbolsInIR_ = true;
    // Made now, while the body is empty, so that appending keeps it.
    (void)SymbolTable::getSymbolMap(root_);
  }
  topLevelFrame_ = std::make_unique<Frame>(Frame{root_});
  Frame &frame = *topLevelFrame_;
  frame.nextRegion = 1;
  frame.region = &root_->getRegion(0);
  frame.regionState = enterRegion(frame.region);
  frame.block = &frame.region->front();
}

// Stops at the first failing operation: a caller that meets one verifies
// the module whole to report what verify() reports.
LogicalResult Verifier::verifyTopLevel(Operation *op) {
  if (failed(defineTopLevelSymbol(op))) return failure();
  topLevelFrame_->regionState->onPath = op;
  // op is in the root's body, as the frame and the root's symbols above
  // take it to be: the root is its parent.
  LogicalResult result = visit(op, root_);
  if (succeeded(result) && op->getNumRegions() != 0 && holdsBlocks(op)) result = visitNested(op);
  // The tables of what op holds name operations that its caller may free
  // with op's body; a later reference builds them again. Between two calls
  // only the root's table is left, so that a single entry is the root's
  // unless op made one.
  if (symbolTables_.size() > 1 ||
      (symbolTables_.size() == 1 && symbolTables_.begin()->first != root_))
    for (auto it = symbolTables_.begin(); it != symbolTables_.end();)
      it = it->first == root_ ? std::next(it) : symbolTables_.erase(it);
  return result;
}

// An operation whose regions hold no block is not entered: there is nothing
// in it to visit, and nothing to see of the scope it would open.
LogicalResult Verifier::visitNested(Operation *op) {
  std::vector<Frame> &stack = nestedFrames_;
  stack.clear();
  enterOp(op);
  stack.push_back(makeFrame(op));
  Frame *frame = &stack.back();
  for (;;) {
    Operation *next = advance(*frame);
    if (!next) {
      leaveOp(frame->op);
      stack.pop_back();
      if (stack.empty()) return success();
      frame = &stack.back();
      continue;
    }
    if (failed(visitInBody(next, *frame))) break;
    if (next->getNumRegions() != 0 && holdsBlocks(next)) {
      enterOp(next);
      stack.push_back(makeFrame(next));
      frame = &stack.back();
    }
  }
  while (!stack.empty()) {
    if (stack.back().region) leaveRegion(stack.back().region);
    leaveOp(stack.back().op);
    stack.pop_back();
  }
  return failure();
}

LogicalResult Verifier::finishTopLevel() {
  topLevelFrame_->regionState->onPath = nullptr;
  return visit(root_, root_->getParentOp());
}

LogicalResult Verifier::visit(Operation *op, Operation *parent) {
  const KindPlan &plan = kindPlans_[static_cast<size_t>(op->getKind())];
  if (plan.quick && op != root_ && op->getBlock()) {
    bool inBody = parent && kindPlans_[static_cast<size_t>(parent->getKind())].holdsStatements;
    Quick quick = visitQuickly(op, op->getBlock(), parent, inBody, plan);
    if (quick != Quick::Unsure) return success(quick == Quick::Passed);
  }
  return visitInFull(op, parent, plan);
}

LogicalResult Verifier::visitInBody(Operation *op, const Frame &frame) {
  const KindPlan &plan = kindPlans_[static_cast<size_t>(op->getKind())];
  if (plan.quick) {
    Quick quick = visitQuickly(op, frame.block, frame.op, frame.holdsStatements, plan);
    if (quick != Quick::Unsure) return success(quick == Quick::Passed);
  }
  return visitInFull(op, frame.op, plan);
}

// The checks of visitInFull for an operation without successors and
// regions, where each is told by a test or two: what is told passes, and
// any doubt leaves the operation to visitInFull. The checks that report
// (the kind's own rules, symbol uses) are called in visitInFull's order,
// after everything that comes before them there has been told to pass, so
// that a failure is the one visitInFull reports. Dominance, the last check
// there, is told first here, with the operands' values and types.
Verifier::Quick Verifier::visitQuickly(Operation *op, Block *block, Operation *parent, bool inBody,
                                       const KindPlan &plan) {
  OperandRange operands = op->getOperands();
  for (Value value : operands) {
    if (!value || !value.getType()) return Quick::Unsure;
    if (auto result = dyn_cast<OpResult>(value)) {
      Operation *definer = result.getOwner();
      Block *defBlock = definer->getBlock();
      if (defBlock == block ? !isBeforeInItsBlock(definer, op)
                            : !dominatedFromOutside(definer, defBlock))
        return Quick::Unsure;
    } else {
      Block *defBlock = cast<BlockArgument>(value).getOwner();
      if (defBlock != block && !dominatedFromOutside(nullptr, defBlock)) return Quick::Unsure;
    }
  }
  auto numOperands = static_cast<unsigned>(operands.size());
  // Nearly every operation has one result or none.
  unsigned numResults = op->getNumResults();
  if (numResults != 0) {
    if (!op->getResult(0).getType()) return Quick::Unsure;
    for (unsigned i = 1; i < numResults; ++i)
      if (!op->getResult(i).getType()) return Quick::Unsure;
  }
  if ((op->getNumSuccessors() | op->getNumRegions()) != 0 || plan.function) {
    // Only a function may have regions here (KindPlan::quick): its one
    // region, which it must have, and the quick answer holds for a
    // declaration alone, whose region is empty.
    if (op->getNumSuccessors() != 0 || !plan.function || op->getNumRegions() != 1 ||
        !op->getRegion(0).empty())
      return Quick::Unsure;
  }
  if (numOperands - plan.minOperands > plan.operandSpan ||
      numResults - plan.minResults > plan.resultSpan || (plan.terminator && op->getNextNode()))
    return Quick::Unsure;
  // An operation with nothing of its own to check, in a function body, has
  // passed: only a file or a function with a body is out of place there.
  if (plan.plain && inBody) return Quick::Passed;
  return visitOwnChecksQuickly(op, parent, inBody, plan);
}

// Checks one operation; what it holds is visited after it. The checks run
// from the most basic up, so that each may rely on the ones before it: the
// counts before the accessors that assume them, the region shapes before the
// rules that look inside the regions. A check that cannot apply to the
// operation (a return's to a loop, a symbol table's to a call) is not
// called: the order of the checks that are called stays the same.
LogicalResult Verifier::visitInFull(Operation *op, Operation *parent, const KindPlan &plan) {
  const OpInfo &info = op->getInfo();
  if (failed(verifyValues(op)) || failed(verifyCounts(op)) ||
      (op->getNumSuccessors() != 0 && failed(verifySuccessors(op))) || failed(verifyPlacement(op)))
    return failure();
  if (info.isRegistered()) {
    if ((!plan.rows.empty() && failed(verifyAttributes(op, plan))) ||
        (op->getNumRegions() != 0 && failed(verifyRegions(op))) ||
        (info.hasTrait(OpTrait::FunctionLike) && failed(verifyFunction(op))))
      return failure();
    LogicalResult own = success();
    switch (plan.check) {
      case KindCheck::None:
        break;
      case KindCheck::Return:
        own = verifyReturn(op, parent);
        break;
      case KindCheck::Yield:
        own = verifyYield(op, parent);
        break;
      case KindCheck::ControlFlow:
        own = verifyControlFlow(op);
        break;
      case KindCheck::Expression:
        own = verifyExpression(op);
        break;
      case KindCheck::DoCondition:
        own = verifyDoCondition(op);
        break;
      case KindCheck::Rules:
        own = verifyOperationRules(op);
        break;
    }
    if (failed(own) || failed(verifyDeclarationLevel(op, parent)) ||
        (info.hasTrait(OpTrait::SymbolTable) && failed(verifySymbolTable(op))) ||
        (plan.symbolUse && failed(verifySymbolUses(op))))
      return failure();
  }
  if (op->getNumOperands() == 0) return success();
  return verifyDominance(op);
}

// The next operation of the frame's operation, block after block and region
// after region; null when all have been visited.
Operation *Verifier::advanceToNextBlock(Frame &frame) {
  for (;;) {
    if (frame.nextOp) {
      Operation *op = frame.nextOp;
      frame.nextOp = op->getNextNode();
      frame.regionState->onPath = op;
      return op;
    }
    Block *next = frame.block ? frame.block->getNextNode() : nullptr;
    if (!next && frame.region) {
      leaveRegion(frame.region);
      frame.region = nullptr;
      frame.regionState = nullptr;
      frame.block = nullptr;
    }
    if (!next) {
      if (frame.nextRegion >= frame.op->getNumRegions()) return nullptr;
      Region *region = &frame.op->getRegion(frame.nextRegion++);
      // An empty region has no operation to be on a path: it is not entered.
      if (region->empty()) continue;
      frame.region = region;
      frame.regionState = enterRegion(region);
      next = &region->front();
    }
    frame.block = next;
    frame.nextOp = next->empty() ? nullptr : &next->front();
  }
}

void Verifier::enterOp(Operation *op) {
  if (!op->isRegistered()) return;
  if (op->hasTrait(OpTrait::SymbolTable)) openSymbolScope(op);
  if (isa<emitc::ClassOp>(op)) enclosingClasses_.push_back(op);
}

void Verifier::leaveOp(Operation *op) {
  if (!op->isRegistered()) return;
  if (isa<emitc::ClassOp>(op)) enclosingClasses_.pop_back();
  if (op->hasTrait(OpTrait::SymbolTable)) closeSymbolScope();
}

// What encloses the root is taken as verified: its regions see the root's
// uses of outer values as dominated, and its symbol tables stay visible.
void Verifier::enterRootAncestors() {
  std::vector<Operation *> ancestors;
  for (Region *region = root_->getParentRegion(); region; region = region->getParentRegion()) {
    aboveRoot_.insert(region);
    if (Operation *op = region->getParentOp()) ancestors.push_back(op);
  }
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) enterOp(*it);
}

}  // namespace verification
}  // namespace vexil
