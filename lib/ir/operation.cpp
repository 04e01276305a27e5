// Operations, operands and successors, with O(1) use-list updates.
#include "vexil/ir/operation.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "orvan/small_vector.h"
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

namespace {
// The part of a name that is kept: up to its first NUL, and nothing when it is
// made only of digits (the printers number such values themselves). Names
// are short and nearly all start with a letter: one look at the first byte
// settles the digits. A name of up to 16 bytes shows it holds no NUL by a
// few loads; the others, and those that may hold one, are searched byte by
// byte, cheaper than a call for a few bytes.
bool mayHoldNul(const char *p, size_t size) {
  if (size > 16) return true;
  uint64_t a = 0, b = 0;
  if (size >= 8) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + size - 8, 8);
  } else if (size >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + size - 4, 4);
    // Bytes of 0x01 above the four keep the test to the name's bytes.
    a = lo | 0x0101010100000000ull;
    b = hi | 0x0101010100000000ull;
  } else {
    // These three are every byte of a name of up to 3.
    return size != 0 && (p[0] == 0 || p[size / 2] == 0 || p[size - 1] == 0);
  }
  return detail::hasZeroByte(a) || detail::hasZeroByte(b);
}

StringRef keptName(StringRef name) {
  const char *p = name.data();
  size_t size = name.size();
  // Names of up to 16 bytes are checked for a NUL by a few loads.
  if (mayHoldNul(p, size)) {
    for (size_t i = 0; i != size; ++i) {
      if (p[i] == 0) {
        size = i;
        break;
      }
    }
  }
  if (size == 0) return StringRef();
  if (static_cast<unsigned char>(p[0] - '0') <= 9) {
    size_t i = 1;
    while (i != size && static_cast<unsigned char>(p[i] - '0') <= 9) ++i;
    if (i == size) return StringRef();
  }
  return StringRef(p, size);
}
}  // namespace

void Value::setName(StringRef name) {
  // Nearly every name is short, starts with a letter and fits the
  // context's current chunk: it is copied there whole, and the room it
  // took is kept once the copy shows no NUL. Anything else goes the long
  // way.
  detail::ContextImpl &impl = detail::getContextImpl(getContext());
  size_t size = name.size();
  if (size - 1 < 16 && size<impl.nameRoom &&static_cast<unsigned char>(name[0] - '0')> 9)
      [[likely]] {
    char *copy = impl.nameCursor;
    if (detail::copyShortName(name.data(), size, copy)) [[likely]] {
      copy[size] = '\0';
      impl.nameCursor += size + 1;
      impl.nameRoom -= size + 1;
      impl_->name = copy;
      return;
    }
  }
  name = keptName(name);
  impl_->name = name.empty() ? nullptr : getContext()->saveName(name);
}

void Block::setName(StringRef name) { name_ = std::string(keptName(name)); }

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
  // Stored right after the regions, before the operands.
  return *reinterpret_cast<const StringRef *>(regions() + numRegions_);
}

// The trailing objects go in the reverse of their construction, as members
// would. Most operations hold nothing on the heap and no region: one test
// skips the lot.
Operation::~Operation() {
  if ((attrsOnHeap_ | operandsOnHeap_) || numRegions_ != 0) [[unlikely]] {
    if (attrsOnHeap_) delete[] attrs_;
    for (unsigned i = numRegions_; i-- > 0;) regions()[i].~Region();
  }
  for (unsigned i = numSuccessors_; i-- > 0;) successors()[i].~BlockOperand();
  for (unsigned i = numOperands_; i-- > 0;) operands_[i].~OpOperand();
  if (operandsOnHeap_) [[unlikely]]
    ::operator delete(segments());
  for (unsigned i = numResults_; i-- > 0;) results()[i].~OpResultImpl();
}

void Operation::releaseStorage(Operation *op) {
  uint16_t allocationClass = op->allocationClass_;
  detail::getContextImpl(op->getContext()).operations.deallocate(op, allocationClass);
}

void Operation::deallocate(Operation *op) {
  uint16_t allocationClass = op->allocationClass_;
  detail::OperationAllocator &allocator = detail::getContextImpl(op->getContext()).operations;
  op->~Operation();
  allocator.deallocate(op, allocationClass);
}

