// The emitter's indenting stream: lines are indented lazily, at their first
// text, so that printers only raise and lower the level around bodies.
#include "indented_ostream.h"

#include <algorithm>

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
  if (atLineStart_) {
    target_.indent(static_cast<unsigned>(indentation_));
    target_ << linePrefix_;
  }
  size_t dropped = std::min(static_cast<size_t>(leadingSpacesToDrop_), piece.size());
  target_ << piece.substr(dropped);
}

void raw_indented_ostream::write_impl(const char *data, size_t size) {
  StringRef text(data, size);
  for (size_t end = text.find('\n'); end != StringRef::npos; end = text.find('\n')) {
    StringRef line = text.substr(0, end);
    text = text.substr(end + 1);
    // A whitespace-only line shrinks to its line end so that no line carries
    // trailing blanks.
    if (line.find_first_not_of(" \t\n\v\f\r") != StringRef::npos || !linePrefix_.empty())
      printPiece(line);
    target_ << '\n';
    atLineStart_ = true;
  }
  if (text.size() > static_cast<size_t>(leadingSpacesToDrop_)) {
    printPiece(text);
    atLineStart_ = false;
  }
}

}  // namespace vexil
