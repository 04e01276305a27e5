// Operations, operands and successors, with O(1) use-list updates.
#include "vexil/ir/operation.h"

#include <algorithm>
#include <cassert>

#include "vexil/ir/block.h"
#include "vexil/ir/context.h"
#include "vexil/ir/region.h"
#include "vexil/ir/symbol_table.h"

namespace vexil {

//===--- values and uses ---------------------------------------------------===//

Operation *Value::getDefiningOp() const {
  if (auto r = dyn_cast<OpResult>(*this)) return r.getOwner();
  return nullptr;
}

Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp()) return op->getBlock();
  return cast<BlockArgument>(*this).getOwner();
}

Location Value::getLoc() const {
  if (Operation *op = getDefiningOp()) return op->getLoc();
  return cast<BlockArgument>(*this).getLoc();
}

bool Value::hasOneUse() const { return impl_->firstUse && !impl_->firstUse->getNextUse(); }

void Value::replaceAllUsesWith(Value other) {
  while (OpOperand *use = impl_->firstUse) use->set(other);
}

void OpOperand::set(Value v) {
  drop();
  value_ = v.getImpl();
  if (!value_) return;
  next_ = value_->firstUse;
  if (next_) next_->back_ = &next_;
  back_ = &value_->firstUse;
  value_->firstUse = this;
}

void OpOperand::drop() {
  if (!value_) return;
  *back_ = next_;
  if (next_) next_->back_ = back_;
  value_ = nullptr;
  next_ = nullptr;
  back_ = nullptr;
}

unsigned OpOperand::getOperandNumber() const {
  return static_cast<unsigned>(this - owner_->getOpOperands().data());
}

std::vector<Type> OperandRange::getTypes() const {
  std::vector<Type> types;
  types.reserve(size_);
  for (Value v : *this) types.push_back(v.getType());
  return types;
}

std::vector<Type> ResultRange::getTypes() const {
  std::vector<Type> types;
  types.reserve(size_);
  for (OpResult r : *this) types.push_back(r.getType());
  return types;
}

void BlockOperand::set(Block *block) {
  drop();
  block_ = block;
  if (!block_) return;
  next_ = block_->firstUse_;
  if (next_) next_->back_ = &next_;
  back_ = &block_->firstUse_;
  block_->firstUse_ = this;
}

void BlockOperand::drop() {
  if (!block_) return;
  *back_ = next_;
  if (next_) next_->back_ = back_;
  block_ = nullptr;
  next_ = nullptr;
  back_ = nullptr;
}

//===--- operations --------------------------------------------------------===//

Operation::Operation(Location loc, const OpInfo *info, StringRef name)
    : loc_(loc), info_(info), name_(name) {}

Operation::~Operation() = default;

Operation *Operation::create(Location loc, const OpInfo *info, StringRef name,
                             ArrayRef<Type> resultTypes, ArrayRef<Value> operands,
                             std::vector<NamedAttribute> attributes, ArrayRef<Block *> successors,
                             unsigned numRegions, std::vector<uint32_t> operandSegments) {
  Context *ctx = loc.getContext();
  assert(ctx && "operations need a location that belongs to a context");
  if (!info) info = &getOpInfo(OpKind::Unregistered);
  StringRef opName = info->kind == OpKind::Unregistered ? ctx->intern(name) : info->name;
  auto *op = new Operation(loc, info, opName);

  op->numOperands_ = static_cast<unsigned>(operands.size());
  if (!operands.empty()) {
    op->operands_ = std::make_unique<OpOperand[]>(operands.size());
    for (size_t i = 0; i < operands.size(); ++i) {
      op->operands_[i].owner_ = op;
      op->operands_[i].set(operands[i]);
    }
  }
  op->operandSegments_ = std::move(operandSegments);

  op->numResults_ = static_cast<unsigned>(resultTypes.size());
  if (!resultTypes.empty()) {
    op->results_ = std::make_unique<detail::OpResultImpl[]>(resultTypes.size());
    for (size_t i = 0; i < resultTypes.size(); ++i) {
      op->results_[i].type = resultTypes[i];
      op->results_[i].index = static_cast<unsigned>(i);
      op->results_[i].owner = op;
    }
  }

  op->numRegions_ = numRegions;
  if (numRegions) {
    op->regions_ = std::make_unique<Region[]>(numRegions);
    for (unsigned i = 0; i < numRegions; ++i) op->regions_[i].setParentOp(op);
  }

  op->numSuccessors_ = static_cast<unsigned>(successors.size());
  if (!successors.empty()) {
    op->successors_ = std::make_unique<BlockOperand[]>(successors.size());
    for (size_t i = 0; i < successors.size(); ++i) {
      op->successors_[i].owner_ = op;
      op->successors_[i].set(successors[i]);
    }
  }

  for (NamedAttribute &a : attributes) a.name = ctx->intern(a.name);
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const NamedAttribute &a, const NamedAttribute &b) { return a.name < b.name; });
  // A name given twice keeps its last value.
  std::vector<NamedAttribute> unique;
  unique.reserve(attributes.size());
  for (NamedAttribute &a : attributes) {
    if (!unique.empty() && unique.back().name == a.name)
      unique.back() = a;
    else
      unique.push_back(a);
  }
  op->attrs_ = std::move(unique);
  return op;
}

