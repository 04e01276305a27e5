// Operations, operands and successors, with O(1) use-list updates.
#include "vexil/ir/operation.h"

#include <algorithm>
#include <cassert>

#include "storage.h"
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

Operation::Operation(Location loc, const OpInfo *info) : loc_(loc), info_(info) {}

StringRef Operation::getUnregisteredName() const {
  // Stored after the regions, the last of the trailing objects.
  return *reinterpret_cast<const StringRef *>(regions_ + numRegions_);
}

void Operation::setOperandSegments(std::vector<uint32_t> segments) {
  numSegments_ = static_cast<uint32_t>(segments.size());
  segments_.reset();
  if (segments.empty()) return;
  segments_ = std::make_unique<uint32_t[]>(segments.size());
  std::copy(segments.begin(), segments.end(), segments_.get());
}

// The trailing objects go in the reverse of their construction, as members
// would.
Operation::~Operation() {
  for (unsigned i = numSuccessors_; i-- > 0;) successors_[i].~BlockOperand();
  for (unsigned i = numRegions_; i-- > 0;) regions_[i].~Region();
  for (unsigned i = numResults_; i-- > 0;) results_[i].~OpResultImpl();
  if (operandsOnHeap_) {
    delete[] operands_;
  } else {
    for (unsigned i = numOperands_; i-- > 0;) operands_[i].~OpOperand();
  }
}

void Operation::deallocate(Operation *op) {
  uint16_t allocationClass = op->allocationClass_;
  detail::OperationAllocator &allocator = op->getContext()->getImpl().operations;
  op->~Operation();
  allocator.deallocate(op, allocationClass);
}

namespace {
// Offset of an array of count T placed at offset `at` or after it.
template <typename T>
size_t placeArray(size_t &at, size_t count) {
  size_t start = (at + alignof(T) - 1) / alignof(T) * alignof(T);
  at = start + count * sizeof(T);
  return start;
}
}  // namespace

Operation *Operation::create(Location loc, const OpInfo *info, StringRef name,
                             ArrayRef<Type> resultTypes, ArrayRef<Value> operands,
                             std::vector<NamedAttribute> attributes, ArrayRef<Block *> successors,
                             unsigned numRegions, std::vector<uint32_t> operandSegments) {
  Context *ctx = loc.getContext();
  assert(ctx && "operations need a location that belongs to a context");
  if (!info) info = &getOpInfo(OpKind::Unregistered);
  StringRef opName = info->kind == OpKind::Unregistered ? ctx->intern(name) : info->name;

  size_t size = sizeof(Operation);
  size_t resultsAt = placeArray<detail::OpResultImpl>(size, resultTypes.size());
  size_t operandsAt = placeArray<OpOperand>(size, operands.size());
  size_t successorsAt = placeArray<BlockOperand>(size, successors.size());
  size_t regionsAt = placeArray<Region>(size, numRegions);
  bool unregistered = info->kind == OpKind::Unregistered;
  size_t nameAt = placeArray<StringRef>(size, unregistered ? 1 : 0);
  static_assert(alignof(Operation) <= 16);
  static_assert(sizeof(Region) % alignof(StringRef) == 0, "the name follows the regions");
  uint16_t allocationClass;
  char *memory = static_cast<char *>(ctx->getImpl().operations.allocate(size, allocationClass));
  auto *op = new (memory) Operation(loc, info);
  if (unregistered) new (memory + nameAt) StringRef(opName);
  op->allocationClass_ = allocationClass;

  op->numOperands_ = static_cast<unsigned>(operands.size());
  op->operands_ = reinterpret_cast<OpOperand *>(memory + operandsAt);
  for (size_t i = 0; i < operands.size(); ++i) {
    OpOperand *operand = new (&op->operands_[i]) OpOperand();
    operand->owner_ = op;
    operand->set(operands[i]);
  }
  op->setOperandSegments(std::move(operandSegments));

  op->numResults_ = static_cast<unsigned>(resultTypes.size());
  op->results_ = reinterpret_cast<detail::OpResultImpl *>(memory + resultsAt);
  for (size_t i = 0; i < resultTypes.size(); ++i)
    new (&op->results_[i]) detail::OpResultImpl(resultTypes[i], static_cast<unsigned>(i), op);

  op->numRegions_ = numRegions;
  op->regions_ = reinterpret_cast<Region *>(memory + regionsAt);
  for (unsigned i = 0; i < numRegions; ++i) new (&op->regions_[i]) Region(op);

  op->numSuccessors_ = static_cast<unsigned>(successors.size());
  op->successors_ = reinterpret_cast<BlockOperand *>(memory + successorsAt);
  for (size_t i = 0; i < successors.size(); ++i) {
    BlockOperand *successor = new (&op->successors_[i]) BlockOperand();
    successor->owner_ = op;
    successor->set(successors[i]);
  }

  for (NamedAttribute &a : attributes) a.name = ctx->intern(a.name);
  // Already sorted, as the printer writes them, is the common case.
  auto byName = [](const NamedAttribute &a, const NamedAttribute &b) { return a.name < b.name; };
  if (!std::is_sorted(attributes.begin(), attributes.end(), byName))
    std::stable_sort(attributes.begin(), attributes.end(), byName);
  // A name given twice keeps its last value.
  size_t kept = 0;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (kept != 0 && attributes[kept - 1].name == attributes[i].name)
      attributes[kept - 1] = attributes[i];
    else
      attributes[kept++] = attributes[i];
  }
  attributes.resize(kept);
  op->attrs_ = std::move(attributes);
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
    deallocate(op);
  });
  deallocate(this);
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

