// The names that vexil's output uses without declaring them, for the tests
// that compile that output: the fixed-width integers, size_t, ssize_t,
// ptrdiff_t, bool (C), NAN and INFINITY, and in C++ std::tuple, std::tie,
// std::make_tuple and a Tensor class template. The translator never includes
// this header; a program written for real supplies these names itself.
#ifndef VEXIL_TESTS_PRELUDE_H
#define VEXIL_TESTS_PRELUDE_H

// The C headers rather than <cstdint> and <cstddef>: the output names the
// types unqualified, in the global namespace.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus

#include <tuple>

// A tensor of element type T and static extents, stored flat in row-major
// order. An aggregate, so that the brace lists the translator writes for dense
// tensor constants initialise it, also for rank 0 (one element) and for an
// extent of 0 (no element; one is kept to give the array a size).
template <typename T, size_t... Extents>
class Tensor {
 public:
  static constexpr size_t rank = sizeof...(Extents);
  static constexpr size_t count = (size_t{1} * ... * Extents);

  T elements[count == 0 ? 1 : count];

  T &operator[](size_t index) { return elements[index]; }
  const T &operator[](size_t index) const { return elements[index]; }

  template <typename... Indices>
  T &operator()(Indices... indices) {
    static_assert(sizeof...(Indices) == rank, "one index per extent");
    return elements[flatten(indices...)];
  }

 private:
  template <typename... Indices>
  static constexpr size_t flatten(Indices... indices) {
    const size_t extents[] = {Extents..., 1};
    const size_t given[] = {static_cast<size_t>(indices)..., 0};
    size_t flat = 0;
    for (size_t i = 0; i < rank; ++i) flat = flat * extents[i] + given[i];
    return flat;
  }
};

#else  // C

#include <stdbool.h>

#endif

#endif  // VEXIL_TESTS_PRELUDE_H
