// Formatting with numbered placeholders: "v{0}" with 7 gives "v7".
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <type_traits>

#include "orvan/string_ref.h"

namespace orvan {
namespace detail {

inline void appendFormatArg(std::string &out, StringRef s) { out.append(s); }
inline void appendFormatArg(std::string &out, const char *s) { out.append(s); }
inline void appendFormatArg(std::string &out, const std::string &s) { out.append(s); }
inline void appendFormatArg(std::string &out, char c) { out.push_back(c); }
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
inline void appendFormatArg(std::string &out, T n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  out.append(buf, r.ptr);
}

std::string formatImpl(StringRef fmt, void (*const *writers)(std::string &, const void *),
                       const void *const *args, size_t count);

}  // namespace detail

// Replaces each "{N}" in fmt by the text of argument N (from 0); "{{" writes
// "{". A placeholder naming no argument is written unchanged.
template <typename... Args>
std::string format(StringRef fmt, const Args &...args) {
  using Writer = void (*)(std::string &, const void *);
  const void *ptrs[sizeof...(Args) + 1] = {static_cast<const void *>(&args)..., nullptr};
  Writer writers[sizeof...(Args) + 1] = {[](std::string &out, const void *p) {
                                           detail::appendFormatArg(out,
                                                                   *static_cast<const Args *>(p));
                                         }...,
                                         nullptr};
  return detail::formatImpl(fmt, writers, ptrs, sizeof...(Args));
}

}  // namespace orvan
