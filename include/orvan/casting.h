// isa / dyn_cast / cast over handle classes (types, attributes, values) and
// operation classes. A class opts in with a static classof.
#pragma once

#include <cassert>
#include <type_traits>

namespace orvan {
namespace detail {
template <typename To, typename From>
To castUnchecked(const From &from) {
  if constexpr (std::is_pointer_v<From>)
    return To(from);
  else
    return To(from.getImpl());
}
}  // namespace detail

template <typename To, typename... More, typename From>
bool isa(const From &from) {
  if constexpr (sizeof...(More) == 0)
    return To::classof(from);
  else
    return To::classof(from) || isa<More...>(from);
}

template <typename To, typename From>
To cast(const From &from) {
  assert(isa<To>(from) && "cast to the wrong class");
  return detail::castUnchecked<To>(from);
}

template <typename To, typename From>
To dyn_cast(const From &from) {
  return isa<To>(from) ? detail::castUnchecked<To>(from) : To();
}

template <typename To, typename From>
bool isa_and_nonnull(const From &from) {
  return static_cast<bool>(from) && isa<To>(from);
}

template <typename To, typename From>
To dyn_cast_or_null(const From &from) {
  return from ? dyn_cast<To>(from) : To();
}

}  // namespace orvan
