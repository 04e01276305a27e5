// Blocks and regions.
#include "vexil/ir/block.h"

#include "storage.h"
#include "vexil/ir/region.h"
#include "vexil/ir/symbol_table.h"

namespace vexil {

namespace {
// The operation holding region when it keeps a table of symbols: only then
// does a change of the body concern anyone but the block.
Operation *symbolTableOwner(const Region *region) {
  if (!region) return nullptr;
  Operation *owner = region->getParentOp();
  return owner && owner->hasTrait(OpTrait::SymbolTable) ? owner : nullptr;
}

// Changing the body of a symbol table makes its lookup cache stale.
void noteBodyChanged(Region *region) {
  if (Operation *owner = symbolTableOwner(region)) owner->invalidateSymbolMapCache();
}

// After op was appended to block, in the body of the symbol table owner.
// The table holds the first definition of each name in the order of the
// body, which appending at the very end of the body keeps: op's name goes
// in unless an earlier operation has it. A module read one operation at a
// time, looked up between operations, would otherwise rebuild its table
// once per operation.
[[gnu::noinline]] void noteAppendedToSymbolTable(Operation *owner, Region *region, Block *block,
                                                 Operation *op) {
  SymbolMap *map = owner->getSymbolMapCache();
  if (!map) return;
  if (&region->back() != block || &owner->getRegion(owner->getNumRegions() - 1) != region) {
    owner->invalidateSymbolMapCache();
    return;
  }
  if (StringAttr name = SymbolTable::getSymbolNameAttr(op)) map->insertFirst(name, op);
}
}  // namespace

Block::~Block() {
  // Operations that still hold operands here were not dropped by their
  // owner's destroy(); their uses go first so that no use list points at
  // freed memory, then the operations, without recursion however deeply
  // they nest.
  if (!ops_.empty()) {
    Operation::unlinkNestedReferences(this);
    Operation::freeNested(this);
  }
  // Edges and uses left from outside, which only IR that breaks the rules
  // (a branch into another region, a use of an argument there) can have,
  // are dropped, their slots becoming null, rather than left pointing at
  // freed storage: operations may go in any order around a block.
  while (BlockOperand *edge = firstUse_) edge->drop();
  for (detail::BlockArgumentImpl *arg : args_) {
    while (OpOperand *use = arg->firstUse) use->drop();
    arg->~BlockArgumentImpl();
    if (argsContext_)
      detail::getContextImpl(argsContext_).operations.deallocate(arg, argsClass_);
    else
      ::operator delete(arg);
  }
}

Operation *Block::getParentOp() const { return parent_ ? parent_->getParentOp() : nullptr; }

bool Block::isEntryBlock() const { return parent_ && &parent_->front() == this; }

std::vector<BlockArgument> Block::getArguments() const {
  std::vector<BlockArgument> out;
  out.reserve(args_.size());
  for (detail::BlockArgumentImpl *a : args_) out.push_back(BlockArgument(a));
  return out;
}

std::vector<Type> Block::getArgumentTypes() const {
  std::vector<Type> out;
  out.reserve(args_.size());
  for (detail::BlockArgumentImpl *a : args_) out.push_back(a->type);
  return out;
}

BlockArgument Block::addArgument(Type type, Location loc) {
  void *memory;
  if (args_.empty()) {
    argsContext_ = type ? type.getContext() : loc.getContext();
    if (argsContext_)
      memory = detail::getContextImpl(argsContext_)
                   .operations.allocate(sizeof(detail::BlockArgumentImpl), argsClass_);
    else
      memory = ::operator new(sizeof(detail::BlockArgumentImpl));
  } else if (argsContext_) {
    uint16_t cls;
    memory = detail::getContextImpl(argsContext_)
                 .operations.allocate(sizeof(detail::BlockArgumentImpl), cls);
  } else {
    memory = ::operator new(sizeof(detail::BlockArgumentImpl));
  }
  auto *arg =
      new (memory) detail::BlockArgumentImpl(type, static_cast<unsigned>(args_.size()), this, loc);
  args_.push_back(arg);
  return BlockArgument(arg);
}

void Block::insertWithBookkeeping(Operation *before, Operation *op) {
  ops_.insert(before, op);
  op->block_ = this;
  if (!before) {
    // Appending keeps the numbering valid: the new last takes the next
    // number. Removing never breaks it.
    if (opOrderValid_) {
      Operation *prev = op->getPrevNode();
      op->orderIndex_ = prev ? prev->orderIndex_ + 1 : 0;
    }
    if (Operation *owner = symbolTableOwner(parent_))
      noteAppendedToSymbolTable(owner, parent_, this, op);
  } else {
    opOrderValid_ = false;
    noteBodyChanged(parent_);
  }
}

void Block::remove(Operation *op) {
  ops_.remove(op);
  op->block_ = nullptr;
  noteBodyChanged(parent_);
}

void Block::clear() {
  if (ops_.empty()) return;
  Operation::freeBackToFront(this);
  noteBodyChanged(parent_);
}

void Block::recomputeOpOrder() const {
  uint32_t index = 0;
  for (Operation &op : ops_) op.orderIndex_ = index++;
  opOrderValid_ = true;
}

Operation *Block::getTerminator() const {
  if (ops_.empty()) return nullptr;
  Operation *last = ops_.getLast();
  return last->hasTrait(OpTrait::Terminator) ? last : nullptr;
}

IteratorRange<Block::iterator> Block::without_terminator() const {
  if (Operation *t = getTerminator()) return {begin(), iterator(t, &ops_)};
  return {begin(), end()};
}

Block *Block::pred_iterator::operator*() const { return use_->getOwner()->getBlock(); }

void Block::dropAllReferences() {
  for (Operation &op : ops_) op.dropAllReferences();
}

Region::~Region() {
  while (Block *b = blocks_.getFirst()) {
    blocks_.remove(b);
    b->parent_ = nullptr;
    delete b;
  }
  delete symbolMap_;
}

Region *Region::getParentRegion() const {
  return container_ ? container_->getParentRegion() : nullptr;
}

unsigned Region::getRegionNumber() const {
  return static_cast<unsigned>(this - container_->getRegions().data());
}

void Region::setParentOp(Operation *op) {
  container_ = op;
  bool inSymbolTable = symbolTableOwner(this) != nullptr;
  for (Block &block : blocks_) block.inSymbolTable_ = inSymbolTable;
}

void Region::insert(Block *before, Block *block) {
  blocks_.insert(before, block);
  block->parent_ = this;
  block->inSymbolTable_ = symbolTableOwner(this) != nullptr;
  noteBodyChanged(this);
}

void Region::remove(Block *block) {
  blocks_.remove(block);
  block->parent_ = nullptr;
  block->inSymbolTable_ = false;
  noteBodyChanged(this);
}

void Region::takeBody(Region &other) {
  while (Block *b = other.blocks_.getFirst()) {
    other.remove(b);
    push_back(b);
  }
}

IteratorRange<Region::op_iterator> Region::getOps() const {
  Block *first = blocks_.getFirst();
  return {op_iterator(first, first && !first->empty() ? &first->front() : nullptr),
          op_iterator(nullptr, nullptr)};
}

void Region::dropAllReferences() {
  for (Block &b : blocks_) b.dropAllReferences();
}

}  // namespace vexil
