// The verifier's walk: every operation in the order of the textual form, with
// an explicit stack so that deeply nested IR built in C++ cannot exhaust the
// call stack.
#include "vexil/verifier.h"

#include "verifier_impl.h"

namespace vexil {

LogicalResult verify(Operation *op) {
  verification::Verifier verifier(op);
  return verifier.run();
}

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

Verifier::Verifier(Operation *root) : root_(root) {}

Verifier::~Verifier() {
  // Scopes must close innermost first.
  while (!symbolScopes_.empty()) closeSymbolScope();
}

LogicalResult Verifier::run() {
  enterRootAncestors();
  if (failed(visit(root_))) return failure();
  if (root_->getNumRegions() == 0) return success();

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
    if (failed(visit(op))) return failure();
    if (op->getNumRegions() != 0) {
      enterOp(op);
      stack.push_back(Frame{op});
    }
  }
  return success();
}

// Checks one operation; what it holds is visited after it. The checks run
// from the most basic up, so that each may rely on the ones before it: the
// counts before the accessors that assume them, the region shapes before the
// rules that look inside the regions.
LogicalResult Verifier::visit(Operation *op) {
  if (failed(verifyValues(op)) || failed(verifyCounts(op)) || failed(verifySuccessors(op)) ||
      failed(verifyPlacement(op)))
    return failure();
  if (op->isRegistered()) {
    if (failed(verifyAttributes(op)) || failed(verifyRegions(op)) || failed(verifyFunction(op)) ||
        failed(verifyReturn(op)) || failed(verifyYield(op)) || failed(verifyControlFlow(op)) ||
        failed(verifyExpression(op)) || failed(verifyDoCondition(op)) ||
        failed(verifyOperationRules(op)) || failed(verifyDeclarationLevel(op)) ||
        failed(verifySymbolTable(op)) || failed(verifySymbolUses(op)))
      return failure();
  }
  return verifyDominance(op);
}

// The next operation of the frame's operation, block after block and region
// after region; null when all have been visited.
Operation *Verifier::advance(Frame &frame) {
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
      frame.region = &frame.op->getRegion(frame.nextRegion++);
      frame.regionState = enterRegion(frame.region);
      if (frame.region->empty()) continue;
      next = &frame.region->front();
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