namespace {
bool byName(const NamedAttribute &a, const NamedAttribute &b) { return a.name < b.name; }

// Dictionaries up to this size are sorted by insertion.
constexpr size_t kInsertionSortLimit = 16;

// A stable sort by name: each entry moves before the entries of a greater
// name only, so equal names keep their order.
void insertionSortByName(NamedAttribute *first, NamedAttribute *last) {
  for (NamedAttribute *i = first + 1; i < last; ++i) {
    if (!byName(*i, i[-1])) continue;
    NamedAttribute moving = *i;
    NamedAttribute *j = i;
    do {
      *j = j[-1];
      --j;
    } while (j != first && byName(moving, j[-1]));
    *j = moving;
  }
}

// The attribute names an operation is made with are nearly always interned
// already (the parser interns them as it reads them): the context's cache
// by address knows them without a call.
StringRef internAttrName(Context *ctx, detail::ContextImpl &impl, StringRef name) {
  StringRef cached = impl.internedByAddress[impl.internedByAddressSlot(name.data())];
  if (cached.data() == name.data() && cached.size() == name.size() && name.data()) return cached;
  return ctx->intern(name);
}
}  // namespace

Operation *Operation::create(Location loc, const OpInfo *info, StringRef name,
                             ArrayRef<Type> resultTypes, ArrayRef<Value> operands,
                             ArrayRef<NamedAttribute> attributes, ArrayRef<Block *> successors,
                             unsigned numRegions, ArrayRef<uint32_t> operandSegments) {
  Context *ctx = loc.getContext();
  assert(ctx && "operations need a location that belongs to a context");
  assert(info && "operations need their table entry, the unregistered one for unknown names");
  bool unregistered = !info->isRegistered();
  detail::ContextImpl &impl = detail::getContextImpl(ctx);

  // Every trailing array but the last is made of 8-byte multiples, so each
  // starts where the one before it ends.
  static_assert(sizeof(Operation) % 8 == 0 && sizeof(detail::OpResultImpl) % 8 == 0 &&
                    sizeof(OpOperand) % 8 == 0 && sizeof(BlockOperand) % 8 == 0 &&
                    sizeof(Region) % 8 == 0 && sizeof(StringRef) % 8 == 0 &&
                    sizeof(NamedAttribute) % 8 == 0,
                "the trailing arrays follow each other unpadded");
  static_assert(alignof(detail::OpResultImpl) <= 8 && alignof(OpOperand) <= 8 &&
                    alignof(BlockOperand) <= 8 && alignof(Region) <= 8 && alignof(StringRef) <= 8 &&
                    alignof(NamedAttribute) <= 8,
                "8-byte offsets suit every trailing array");
  static_assert(alignof(Operation) <= 8, "the allocator hands out storage in 8-byte steps");
  size_t numResults = resultTypes.size();
  size_t numOperands = operands.size();
  size_t numSuccessors = successors.size();
  size_t numAttrs = attributes.size();
  size_t size = sizeof(Operation) + numResults * sizeof(detail::OpResultImpl) +
                numOperands * sizeof(OpOperand) + numSuccessors * sizeof(BlockOperand) +
                numRegions * sizeof(Region) + (unregistered ? sizeof(StringRef) : 0) +
                segmentBytes(operandSegments.size()) + numAttrs * sizeof(NamedAttribute);
  uint16_t allocationClass;
  char *memory = static_cast<char *>(impl.operations.allocate(size, allocationClass));
  auto *op = new (memory) Operation(loc, info);
  op->allocationClass_ = allocationClass;
  // The parts follow each other in the order of the layout: one cursor
  // walks them, rather than an offset per part kept from the start.
  char *cursor = memory + sizeof(Operation);

  op->numResults_ = static_cast<uint32_t>(numResults);
  auto *results = reinterpret_cast<detail::OpResultImpl *>(cursor);
  const Type *types = resultTypes.data();
  // The first result apart: a loop over all of them is split by the
  // compiler into one loop per field, which costs more than the stores for
  // the one result most operations have.
  if (numResults != 0) {
    new (&results[0]) detail::OpResultImpl(types[0], 0);
    for (size_t i = 1; i < numResults; ++i)
      new (&results[i]) detail::OpResultImpl(types[i], static_cast<unsigned>(i));
  }
  cursor += numResults * sizeof(detail::OpResultImpl);

  if (numSuccessors != 0) [[unlikely]] {
    op->numSuccessors_ = static_cast<uint32_t>(numSuccessors);
    auto *successorOperands = reinterpret_cast<BlockOperand *>(cursor);
    for (size_t i = 0; i < numSuccessors; ++i) {
      BlockOperand *successor = new (&successorOperands[i]) BlockOperand();
      successor->owner_ = op;
      successor->set(successors[i]);
    }
    cursor += numSuccessors * sizeof(BlockOperand);
  }

  if (numRegions != 0) {
    op->numRegions_ = numRegions;
    auto *regions = reinterpret_cast<Region *>(cursor);
    for (unsigned i = 0; i < numRegions; ++i) new (&regions[i]) Region(op);
    cursor += numRegions * sizeof(Region);
  }

  if (unregistered) [[unlikely]] {
    new (cursor) StringRef(ctx->intern(name));
    cursor += sizeof(StringRef);
  }

  if (!operandSegments.empty()) [[unlikely]] {
    op->numSegments_ = static_cast<uint32_t>(operandSegments.size());
    std::copy(operandSegments.begin(), operandSegments.end(), reinterpret_cast<uint32_t *>(cursor));
    cursor += segmentBytes(operandSegments.size());
  }

  op->numOperands_ = static_cast<uint32_t>(numOperands);
  auto *operandSlots = reinterpret_cast<OpOperand *>(cursor);
  op->operands_ = operandSlots;
  const Value *values = operands.data();
  for (size_t i = 0; i < numOperands; ++i) {
    // Linked at the head of the value's use list, as OpOperand::set does.
    detail::ValueImpl *value = values[i].getImpl();
    if (!value) [[unlikely]] {
      new (&operandSlots[i]) OpOperand(op);
      continue;
    }
    OpOperand *next = value->firstUse;
    OpOperand *operand = new (&operandSlots[i]) OpOperand(op, value, next, &value->firstUse);
    if (next) next->back_ = &operand->next_;
    value->firstUse = operand;
  }
  cursor += numOperands * sizeof(OpOperand);

  auto *attrs = reinterpret_cast<NamedAttribute *>(cursor);

  op->attrs_ = attrs;
  op->attrCapacity_ = static_cast<uint32_t>(numAttrs);
  if (numAttrs == 0) return op;
  for (size_t i = 0; i < numAttrs; ++i)
    new (&attrs[i])
        NamedAttribute{internAttrName(ctx, impl, attributes[i].name), attributes[i].value};
  size_t kept = numAttrs;
  if (numAttrs > 1) {
    NamedAttribute *attrsEnd = attrs + numAttrs;
    // Already sorted, as the printer writes them, is the common case. A
    // few out of order are put in place by insertion, which is stable and,
    // unlike std::stable_sort, asks the heap for no buffer.
    if (!std::is_sorted(attrs, attrsEnd, byName)) {
      if (numAttrs <= kInsertionSortLimit)
        insertionSortByName(attrs, attrsEnd);
      else
        std::stable_sort(attrs, attrsEnd, byName);
    }
    // A name given twice keeps its last value. Interned names are equal
    // exactly when they are the same bytes.
    kept = 1;
    for (size_t i = 1; i < numAttrs; ++i) {
      if (attrs[kept - 1].name.data() == attrs[i].name.data())
        attrs[kept - 1] = attrs[i];
      else
        attrs[kept++] = attrs[i];
    }
  }
  op->numAttrs_ = static_cast<uint32_t>(kept);
  return op;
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

// Calls fn on root and everything nested in it, outer before inner.
template <typename Fn>
void forEachNested(Operation *root, Fn fn) {
  fn(root);
  orvan::SmallVector<WalkFrame, 8> stack;
  stack.push_back({root, 0, nullptr, nullptr});
  while (!stack.empty()) {
    Operation *o = nextInFrame(stack.back());
    if (!o) {
      stack.pop_back();
      continue;
    }
    fn(o);
    if (o->getNumRegions()) stack.push_back({o, 0, nullptr, nullptr});
  }
}

// Calls fn on everything nested in root and then on root, inner before
// outer; an operation may be unlinked from its block once fn sees it.
template <typename Fn>
void forEachNestedPostOrder(Operation *root, Fn fn) {
  orvan::SmallVector<WalkFrame, 8> stack;
  stack.push_back({root, 0, nullptr, nullptr});
  while (!stack.empty()) {
    Operation *o = nextInFrame(stack.back());
    if (!o) {
      Operation *done = stack.back().op;
      stack.pop_back();
      fn(done);
      continue;
    }
    if (o->getNumRegions())
      stack.push_back({o, 0, nullptr, nullptr});
    else
      fn(o);
  }
}
}  // namespace

