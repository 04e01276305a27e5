// Line table and chunk splitting of the input text.
#include "source_buffer.h"

#include <utility>

namespace vexil::tool {

// Answers questions about lines from one table of offsets, made on the first call that needs it
// and kept for later ones. getLine uses it to cut out a single line, and splitAtSeparators walks
// the lines and cuts the text around separators. Both return views into the held text, so their
// results must not outlive it.
SourceBuffer::SourceBuffer(std::string name, InputText text)
    : name_(std::move(name)), text_(std::move(text)) {}

const std::vector<size_t> &SourceBuffer::getLineStarts() const {
  if (lineStartsMade_) return lineStarts_;
  // A flag rather than an emptiness test, since empty text leaves the table empty even once made.
  lineStartsMade_ = true;
  // A final line end closes the last line rather than opening an empty one,
  // so "a\n" has one line, as editors and compilers count.
  StringRef text = text_.str();
  for (size_t start = 0; start < text.size();) {
    lineStarts_.push_back(start);
    size_t end = text.find('\n', start);
    if (end == StringRef::npos) break;
    start = end + 1;
  }
  return lineStarts_;
}

std::optional<StringRef> SourceBuffer::getLine(unsigned n) const {
  const std::vector<size_t> &lineStarts = getLineStarts();
  if (n == 0 || n > lineStarts.size()) return std::nullopt;
  StringRef rest = text_.str().substr(lineStarts[n - 1]);
  StringRef line = rest.substr(0, rest.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool isChunkSeparator(StringRef line) {
  constexpr StringRef kSeparator = "// -----";
  if (!line.starts_with(kSeparator)) return false;
  return line.substr(kSeparator.size()).find_first_not_of(" \t\r") == StringRef::npos;
}

std::vector<SourceChunk> SourceBuffer::splitAtSeparators() const {
  std::vector<SourceChunk> chunks;
  StringRef text = text_.str();
  size_t chunkStart = 0;
  unsigned chunkFirstLine = 1;
  for (unsigned n = 1; n <= getNumLines(); ++n) {
    if (!isChunkSeparator(*getLine(n))) continue;
    size_t lineStart = getLineStarts()[n - 1];
    chunks.push_back({text.substr(chunkStart, lineStart - chunkStart), chunkFirstLine});
    size_t next = n < getNumLines() ? getLineStarts()[n] : text.size();
    chunkStart = next;
    chunkFirstLine = n + 1;
  }
  chunks.push_back({text.substr(chunkStart), chunkFirstLine});
  return chunks;
}

}  // namespace vexil::tool
