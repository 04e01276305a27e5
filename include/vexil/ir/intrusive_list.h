// Doubly linked lists whose links live in the elements: operations of a block
// and blocks of a region. Insertion and removal are O(1) and never move
// elements.
#pragma once

#include <cstddef>
#include <iterator>

namespace vexil {

template <typename T>
class IntrusiveList;

template <typename T>
class IntrusiveListNode {
 public:
  T *getNextNode() const { return next_; }
  T *getPrevNode() const { return prev_; }

 private:
  friend class IntrusiveList<T>;
  T *prev_ = nullptr;
  T *next_ = nullptr;
};

template <typename T>
class IntrusiveList {
 public:
  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T *;
    using reference = T &;
    iterator() = default;
    iterator(T *node, const IntrusiveList *list) : node_(node), list_(list) {}
    T &operator*() const { return *node_; }
    T *operator->() const { return node_; }
    iterator &operator++() {
      node_ = node_->getNextNode();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    iterator &operator--() {
      node_ = node_ ? node_->getPrevNode() : list_->last_;
      return *this;
    }
    bool operator==(const iterator &o) const { return node_ == o.node_; }
    bool operator!=(const iterator &o) const { return node_ != o.node_; }
    T *getNode() const { return node_; }

   private:
    T *node_ = nullptr;
    const IntrusiveList *list_ = nullptr;
  };

  IntrusiveList() = default;
  IntrusiveList(const IntrusiveList &) = delete;
  IntrusiveList &operator=(const IntrusiveList &) = delete;

  iterator begin() const { return iterator(first_, this); }
  iterator end() const { return iterator(nullptr, this); }
  bool empty() const { return first_ == nullptr; }
  size_t size() const { return size_; }
  T &front() const { return *first_; }
  T &back() const { return *last_; }
  T *getFirst() const { return first_; }
  T *getLast() const { return last_; }

  // Inserts node before `before`; a null `before` appends.
  void insert(T *before, T *node) {
    node->prev_ = before ? before->prev_ : last_;
    node->next_ = before;
    if (node->prev_)
      node->prev_->next_ = node;
    else
      first_ = node;
    if (before)
      before->prev_ = node;
    else
      last_ = node;
    ++size_;
  }
  void push_back(T *node) { insert(nullptr, node); }
  void push_front(T *node) { insert(first_, node); }
  // Unlinks node without destroying it.
  void remove(T *node) {
    if (node->prev_)
      node->prev_->next_ = node->next_;
    else
      first_ = node->next_;
    if (node->next_)
      node->next_->prev_ = node->prev_;
    else
      last_ = node->prev_;
    node->prev_ = node->next_ = nullptr;
    --size_;
  }
  // Forgets every node at once, leaving their links as they are: for a
  // list whose nodes are all about to be destroyed.
  void forgetAll() {
    first_ = last_ = nullptr;
    size_ = 0;
  }

 private:
  T *first_ = nullptr;
  T *last_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vexil