void Operation::erase() {
  if (block_) block_->remove(this);
  destroy();
}

void Operation::dropOwnReferences() {
  for (unsigned i = 0; i < numOperands_; ++i) operands_[i].drop();
  for (unsigned i = 0; i < numSuccessors_; ++i) successors()[i].drop();
}

void Operation::unlinkOwnReferences() {
  if (!isPlainLeaf()) [[unlikely]] {
    // The destructor runs and drops the operands again: they must be null.
    dropOwnReferences();
    return;
  }
  for (unsigned i = 0; i < numOperands_; ++i) operands_[i].unlink();
  BlockOperand *successorOperands = successors();
  for (unsigned i = 0; i < numSuccessors_; ++i) successorOperands[i].drop();
}

namespace {
// The blocks still to visit, for the walks below that keep their own stack
// so that deep nesting cannot exhaust the machine stack.
using BlockStack = orvan::SmallVector<Block *, 16>;

void pushBlocksOf(Operation *op, BlockStack &stack) {
  for (Region &region : op->getRegions())
    for (Block &block : region) stack.push_back(&block);
}
}  // namespace

void Operation::unlinkNestedReferences(Block *block) {
  BlockStack stack;
  stack.push_back(block);
  while (!stack.empty()) {
    Block *b = stack.back();
    stack.pop_back();
    for (Operation *op = b->ops_.getFirst(); op; op = op->getNextNode()) {
      op->unlinkOwnReferences();
      if (op->numRegions_ != 0) pushBlocksOf(op, stack);
    }
  }
}

