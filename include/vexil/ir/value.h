// SSA values (operation results and block arguments) and their use lists.
// Adding or removing a use is O(1).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

#include "vexil/ir/location.h"
#include "vexil/ir/types.h"

namespace vexil {

class Block;
class Operation;
class OpOperand;

namespace detail {
struct ValueImpl {
  enum class Kind : uint8_t { Result, BlockArgument };
  ValueImpl(Kind valueKind, Type valueType, unsigned number)
      : type(valueType), index(number), kind(valueKind) {}
  Type type;
  OpOperand *firstUse = nullptr;
  // The name the input or the builder gave, kept by the context and ended
  // by a NUL; null when the value has none.
  const char *name = nullptr;
  unsigned index;
  Kind kind;
};
// The results of an operation lie in order right after it in memory, so a
// result finds its operation from its number and keeps no pointer to it.
struct OpResultImpl : ValueImpl {
  OpResultImpl(Type valueType, unsigned number) : ValueImpl(Kind::Result, valueType, number) {}
  Operation *getOwner() const;  // in operation.h
};
struct BlockArgumentImpl : ValueImpl {
  BlockArgumentImpl(Type valueType, unsigned number, Block *block, Location location)
      : ValueImpl(Kind::BlockArgument, valueType, number), owner(block), loc(location) {}
  Block *owner;
  Location loc;
};
}  // namespace detail

// Iterates the uses (OpOperand) of a value.
class ValueUseIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = OpOperand;
  using difference_type = std::ptrdiff_t;
  using pointer = OpOperand *;
  using reference = OpOperand &;
  explicit ValueUseIterator(OpOperand *use = nullptr) : use_(use) {}
  OpOperand &operator*() const { return *use_; }
  OpOperand *operator->() const { return use_; }
  ValueUseIterator &operator++();
  bool operator==(const ValueUseIterator &o) const { return use_ == o.use_; }
  bool operator!=(const ValueUseIterator &o) const { return use_ != o.use_; }

 private:
  OpOperand *use_;
};

template <typename It>
struct IteratorRange {
  It b, e;
  It begin() const { return b; }
  It end() const { return e; }
  bool empty() const { return b == e; }
};

class Value {
 public:
  Value() = default;
  Value(detail::ValueImpl *impl) : impl_(impl) {}

  explicit operator bool() const { return impl_ != nullptr; }
  bool operator==(Value o) const { return impl_ == o.impl_; }
  bool operator!=(Value o) const { return impl_ != o.impl_; }
  detail::ValueImpl *getImpl() const { return impl_; }
  static bool classof(Value) { return true; }

  Type getType() const { return impl_->type; }
  void setType(Type t) { impl_->type = t; }
  Context *getContext() const { return impl_->type.getContext(); }
  // The operation that defines the value; null for a block argument.
  Operation *getDefiningOp() const;
  // The block holding the defining operation, or the argument's block.
  Block *getParentBlock() const;
  Location getLoc() const;

  // The name the value was given (`sum` for `%sum`, without the `%`), or
  // empty. Names are hints for printers: they carry no meaning, may repeat,
  // and a name made only of digits is never kept. setName copies the name into
  // the value's context up to its first NUL; an empty name clears it.
  StringRef getName() const {
    return impl_->name ? StringRef(impl_->name, std::strlen(impl_->name)) : StringRef();
  }
  bool hasName() const { return impl_->name != nullptr; }
  void setName(StringRef name);

  IteratorRange<ValueUseIterator> getUses() const {
    return {ValueUseIterator(impl_->firstUse), ValueUseIterator()};
  }
  bool use_empty() const { return impl_->firstUse == nullptr; }
  bool hasOneUse() const;
  // Points every use of this value at `other`.
  void replaceAllUsesWith(Value other);

 protected:
  detail::ValueImpl *impl_ = nullptr;
};

class OpResult : public Value {
 public:
  OpResult() = default;
  explicit OpResult(detail::ValueImpl *impl) : Value(impl) {}
  Operation *getOwner() const { return static_cast<detail::OpResultImpl *>(impl_)->getOwner(); }
  unsigned getResultNumber() const { return impl_->index; }
  static bool classof(Value v) { return v && v.getImpl()->kind == detail::ValueImpl::Kind::Result; }
};

class BlockArgument : public Value {
 public:
  BlockArgument() = default;
  explicit BlockArgument(detail::ValueImpl *impl) : Value(impl) {}
  Block *getOwner() const { return static_cast<detail::BlockArgumentImpl *>(impl_)->owner; }
  unsigned getArgNumber() const { return impl_->index; }
  Location getLoc() const { return static_cast<detail::BlockArgumentImpl *>(impl_)->loc; }
  static bool classof(Value v) {
    return v && v.getImpl()->kind == detail::ValueImpl::Kind::BlockArgument;
  }
};