void Operation::erase() {
  if (block_) block_->remove(this);
  destroy();
}

void Operation::destroy() {
  assert(!block_ && "destroy a detached operation; erase unlinks it first");
  dropAllReferences();
  // Nested operations go first, innermost before outer, so that destroying
  // deeply nested IR never recurses.
  walkPostOrder([this](Operation *op) {
    if (op == this) return;
    op->block_->remove(op);
    delete op;
  });
  delete this;
}

void Operation::dropAllReferences() {
  walk([](Operation *op) {
    for (unsigned i = 0; i < op->numOperands_; ++i) op->operands_[i].drop();
    for (unsigned i = 0; i < op->numSuccessors_; ++i) op->successors_[i].drop();
  });
}

Region *Operation::getParentRegion() const { return block_ ? block_->getParent() : nullptr; }

Operation *Operation::getParentOp() const { return block_ ? block_->getParentOp() : nullptr; }

bool Operation::isAncestor(const Operation *other) const {
  for (const Operation *o = other; o; o = o->getParentOp())
    if (o == this) return true;
  return false;
}

bool Operation::isProperAncestor(const Operation *other) const {
  return other != this && isAncestor(other);
}

void Operation::setOperands(ArrayRef<Value> operands, std::vector<uint32_t> operandSegments) {
  auto fresh = operands.empty() ? nullptr : std::make_unique<OpOperand[]>(operands.size());
  for (size_t i = 0; i < operands.size(); ++i) {
    fresh[i].owner_ = this;
    fresh[i].set(operands[i]);
  }
  operands_ = std::move(fresh);
  numOperands_ = static_cast<unsigned>(operands.size());
  operandSegments_ = std::move(operandSegments);
}

std::pair<unsigned, unsigned> Operation::getODSOperandIndexAndLength(unsigned group) const {
  if (!operandSegments_.empty()) {
    unsigned start = 0;
    for (unsigned i = 0; i < group && i < operandSegments_.size(); ++i) start += operandSegments_[i];
    if (group >= operandSegments_.size()) return {std::min(start, numOperands_), 0};
    unsigned len = operandSegments_[group];
    if (start > numOperands_) start = numOperands_;
    if (start + len > numOperands_) len = numOperands_ - start;
    return {start, len};
  }
  switch (getKind()) {
    // A leading value, then the rest.
    case OpKind::emitc_SubscriptOp:
    case OpKind::emitc_MemberCallOpaqueOp:
      if (numOperands_ == 0) return {0, 0};
      return group == 0 ? std::make_pair(0u, 1u) : std::make_pair(1u, numOperands_ - 1);
    default:
      return group == 0 ? std::make_pair(0u, numOperands_) : std::make_pair(numOperands_, 0u);
  }
}

OperandRange Operation::getODSOperands(unsigned group) const {
  auto [start, len] = getODSOperandIndexAndLength(group);
  return OperandRange(operands_.get() + start, len);
}

OperandRange Operation::getSuccessorOperands(unsigned i) const { return getODSOperands(i + 1); }

Attribute Operation::getAttr(StringRef name) const {
  auto it = std::lower_bound(attrs_.begin(), attrs_.end(), name,
                             [](const NamedAttribute &a, StringRef n) { return a.name < n; });
  if (it != attrs_.end() && it->name == name) return it->value;
  return Attribute();
}