void Operation::freeNested(Block *block) {
  BlockStack stack;
  // Operations holding regions go last, inner before outer: their blocks,
  // emptied by then, go with them.
  orvan::SmallVector<Operation *, 16> holders;
  Context *ctx = nullptr;
  detail::OperationAllocator *allocator = nullptr;
  stack.push_back(block);
  while (!stack.empty()) {
    Block *b = stack.back();
    stack.pop_back();
    Operation *op = b->ops_.getFirst();
    b->ops_.forgetAll();
    b->opOrderValid_ = true;
    while (op) {
      Operation *next = op->getNextNode();
      op->block_ = nullptr;
#ifndef NDEBUG
      for (unsigned i = 0; i < op->numResults_; ++i)
        assert(!op->results()[i].firstUse && "a value freed here is used elsewhere");
#endif
      if (op->isPlainLeaf()) {
        if (op->getContext() != ctx) [[unlikely]] {
          ctx = op->getContext();
          allocator = &detail::getContextImpl(ctx).operations;
        }
        allocator->deallocate(op, op->allocationClass_);
      } else if (op->numRegions_ == 0) {
        deallocate(op);
      } else {
        holders.push_back(op);
        pushBlocksOf(op, stack);
      }
      op = next;
    }
  }
  for (size_t i = holders.size(); i-- > 0;) deallocate(holders[i]);
}

void Operation::freeBackToFront(Block *block, unsigned depth) {
  Operation *op = block->ops_.getLast();
  block->ops_.forgetAll();
  block->opOrderValid_ = true;
  Context *ctx = nullptr;
  detail::OperationAllocator *allocator = nullptr;
  while (op) {
    Operation *prev = op->getPrevNode();
    op->block_ = nullptr;
    detail::OpResultImpl *results = op->results();
    for (unsigned i = 0; i < op->numResults_; ++i)
      while (OpOperand *use = results[i].firstUse) [[unlikely]] use->drop();
    if (op->isPlainLeaf()) {
      for (unsigned i = 0; i < op->numOperands_; ++i) op->operands_[i].unlink();
      BlockOperand *successorOperands = op->successors();
      for (unsigned i = 0; i < op->numSuccessors_; ++i) successorOperands[i].drop();
      if (op->getContext() != ctx) [[unlikely]] {
        ctx = op->getContext();
        allocator = &detail::getContextImpl(ctx).operations;
      }
      allocator->deallocate(op, op->allocationClass_);
    } else {
      op->destroyAtDepth(depth);
    }
    op = prev;
  }
}

