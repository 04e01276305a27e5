// Blocks: arguments and a list of operations, the last of which may be a
// terminator; predecessors are the terminators that name the block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvan/small_vector.h"
#include "vexil/ir/intrusive_list.h"
#include "vexil/ir/operation.h"

namespace vexil {

class Region;

class Block : public IntrusiveListNode<Block> {
 public:
  using OpList = IntrusiveList<Operation>;
  using iterator = OpList::iterator;

  Block() = default;
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  // Destroys the operations it holds.
  ~Block();

  Region *getParent() const { return parent_; }
  Operation *getParentOp() const;
  bool isEntryBlock() const;

  // Arguments.
  unsigned getNumArguments() const { return static_cast<unsigned>(args_.size()); }
  BlockArgument getArgument(unsigned i) const { return BlockArgument(args_[i]); }
  std::vector<BlockArgument> getArguments() const;
  std::vector<Type> getArgumentTypes() const;
  BlockArgument addArgument(Type type, Location loc);

  // The label the block was given (`loop` for `^loop`), or empty; a hint for
  // printers like a value's name (see Value::getName).
  StringRef getName() const { return name_; }
  void setName(StringRef name);

  // Operations.
  OpList &getOperations() { return ops_; }
  iterator begin() const { return ops_.begin(); }
  iterator end() const { return ops_.end(); }
  bool empty() const { return ops_.empty(); }
  Operation &front() const { return ops_.front(); }
  Operation &back() const { return ops_.back(); }
  size_t getNumOperations() const { return ops_.size(); }
  // Takes ownership of a detached operation; a null `before` appends.
  void insert(Operation *before, Operation *op) {
    // Appending outside the body of a symbol table, what a parser does for
    // nearly every operation, keeps the numbering and concerns no one else.
    if (before || inSymbolTable_) [[unlikely]] {
      insertWithBookkeeping(before, op);
      return;
    }
    Operation *last = ops_.getLast();
    ops_.push_back(op);
    op->block_ = this;
    if (opOrderValid_) op->orderIndex_ = last ? last->orderIndex_ + 1 : 0;
  }
  void push_back(Operation *op) { insert(nullptr, op); }
  void push_front(Operation *op) { insert(ops_.getFirst(), op); }
  // Unlinks op without destroying it.
  void remove(Operation *op);
  // Destroys every operation of the block, with everything nested in them,
  // at once: the same as erasing them from the last to the first, and
  // their results must likewise have no uses left outside the block. The
  // uses of values defined outside the block, and the successor edges, are
  // released first, so that the operations may go in any order.
  void clear();
  // The last operation when it is a terminator, else null.
  Operation *getTerminator() const;
  // The operations without the terminator (all of them when there is none).
  IteratorRange<iterator> without_terminator() const;

  // Predecessors: one entry per successor slot that names this block.
  class pred_iterator {
   public:
    explicit pred_iterator(BlockOperand *use = nullptr) : use_(use) {}
    Block *operator*() const;
    pred_iterator &operator++() {
      use_ = use_->getNextUse();
      return *this;
    }
    bool operator==(const pred_iterator &o) const { return use_ == o.use_; }
    bool operator!=(const pred_iterator &o) const { return use_ != o.use_; }
    BlockOperand *getUse() const { return use_; }

   private:
    BlockOperand *use_;
  };
  IteratorRange<pred_iterator> getPredecessors() const {
    return {pred_iterator(firstUse_), pred_iterator()};
  }
  bool hasNoPredecessors() const { return firstUse_ == nullptr; }

  // Drops the operands of every nested operation.
  void dropAllReferences();

 private:
  friend class Region;
  friend class Operation;
  // Numbers the operations for Operation::isBeforeInBlock.
  void recomputeOpOrder() const;
  // insert, where the order or a symbol table must hear of the change.
  void insertWithBookkeeping(Operation *before, Operation *op);
  friend class BlockOperand;
  Region *parent_ = nullptr;
  OpList ops_;
  // The arguments' storage comes from the allocator of argsContext_ (the
  // context of the first argument's type or location; the heap without
  // one), of class argsClass_ there: a block of a few arguments then costs
  // no call to the heap.
  orvan::SmallVector<detail::BlockArgumentImpl *, 2> args_;
  Context *argsContext_ = nullptr;
  uint16_t argsClass_ = 0;
  BlockOperand *firstUse_ = nullptr;
  std::string name_;
  // Whether orderIndex_ of the operations rises along the list. An empty
  // block is numbered, and appending keeps it so: a block built in order is
  // never renumbered.
  mutable bool opOrderValid_ = true;
  // Whether parent_ belongs to an operation with the SymbolTable trait;
  // kept by Region.
  bool inSymbolTable_ = false;
};

// Inline: the verifier asks it for nearly every use of a value defined in
// the same block.
inline bool Operation::isBeforeInBlock(const Operation *other) const {
  assert(block_ && block_ == other->block_ && "operations of one block");
  if (!block_->opOrderValid_) [[unlikely]]
    block_->recomputeOpOrder();
  return orderIndex_ < other->orderIndex_;
}

}  // namespace vexil
