// A vector that holds its first N elements inline and only then allocates.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace orvan {

// Restricted to trivially copyable elements, which is all its users need.
template <typename T, size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallVector() = default;
  SmallVector(const SmallVector &) = delete;
  SmallVector &operator=(const SmallVector &) = delete;

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // True while no element has gone to the heap.
  bool isInline() const { return heap_.empty(); }

  void push_back(T v) {
    if (size_ < N && heap_.empty()) {
      inline_[size_++] = v;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_, inline_ + size_);
    heap_.push_back(v);
    ++size_;
  }
  // Once on the heap the elements stay there until the vector empties.
  void pop_back() {
    --size_;
    if (!heap_.empty()) heap_.pop_back();
  }
  T *data() { return heap_.empty() ? inline_ : heap_.data(); }
  const T *data() const { return heap_.empty() ? inline_ : heap_.data(); }
  T &back() { return data()[size_ - 1]; }
  const T &back() const { return data()[size_ - 1]; }
  T &operator[](size_t i) { return data()[i]; }
  const T &operator[](size_t i) const { return data()[i]; }
  T *begin() { return data(); }
  T *end() { return data() + size_; }
  const T *begin() const { return data(); }
  const T *end() const { return data() + size_; }
  // Back to the inline elements.
  void clear() {
    size_ = 0;
    heap_.clear();
  }

 private:
  T inline_[N];
  size_t size_ = 0;
  std::vector<T> heap_;
};

}  // namespace orvan