void Operation::destroy() {
  assert(!block_ && "destroy a detached operation; erase unlinks it first");
  destroyAtDepth(0);
}

void Operation::destroyAtDepth(unsigned depth) {
  // Most operations hold no region and nothing on the heap: their storage
  // goes straight back once their operands and successors leave the use
  // lists; the members and trailing objects left have nothing to release.
  if (isPlainLeaf()) {
    for (unsigned i = 0; i < numOperands_; ++i) operands_[i].unlink();
    BlockOperand *successorOperands = successors();
    for (unsigned i = 0; i < numSuccessors_; ++i) successorOperands[i].drop();
    releaseStorage(this);
    return;
  }
  dropOwnReferences();
  if (numRegions_ != 0 && depth < kMaxFreeDepth) {
    // The last block first: a value is mostly used in the blocks after
    // the one defining it.
    for (unsigned i = numRegions_; i-- > 0;)
      for (Block *block = regions()[i].getBlocks().getLast(); block; block = block->getPrevNode())
        freeBackToFront(block, depth + 1);
    deallocate(this);
    return;
  }
  for (Region &region : getRegions())
    for (Block &block : region) unlinkNestedReferences(&block);
  destroyDropped(this);
}

void Operation::dropAllReferences() {
  if (numRegions_ == 0) {
    dropOwnReferences();
    return;
  }
  forEachNested(this, [](Operation *op) { op->dropOwnReferences(); });
}

void Operation::destroyDropped(Operation *root) {
  for (Region &region : root->getRegions())
    for (Block &block : region) freeNested(&block);
  deallocate(root);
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

uint32_t *Operation::segments() const {
  if (operandsOnHeap_) [[unlikely]]
    return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(operands_) -
                                        segmentBytes(numSegments_));
  char *end = reinterpret_cast<char *>(regions() + numRegions_);
  return reinterpret_cast<uint32_t *>(end + (isRegistered() ? 0 : sizeof(StringRef)));
}

ArrayRef<uint32_t> Operation::getOperandSegments() const {
  return ArrayRef<uint32_t>(segments(), numSegments_);
}

void Operation::setOperands(ArrayRef<Value> operands, ArrayRef<uint32_t> operandSegments) {
  // The new operands go to the heap with their group sizes in front of
  // them, in one block. They are set, and the sizes copied (they may be
  // this operation's own), before the old ones go: a value may be in both.
  size_t segmentSize = segmentBytes(operandSegments.size());
  char *memory =
      static_cast<char *>(::operator new(segmentSize + operands.size() * sizeof(OpOperand)));
  std::copy(operandSegments.begin(), operandSegments.end(), reinterpret_cast<uint32_t *>(memory));
  auto *fresh = reinterpret_cast<OpOperand *>(memory + segmentSize);
  for (size_t i = 0; i < operands.size(); ++i) {
    new (&fresh[i]) OpOperand(this);
    fresh[i].set(operands[i]);
  }
  for (unsigned i = numOperands_; i-- > 0;) operands_[i].~OpOperand();
  if (operandsOnHeap_) ::operator delete(segments());
  operands_ = fresh;
  operandsOnHeap_ = true;
  numOperands_ = static_cast<unsigned>(operands.size());
  numSegments_ = static_cast<uint32_t>(operandSegments.size());
}