bool Operation::isBeforeInBlock(const Operation *other) const {
  assert(block_ && block_ == other->block_ && "operations of one block");
  if (!block_->opOrderValid_) block_->recomputeOpOrder();
  return orderIndex_ < other->orderIndex_;
}

void Operation::setOperands(ArrayRef<Value> operands, std::vector<uint32_t> operandSegments) {
  // Set the new operands before dropping the old: a value may be in both.
  OpOperand *fresh = new OpOperand[operands.size()];
  for (size_t i = 0; i < operands.size(); ++i) {
    fresh[i].owner_ = this;
    fresh[i].set(operands[i]);
  }
  if (operandsOnHeap_) {
    delete[] operands_;
  } else {
    for (unsigned i = numOperands_; i-- > 0;) operands_[i].~OpOperand();
  }
  operands_ = fresh;
  operandsOnHeap_ = true;
  numOperands_ = static_cast<unsigned>(operands.size());
  setOperandSegments(std::move(operandSegments));
}

std::pair<unsigned, unsigned> Operation::getODSOperandIndexAndLength(unsigned group) const {
  if (numSegments_ != 0) {
    unsigned start = 0;
    for (unsigned i = 0; i < group && i < numSegments_; ++i) start += segments_[i];
    if (group >= numSegments_) return {std::min(start, numOperands_), 0};
    unsigned len = segments_[group];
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
  return OperandRange(operands_ + start, len);
}

OperandRange Operation::getSuccessorOperands(unsigned i) const { return getODSOperands(i + 1); }

Attribute Operation::getAttr(StringRef name) const {
  // Nearly every dictionary holds a few entries: a scan that compares
  // lengths first beats a binary search of string comparisons.
  constexpr size_t kScanLimit = 8;
  if (attrs_.size() <= kScanLimit) {
    for (const NamedAttribute &a : attrs_)
      if (a.name.size() == name.size() && a.name == name) return a.value;
    return Attribute();
  }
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
  return MutableArrayRef<Region>(regions_, numRegions_);
}

Block *Operation::getSuccessor(unsigned i) const { return successors_[i].get(); }

void Operation::setSuccessor(unsigned i, Block *block) { successors_[i].set(block); }

unsigned BlockOperand::getOperandNumber() const {
  unsigned n = 0;
  for (; n < owner_->getNumSuccessors(); ++n)
    if (&owner_->successors_[n] == this) break;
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
  d << "'" << getName() << "' op " << message;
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
