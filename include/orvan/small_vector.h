// A vector that holds its first N elements inline and only then allocates.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace orvan {

// Restricted to trivially copyable elements, which is all its users need:
// elements move by memcpy, and the inline room is left uninitialized, so
// that a parser making one of these per operation pays nothing for the
// room it does not use.
template <typename T, size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(N > 0);

 public:
  SmallVector() = default;
  SmallVector(const SmallVector &) = delete;
  SmallVector &operator=(const SmallVector &) = delete;
  ~SmallVector() {
    if (!isInline()) std::free(data_);
  }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // True while no element has gone to the heap.
  bool isInline() const { return data_ == inlineData(); }

  void push_back(const T &v) {
    if (size_ == capacity_)
      grow(v);
    else
      std::memcpy(static_cast<void *>(data_ + size_), &v, sizeof(T));
    ++size_;
  }
  // Once on the heap the elements stay there until clear().
  void pop_back() { --size_; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  T &back() { return data_[size_ - 1]; }
  const T &back() const { return data_[size_ - 1]; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }
  // Back to the inline elements.
  void clear() {
    if (!isInline()) std::free(data_);
    data_ = inlineData();
    capacity_ = N;
    size_ = 0;
  }

 private:
  T *inlineData() const {
    return std::launder(reinterpret_cast<T *>(const_cast<unsigned char *>(inline_)));
  }
  // Doubles the room and appends v, which may be an element of this vector.
  void grow(const T &v) {
    size_t capacity = capacity_ * 2;
    void *memory = std::malloc(capacity * sizeof(T));
    if (!memory) throw std::bad_alloc();
    std::memcpy(static_cast<char *>(memory) + size_ * sizeof(T), &v, sizeof(T));
    std::memcpy(memory, data_, size_ * sizeof(T));
    if (!isInline()) std::free(data_);
    data_ = static_cast<T *>(memory);
    capacity_ = capacity;
  }

  alignas(T) unsigned char inline_[N * sizeof(T)];
  T *data_ = inlineData();
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace orvan
