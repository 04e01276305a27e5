// The indenting output stream: lines are indented lazily, at their first
// text, so that printers only raise and lower the level around bodies.
#include "emit/indented_ostream.h"

#include <algorithm>
#include <cstring>

namespace vexil {

raw_indented_ostream::raw_indented_ostream(raw_ostream &target) : target_(target) {
  // Each write must reach write_impl whole, or a whitespace-only line could be
  // split between two calls and survive.
  SetUnbuffered();
}

raw_indented_ostream &raw_indented_ostream::indent() {
  indentation_ += kIndentStep;
  return *this;
}

raw_indented_ostream &raw_indented_ostream::unindent() {
  indentation_ = std::max(0, indentation_ - kIndentStep);
  return *this;
}

uint64_t raw_indented_ostream::current_pos() const { return target_.tell(); }

void raw_indented_ostream::printPiece(StringRef piece) {
  if (atLineStart_) target_.indent(static_cast<unsigned>(indentation_));
  target_.write(piece.data(), piece.size());
}

namespace {
// The first line end in [p, end), or end. Most pieces are a few bytes, for
// which a plain loop beats a call to the library's search.
const char *findLineEnd(const char *p, const char *end) {
  if (end - p >= 32) {
    const void *found = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return found ? static_cast<const char *>(found) : end;
  }
  while (p != end && *p != '\n') ++p;
  return p;
}
}  // namespace

void raw_indented_ostream::write_impl(const char *data, size_t size) {
  const char *p = data;
  const char *end = data + size;
  for (const char *lineEnd = findLineEnd(p, end); lineEnd != end; lineEnd = findLineEnd(p, end)) {
    StringRef line(p, static_cast<size_t>(lineEnd - p));
    p = lineEnd + 1;
    // A whitespace-only line shrinks to its line end so that no line carries
    // trailing blanks.
    if (line.find_first_not_of(" \t\n\v\f\r") != StringRef::npos) printPiece(line);
    target_.write('\n');
    atLineStart_ = true;
  }
  size_t rest = static_cast<size_t>(end - p);
  if (rest != 0) {
    printPiece(StringRef(p, rest));
    atLineStart_ = false;
  }
}

void raw_indented_ostream::writeLongNumbered(StringRef prefix, uint64_t n, StringRef suffix) {
  target_.write(prefix.data(), prefix.size());
  // An empty prefix with storage: raw_ostream may copy it with memcpy.
  target_.writeNumbered(StringRef("", 0), n);
  target_.write(suffix.data(), suffix.size());
}

}  // namespace vexil
