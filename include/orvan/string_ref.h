// Non-owning views of bytes and of arrays.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

using StringRef = std::string_view;

// A read-only view of contiguous elements. Unlike std::span in C++20 it can
// be made from a braced list, which keeps builder calls short; such a view
// must not outlive the full expression that holds the list.
template <typename T>
class ArrayRef {
 public:
  using value_type = T;
  using iterator = const T *;
  using const_iterator = const T *;
  using size_type = size_t;

  constexpr ArrayRef() = default;
  constexpr ArrayRef(const T *data, size_t size) : data_(data), size_(size) {}
  // Both pointers must belong to one array with end not before begin; a negative difference would
  // wrap to a huge size.
  constexpr ArrayRef(const T *begin, const T *end)
      : data_(begin), size_(static_cast<size_t>(end - begin)) {}
  // A single element.
  constexpr ArrayRef(const T &one) : data_(&one), size_(1) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  ArrayRef(std::initializer_list<T> list) : data_(list.begin()), size_(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // Borrows the vector's storage, so anything that reallocates or destroys the vector leaves the
  // view dangling.
  template <typename A>
  ArrayRef(const std::vector<T, A> &v) : data_(v.data()), size_(v.size()) {}
  template <size_t N>
  constexpr ArrayRef(const std::array<T, N> &a) : data_(a.data()), size_(N) {}
  template <size_t N>
  constexpr ArrayRef(const T (&a)[N]) : data_(a), size_(N) {}
  // Two span overloads are needed because template deduction does not look through the conversion
  // from span<T> to span<const T>.
  template <size_t E>
  constexpr ArrayRef(std::span<const T, E> s) : data_(s.data()), size_(s.size()) {}
  template <size_t E>
  constexpr ArrayRef(std::span<T, E> s) : data_(s.data()), size_(s.size()) {}

  constexpr const T *data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const T *begin() const { return data_; }
  constexpr const T *end() const { return data_ + size_; }
  constexpr const T &operator[](size_t i) const { return data_[i]; }
  constexpr const T &front() const { return data_[0]; }
  // Needs a non-empty view: with size 0 the index wraps around to SIZE_MAX.
  constexpr const T &back() const { return data_[size_ - 1]; }
  // Out-of-range requests are clamped instead of failing. On 5 elements, subspan(3, 10) yields the
  // last 2, and subspan(9) moves offset to 5 and yields an empty view.
  constexpr ArrayRef subspan(size_t offset, size_t count = SIZE_MAX) const {
    if (offset > size_) offset = size_;
    // Compared with what remains rather than as offset + count, which would overflow for the
    // default SIZE_MAX. The clamp above keeps this subtraction from wrapping.
    if (count > size_ - offset) count = size_ - offset;
    return ArrayRef(data_ + offset, count);
  }
  constexpr ArrayRef drop_front(size_t n = 1) const { return subspan(n); }
  constexpr ArrayRef first(size_t n) const { return subspan(0, n); }
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  operator std::span<const T>() const { return std::span<const T>(data_, size_); }
  // Compares elements with T's own ==, not addresses, so any two empty views are equal.
  bool operator==(const ArrayRef &o) const {
    if (size_ != o.size_) return false;
    for (size_t i = 0; i < size_; ++i)
      if (!(data_[i] == o.data_[i])) return false;
    return true;
  }

 private:
  const T *data_ = nullptr;
  size_t size_ = 0;
};

// Being a plain std::span, this has no clamping: its subspan requires offset and count to be in
// range.
template <typename T>
using MutableArrayRef = std::span<T>;

}  // namespace orvan