// One operand slot of an operation, linked into its value's use list.
class OpOperand {
 public:
  OpOperand() = default;
  OpOperand(const OpOperand &) = delete;
  OpOperand &operator=(const OpOperand &) = delete;
  ~OpOperand() { drop(); }

  Value get() const { return Value(value_); }
  void set(Value v);
  // Unlinks the operand from its value's use list; the operand becomes null.
  void drop();
  Operation *getOwner() const { return owner_; }
  unsigned getOperandNumber() const;
  OpOperand *getNextUse() const { return next_; }

 private:
  friend class Operation;
  // An operand of owner made in place, null or already linked as the head
  // of value's use list (the caller links the rest).
  explicit OpOperand(Operation *owner) : owner_(owner) {}
  OpOperand(Operation *owner, detail::ValueImpl *value, OpOperand *next, OpOperand **back)
      : value_(value), owner_(owner), next_(next), back_(back) {}
  // Takes the operand out of its value's use list, leaving its own fields
  // as they are: for an operand whose storage is about to be released.
  void unlink() {
    if (!value_) return;
    *back_ = next_;
    if (next_) next_->back_ = back_;
  }
  detail::ValueImpl *value_ = nullptr;
  Operation *owner_ = nullptr;
  OpOperand *next_ = nullptr;
  OpOperand **back_ = nullptr;  // the link that points at this operand
};

// One successor slot of a terminator, linked into the target block's list
// of predecessor edges.
class BlockOperand {
 public:
  BlockOperand() = default;
  BlockOperand(const BlockOperand &) = delete;
  BlockOperand &operator=(const BlockOperand &) = delete;
  ~BlockOperand() { drop(); }

  Block *get() const { return block_; }
  void set(Block *block);
  void drop();
  Operation *getOwner() const { return owner_; }
  unsigned getOperandNumber() const;
  BlockOperand *getNextUse() const { return next_; }

 private:
  friend class Operation;
  Block *block_ = nullptr;
  Operation *owner_ = nullptr;
  BlockOperand *next_ = nullptr;
  BlockOperand **back_ = nullptr;
};

inline ValueUseIterator &ValueUseIterator::operator++() {
  use_ = use_->getNextUse();
  return *this;
}

// A contiguous run of operands, seen as values.
class OperandRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    iterator() = default;
    explicit iterator(const OpOperand *p) : p_(p) {}
    Value operator*() const { return p_->get(); }
    iterator &operator++() {
      ++p_;
      return *this;
    }
    iterator operator++(int) {
      iterator o = *this;
      ++p_;
      return o;
    }
    iterator &operator--() {
      --p_;
      return *this;
    }
    iterator operator+(difference_type n) const { return iterator(p_ + n); }
    difference_type operator-(const iterator &o) const { return p_ - o.p_; }
    bool operator==(const iterator &o) const { return p_ == o.p_; }
    bool operator!=(const iterator &o) const { return p_ != o.p_; }

   private:
    const OpOperand *p_ = nullptr;
  };
  OperandRange() = default;
  OperandRange(const OpOperand *begin, size_t size) : begin_(begin), size_(size) {}
  iterator begin() const { return iterator(begin_); }
  iterator end() const { return iterator(begin_ + size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Value operator[](size_t i) const { return begin_[i].get(); }
  Value front() const { return begin_[0].get(); }
  std::vector<Type> getTypes() const;

 private:
  const OpOperand *begin_ = nullptr;
  size_t size_ = 0;
};

// The results of an operation.
class ResultRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OpResult;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = OpResult;
    iterator() = default;
    explicit iterator(detail::OpResultImpl *p) : p_(p) {}
    OpResult operator*() const { return OpResult(p_); }
    iterator &operator++() {
      ++p_;
      return *this;
    }
    difference_type operator-(const iterator &o) const { return p_ - o.p_; }
    bool operator==(const iterator &o) const { return p_ == o.p_; }
    bool operator!=(const iterator &o) const { return p_ != o.p_; }

   private:
    detail::OpResultImpl *p_ = nullptr;
  };
  ResultRange() = default;
  ResultRange(detail::OpResultImpl *begin, size_t size) : begin_(begin), size_(size) {}
  iterator begin() const { return iterator(begin_); }
  iterator end() const { return iterator(begin_ + size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  OpResult operator[](size_t i) const { return OpResult(begin_ + i); }
  std::vector<Type> getTypes() const;

 private:
  detail::OpResultImpl *begin_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vexil

template <>
struct std::hash<vexil::Value> {
  size_t operator()(vexil::Value v) const { return std::hash<const void *>()(v.getImpl()); }
};
template <>
struct std::hash<vexil::OpResult> {
  size_t operator()(vexil::OpResult v) const { return std::hash<const void *>()(v.getImpl()); }
};
template <>
struct std::hash<vexil::BlockArgument> {
  size_t operator()(vexil::BlockArgument v) const { return std::hash<const void *>()(v.getImpl()); }
};
