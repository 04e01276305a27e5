// Numbered-placeholder formatting.
#include "orvan/format.h"

namespace orvan::detail {

// Copies the format text to the output in one pass, replacing each "{N}" whose index is below
// count by calling the writer at that index on its argument, turning "{{" into "{", and leaving
// other braces as they are.
std::string formatImpl(StringRef fmt, void (*const *writers)(std::string &, const void *),
                       const void *const *args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16);
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c == '{' && i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      // The cap stops the index from overflowing on long digit runs.
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && index < 1000000) {
        index = index * 10 + static_cast<size_t>(fmt[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < fmt.size() && fmt[j] == '}' && index < count) {
        writers[index](out, args[index]);
        i = j + 1;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace orvan::detail
