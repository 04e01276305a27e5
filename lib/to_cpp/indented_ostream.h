// The emitter's output stream: indents every line that receives text and
// forwards everything at once to the wrapped stream.
#pragma once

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

  int indentation_ = 0;
  int leadingSpacesToDrop_ = 0;
  StringRef linePrefix_;
  bool atLineStart_ = true;
  raw_ostream &target_;
};

}  // namespace vexil