std::pair<unsigned, unsigned> Operation::getOperandGroupStartAndSize(unsigned group) const {
  if (numSegments_ != 0) {
    unsigned start = 0;
    const uint32_t *segments = this->segments();
    for (unsigned i = 0; i < group && i < numSegments_; ++i) start += segments[i];
    if (group >= numSegments_) return {std::min(start, numOperands_), 0};
    unsigned len = segments[group];
    if (start > numOperands_) start = numOperands_;
    if (start + len > numOperands_) len = numOperands_ - start;
    return {start, len};
  }
  switch (info_->operandGroups) {
    case OperandGroups::LeadingValue:
      if (numOperands_ == 0) return {0, 0};
      if (group == 0) return {0, 1};
      return group == 1 ? std::make_pair(1u, numOperands_ - 1) : std::make_pair(numOperands_, 0u);
    case OperandGroups::OneGroup:
      break;
  }
  return group == 0 ? std::make_pair(0u, numOperands_) : std::make_pair(numOperands_, 0u);
}

OperandRange Operation::getOperandGroup(unsigned group) const {
  auto [start, len] = getOperandGroupStartAndSize(group);
  return OperandRange(operands_ + start, len);
}

OperandRange Operation::getSuccessorOperands(unsigned i) const { return getOperandGroup(i + 1); }

NamedAttribute *Operation::findAttrPosition(StringRef name) const {
  return std::lower_bound(attrs_, attrs_ + numAttrs_, name,
                          [](const NamedAttribute &a, StringRef n) { return a.name < n; });
}

Attribute Operation::getAttrBySearch(StringRef name) const {
  const NamedAttribute *end = attrs_ + numAttrs_;
  const NamedAttribute *it = findAttrPosition(name);
  if (it != end && it->name == name) return it->value;
  return Attribute();
}

void Operation::reserveAttrs(uint32_t count) {
  if (count <= attrCapacity_) return;
  uint32_t capacity = std::max<uint32_t>(count, attrCapacity_ * 2);
  auto *fresh = new NamedAttribute[capacity];
  std::copy(attrs_, attrs_ + numAttrs_, fresh);
  if (attrsOnHeap_) delete[] attrs_;
  attrs_ = fresh;
  attrsOnHeap_ = true;
  attrCapacity_ = capacity;
}

void Operation::setAttr(StringRef name, Attribute value) {
  NamedAttribute *it = findAttrPosition(name);
  if (it != attrs_ + numAttrs_ && it->name == name) {
    it->value = value;
  } else {
    NamedAttribute entry{getContext()->intern(name), value};
    if (numAttrs_ == attrCapacity_) {
      size_t at = static_cast<size_t>(it - attrs_);
      reserveAttrs(numAttrs_ + 1);
      it = attrs_ + at;
    }
    std::move_backward(it, attrs_ + numAttrs_, attrs_ + numAttrs_ + 1);
    *it = entry;
    ++numAttrs_;
  }
  if (name == kSymbolAttrName)
    if (Operation *parent = getParentOp()) parent->invalidateSymbolMapCache();
}

void Operation::removeAttr(StringRef name) {
  NamedAttribute *end = attrs_ + numAttrs_;
  NamedAttribute *it = findAttrPosition(name);
  if (it != end && it->name == name) {
    std::move(it + 1, end, it);
    --numAttrs_;
  }
  if (name == kSymbolAttrName)
    if (Operation *parent = getParentOp()) parent->invalidateSymbolMapCache();
}

MutableArrayRef<Region> Operation::getRegions() const {
  return MutableArrayRef<Region>(regions(), numRegions_);
}

Block *Operation::getSuccessor(unsigned i) const { return successors()[i].get(); }

void Operation::setSuccessor(unsigned i, Block *block) { successors()[i].set(block); }

unsigned BlockOperand::getOperandNumber() const {
  unsigned n = 0;
  for (; n < owner_->getNumSuccessors(); ++n)
    if (&owner_->successors()[n] == this) break;
  return n;
}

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
  forEachNestedPostOrder(this, fn);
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

SymbolMap *Operation::getSymbolMapCache() const {
  return numRegions_ != 0 ? regions()[0].symbolMap_ : nullptr;
}

void Operation::setSymbolMapCache(std::unique_ptr<SymbolMap> map) {
  if (numRegions_ == 0) return;
  SymbolMap *&held = regions()[0].symbolMap_;
  delete held;
  held = map.release();
}

void Operation::invalidateSymbolMapCache() {
  if (numRegions_ == 0) return;
  SymbolMap *&held = regions()[0].symbolMap_;
  delete held;
  held = nullptr;
}

}  // namespace vexil
