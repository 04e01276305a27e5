// Non-owning views of bytes and of arrays, taken from the standard library.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orvan {

using StringRef = std::string_view;

template <typename T>
using ArrayRef = std::span<const T>;

template <typename T>
using MutableArrayRef = std::span<T>;

}  // namespace orvan
