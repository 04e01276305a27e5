// Regions: the lists of blocks that operations hold.
#pragma once

#include "vexil/ir/block.h"

namespace vexil {

// The blocks of a region in order.
using BlockList = IntrusiveList<Block>;

class Region {
 public:
  using iterator = BlockList::iterator;

  Region() = default;
  explicit Region(Operation *container) : container_(container) {}
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
  ~Region();

  Operation *getParentOp() const { return container_; }
  void setParentOp(Operation *op);
  // The region that holds the operation holding this one, or null.
  Region *getParentRegion() const;
  unsigned getRegionNumber() const;

  BlockList &getBlocks() { return blocks_; }
  iterator begin() const { return blocks_.begin(); }
  iterator end() const { return blocks_.end(); }
  bool empty() const { return blocks_.empty(); }
  size_t getNumBlocks() const { return blocks_.size(); }
  bool hasOneBlock() const { return blocks_.size() == 1; }
  Block &front() const { return blocks_.front(); }
  Block &back() const { return blocks_.back(); }
  // Takes ownership of a detached block; a null `before` appends.
  void insert(Block *before, Block *block);
  void push_back(Block *block) { insert(nullptr, block); }
  // Unlinks a block without destroying it.
  void remove(Block *block);
  // Moves every block of `other` to the end of this region.
  void takeBody(Region &other);

  // The operations of all blocks, in block order.
  class op_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Operation;
    using difference_type = std::ptrdiff_t;
    using pointer = Operation *;
    using reference = Operation &;
    op_iterator(Block *block, Operation *op) : block_(block), op_(op) { skipEmpty(); }
    Operation &operator*() const { return *op_; }
    Operation *operator->() const { return op_; }
    op_iterator &operator++() {
      op_ = op_->getNextNode();
      skipEmpty();
      return *this;
    }
    bool operator==(const op_iterator &o) const { return op_ == o.op_; }
    bool operator!=(const op_iterator &o) const { return op_ != o.op_; }

   private:
    void skipEmpty() {
      while (!op_ && block_) {
        block_ = block_->getNextNode();
        op_ = block_ ? (block_->empty() ? nullptr : &block_->front()) : nullptr;
      }
    }
    Block *block_;
    Operation *op_;
  };
  IteratorRange<op_iterator> getOps() const;

  void dropAllReferences();

 private:
  friend class Operation;
  Operation *container_ = nullptr;
  BlockList blocks_;
  // The symbol lookup cache of container_, owned here, in its first region
  // only (see Operation::getSymbolMapCache).
  SymbolMap *symbolMap_ = nullptr;
};

// Inline: the verifier and the C writer ask for the regions of nearly every
// operation that holds one.
inline Region &Operation::getRegion(unsigned i) const { return regions()[i]; }

}  // namespace vexil
