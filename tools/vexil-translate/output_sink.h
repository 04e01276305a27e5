// Where the tool's output text goes while it is made: straight into a
// temporary file beside a regular output file, renamed over it on success,
// or else into memory, written out whole on success. A sink that is
// destroyed without a successful commit leaves no trace: the temporary file
// is removed and the output file, if any, is as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvan/raw_ostream.h"
#include "vexil/text/printer.h"

namespace vexil::tool {

using orvan::raw_ostream;

class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink &) = delete;
  OutputSink &operator=(const OutputSink &) = delete;
  virtual ~OutputSink();

  // The stream the text is written to.
  virtual raw_ostream &stream() = 0;
  // Bytes written so far: a mark that cutBack can return to.
  uint64_t tell() { return stream().tell(); }
  // Drops every byte written after mark, a value tell returned.
  virtual void cutBack(uint64_t mark) = 0;
  // Makes the text written after mark (a value tell returned) header
  // followed by that text with edits made, their offsets counted from mark
  // and in increasing order; writing goes on after it. Memory beyond the
  // header and the replacements stays small whatever the size of the text.
  virtual void rewrite(uint64_t mark, StringRef header, const std::vector<TextEdit> &edits) = 0;
  // The last byte written, or nothing while nothing is.
  virtual std::optional<char> lastByte() = 0;
  // Makes the output final: renames the temporary file over the output, or
  // writes the text held in memory. False, with a message such as "cannot
  // write 'out.cpp': No space left on device", when that or an earlier
  // write failed; the output is then as it was.
  virtual bool commit(std::string &error) = 0;
};

// The sink for the output path ("-" is standard output). sizeHint is about
// how much text will be written. A regular file, or one that does not exist
// yet, is written as it is made; standard output, devices and pipes are
// held in memory, since nothing may reach them unless the run succeeds.
// Never fails: an output that cannot be opened reports why at commit, as it
// would if it were written only then.
std::unique_ptr<OutputSink> openOutputSink(const std::string &path, size_t sizeHint);

// A sink that keeps nothing and cannot be committed, for a run that has
// already failed and goes on only to report what later input holds.
std::unique_ptr<OutputSink> makeDiscardingSink();

}  // namespace vexil::tool
