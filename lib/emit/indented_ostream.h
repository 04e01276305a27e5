// The output stream of the emitters: indents every line that receives text and
// forwards everything at once to the wrapped stream.
#pragma once

#include <string>

#include "orvan/raw_ostream.h"

namespace vexil {

using orvan::raw_ostream;
using orvan::StringRef;

// Final, so that the printers' writes reach write_impl without a virtual
// call: the emitter writes a few bytes at a time.
class raw_indented_ostream final : public raw_ostream {
 public:
  static constexpr int kIndentStep = 2;

  explicit raw_indented_ostream(raw_ostream &target);

  // Most of what the printers write is a short piece in the middle of a
  // line: with no indentation to add and no line end to look at, it goes
  // to the target at once, here, inline. The rest takes write_impl.
  raw_indented_ostream &write(const char *data, size_t size) {
    if (size <= kShortPiece && size != 0) {
      const char *lineEnd = findShortLineEnd(data, size);
      if (!atLineStart_) {
        // Text in the middle of a line, which may end it: a line end
        // alone, or after text that starts with no blank (so the line is
        // not whitespace-only), goes as it is.
        if (!lineEnd || (lineEnd == data + size - 1 && (size == 1 || !isBlank(data[0])))) {
          target_.write(data, size);
          if (lineEnd) atLineStart_ = true;
          return *this;
        }
      } else if (!lineEnd && !isBlank(data[0])) {
        // The first text of a line: its indentation, then the text.
        target_.indent(static_cast<unsigned>(indentation_));
        target_.write(data, size);
        atLineStart_ = false;
        return *this;
      }
    }
    raw_ostream::write(data, size);
    return *this;
  }
  raw_indented_ostream &write(char c) { return write(&c, 1); }
  // Text that holds no line end (a type's text, an operator, a separator):
  // the indentation if the line has none yet, then the text, with no
  // search for a line end.
  raw_indented_ostream &writeInLine(StringRef text) {
    if (text.empty()) return *this;
    if (atLineStart_) {
      target_.indent(static_cast<unsigned>(indentation_));
      atLineStart_ = false;
    }
    target_.write(text.data(), text.size());
    return *this;
  }
  // A prefix without line ends and a decimal number, as one piece: in the
  // middle of a line spelled straight into the target's buffer.
  raw_indented_ostream &writeNumbered(StringRef prefix, uint64_t n) {
    if (!atLineStart_) {
      target_.writeNumbered(prefix, n);
      return *this;
    }
    raw_ostream::writeNumbered(prefix, n);
    return *this;
  }
  // The same followed by suffix, which holds no line end either: the
  // indentation if the line has none yet, then the name and the suffix.
  // The prefix must not start with a blank.
  raw_indented_ostream &writeNumberedInLine(StringRef prefix, uint64_t n, StringRef suffix) {
    if (atLineStart_) {
      target_.indent(static_cast<unsigned>(indentation_));
      atLineStart_ = false;
    }
    target_.writeNumbered(prefix, n, suffix);
    return *this;
  }
  // The same for a prefix that stands behind kPaddedPieceMaxPad blanks in
  // `padded`: at the start of a line the indentation comes from those
  // blanks, in the same piece, when it fits them and the piece stays
  // short enough for the target's inline path.
  static constexpr size_t kPaddedPieceMaxPad = 8;
  [[gnu::always_inline]] raw_indented_ostream &writePaddedNumberedInLine(StringRef padded,
                                                                         size_t pad, uint64_t n,
                                                                         StringRef suffix) {
    const char *prefix = padded.data() + pad;
    size_t size = padded.size() - pad;
    if (atLineStart_) {
      atLineStart_ = false;
      auto blanks = static_cast<size_t>(indentation_);
      if (indentation_ >= 0 && blanks <= pad && size + blanks <= kInlineNumberedPrefix) {
        prefix -= blanks;
        size += blanks;
      } else {
        target_.indent(static_cast<unsigned>(indentation_));
      }
    }
    if (n >= 100) {
      writeLongNumbered(StringRef(prefix, size), n, suffix);
      return *this;
    }
    target_.writeNumbered(StringRef(prefix, size), n, suffix);
    return *this;
  }
  // Text that starts with no blank and whose only line end is its last byte
  // (";\n", "\n"): in the middle of a line it goes as it is and ends the
  // line.
  raw_indented_ostream &endLine(StringRef text) {
    if (!atLineStart_) {
      target_.write(text.data(), text.size());
      atLineStart_ = true;
      return *this;
    }
    return write(text.data(), text.size());
  }
  raw_indented_ostream &operator<<(StringRef s) { return write(s.data(), s.size()); }
  // Inline always, so that a literal's length is counted by the compiler.
  [[gnu::always_inline]] raw_indented_ostream &operator<<(const char *s) {
    return *this << StringRef(s);
  }
  raw_indented_ostream &operator<<(const std::string &s) { return write(s.data(), s.size()); }
  raw_indented_ostream &operator<<(char c) { return write(&c, 1); }
  using raw_ostream::operator<<;

  raw_indented_ostream &indent();
  raw_indented_ostream &unindent();
  // Text written here bypasses indentation (block labels start in column 0).
  raw_ostream &getOStream() const { return target_; }
  raw_ostream &underlyingStream() const { return target_; }
  int getIndentation() const { return indentation_; }
  bool isAtLineStart() const { return atLineStart_; }

 private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override;
  void printPiece(StringRef piece);
  // writeNumbered(prefix, n, suffix) on the target for a number that
  // raw_ostream spells out of line, where it would copy the prefix byte by
  // byte: the prefix goes as one piece first.
  [[gnu::noinline]] void writeLongNumbered(StringRef prefix, uint64_t n, StringRef suffix);

  static constexpr size_t kShortPiece = 32;
  // The longest prefix that raw_ostream::writeNumbered spells inline (a
  // longer one is only slower).
  static constexpr size_t kInlineNumberedPrefix = 16;
  static const char *findShortLineEnd(const char *data, size_t size) {
    for (size_t i = 0; i < size; ++i)
      if (data[i] == '\n') return data + i;
    return nullptr;
  }
  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  int indentation_ = 0;
  bool atLineStart_ = true;
  raw_ostream &target_;
};

}  // namespace vexil
