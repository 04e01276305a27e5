// The input text with its line table: diagnostics quote lines by number and
// --split-input-file cuts the text at separator lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "orvan/string_ref.h"

namespace vexil::tool {

using orvan::StringRef;

// A piece of the input and the number its first line has in the whole file.
struct SourceChunk {
  StringRef text;
  unsigned firstLine;
};

class SourceBuffer {
 public:
  SourceBuffer(std::string name, InputText text);

  const std::string &getName() const { return name_; }
  StringRef getText() const { return text_.str(); }
  // The text before p has been read: see InputText::releaseBefore.
  void releaseBefore(const char *p) const { text_.releaseBefore(p); }
  unsigned getNumLines() const { return static_cast<unsigned>(getLineStarts().size()); }
  // Line n (from 1) without its line end; nothing when the file has no such
  // line.
  std::optional<StringRef> getLine(unsigned n) const;
  // The pieces between lines reading "// -----" (trailing blanks allowed);
  // the separator lines belong to no piece. Without separators, one piece.
  std::vector<SourceChunk> splitAtSeparators() const;

 private:
  // Made on first use: a run without diagnostics and without splitting
  // never needs it.
  const std::vector<size_t> &getLineStarts() const;

  std::string name_;
  InputText text_;
  mutable std::vector<size_t> lineStarts_;
  mutable bool lineStartsMade_ = false;
};

// Whether a line (without its line end) separates chunks of a split input.
bool isChunkSeparator(StringRef line);

}  // namespace vexil::tool