void Operation::setAttr(StringRef name, Attribute value) {
  auto it = std::lower_bound(attrs_.begin(), attrs_.end(), name,
                             [](const NamedAttribute &a, StringRef n) { return a.name < n; });
  if (it != attrs_.end() && it->name == name)
    it->value = value;
  else
    attrs_.insert(it, NamedAttribute{getContext()->intern(name), value});
  if (name == "sym_name")
    if (Operation *parent = getParentOp()) parent->invalidateSymbolMapCache();
}

void Operation::removeAttr(StringRef name) {
  auto it = std::lower_bound(attrs_.begin(), attrs_.end(), name,
                             [](const NamedAttribute &a, StringRef n) { return a.name < n; });
  if (it != attrs_.end() && it->name == name) attrs_.erase(it);
  if (name == "sym_name")
    if (Operation *parent = getParentOp()) parent->invalidateSymbolMapCache();
}

Region &Operation::getRegion(unsigned i) const { return regions_[i]; }

MutableArrayRef<Region> Operation::getRegions() const {
  return MutableArrayRef<Region>(regions_.get(), numRegions_);
}

Block *Operation::getSuccessor(unsigned i) const { return successors_[i].get(); }

void Operation::setSuccessor(unsigned i, Block *block) { successors_[i].set(block); }

unsigned BlockOperand::getOperandNumber() const {
  unsigned n = 0;
  for (; n < owner_->getNumSuccessors(); ++n)
    if (owner_->successors_ && &owner_->successors_[n] == this) break;
  return n;
}

namespace {
// The walk keeps its own stack so that deep nesting cannot exhaust the
// machine stack.
struct WalkFrame {
  Operation *op;
  unsigned region;
  Block *block;
  Operation *next;
};

Operation *nextInFrame(WalkFrame &f) {
  for (;;) {
    if (f.next) {
      Operation *o = f.next;
      f.next = o->getNextNode();
      return o;
    }
    if (f.block)
      f.block = f.block->getNextNode();
    else if (f.region < f.op->getNumRegions())
      f.block = f.op->getRegion(f.region++).getBlocks().getFirst();
    else
      return nullptr;
    if (f.block) f.next = f.block->getOperations().getFirst();
  }
}
}  // namespace

WalkResult Operation::walkImpl(const std::function<WalkResult(Operation *)> &fn) {
  WalkResult r = fn(this);
  if (r.wasInterrupted()) return r;
  if (r.wasSkipped() || numRegions_ == 0) return WalkResult::advance();
  std::vector<WalkFrame> stack;
  stack.push_back({this, 0, nullptr, nullptr});
  while (!stack.empty()) {
    Operation *o = nextInFrame(stack.back());
    if (!o) {
      stack.pop_back();
      continue;
    }
    r = fn(o);
    if (r.wasInterrupted()) return r;
    if (!r.wasSkipped() && o->numRegions_) stack.push_back({o, 0, nullptr, nullptr});
  }
  return WalkResult::advance();
}

void Operation::walkPostOrder(const std::function<void(Operation *)> &fn) {
  std::vector<WalkFrame> stack;
  stack.push_back({this, 0, nullptr, nullptr});
  while (!stack.empty()) {
    Operation *o = nextInFrame(stack.back());
    if (!o) {
      Operation *done = stack.back().op;
      stack.pop_back();
      fn(done);
      continue;
    }
    stack.push_back({o, 0, nullptr, nullptr});
  }
}

InFlightDiagnostic Operation::emitError(StringRef message) const {
  return vexil::emitError(loc_, message);
}

InFlightDiagnostic Operation::emitOpError(StringRef message) const {
  InFlightDiagnostic d = vexil::emitError(loc_);
  d << "'" << name_ << "' op " << message;
  return d;
}

InFlightDiagnostic Operation::emitWarning(StringRef message) const {
  return vexil::emitWarning(loc_, message);
}

InFlightDiagnostic Operation::emitRemark(StringRef message) const {
  return vexil::emitRemark(loc_, message);
}

void Operation::setSymbolMapCache(std::unique_ptr<SymbolMap> map) { symbolMap_ = std::move(map); }

void Operation::invalidateSymbolMapCache() { symbolMap_.reset(); }

}  // namespace vexil
