// Writes diagnostics as a C compiler does: "file:line:col: error: message",
// then the source line and a caret under the column.
#pragma once

#include "orvan/raw_ostream.h"
#include "source_buffer.h"
#include "vexil/ir/diagnostics.h"

namespace vexil::tool {

class DiagnosticPrinter {
 public:
  DiagnosticPrinter(orvan::raw_ostream &os, const SourceBuffer &source, bool useColour)
      : os_(os), source_(source), useColour_(useColour) {}

  void print(const Diagnostic &diag);

 private:
  void printExcerpt(StringRef line, unsigned lineNumber, unsigned column);

  orvan::raw_ostream &os_;
  const SourceBuffer &source_;
  bool useColour_;
};

// Colour only for a person at a terminal who has not asked for none
// (NO_COLOR set to a non-empty value).
bool shouldUseColour(int fd);

}  // namespace vexil::tool
