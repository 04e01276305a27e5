// Diagnostic text with source excerpts and optional colour.
#include "diagnostic_printer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vexil::tool {

namespace {

constexpr const char *kBold = "\033[1m";
constexpr const char *kReset = "\033[0m";
constexpr const char *kCaretColour = "\033[1;32m";

const char *severityColour(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "\033[1;31m";
    case DiagnosticSeverity::Warning:
      return "\033[1;35m";
    case DiagnosticSeverity::Note:
    case DiagnosticSeverity::Remark:
      return "\033[1;36m";
  }
  return "";
}

// Control bytes would move the cursor or change the terminal's state when a
// garbage input is quoted, so they are shown as '?'.
std::string makePrintable(StringRef line) {
  std::string shown(line);
  for (char &c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) c = '?';
  }
  return shown;
}

// The blanks that bring the caret under the column-th byte: tabs are kept so
// that the terminal expands them alike, and UTF-8 continuation bytes take no
// place of their own.
std::string makeCaretIndent(StringRef line, unsigned column) {
  std::string indent;
  size_t before = std::min<size_t>(column - 1, line.size());
  for (size_t i = 0; i < before; ++i) {
    unsigned char byte = static_cast<unsigned char>(line[i]);
    if (line[i] == '\t')
      indent += '\t';
    else if ((byte & 0xC0) != 0x80)
      indent += ' ';
  }
  return indent;
}

}  // namespace

bool shouldUseColour(int fd) { return isatty(fd) && std::getenv("NO_COLOR") == nullptr; }

void DiagnosticPrinter::print(const Diagnostic &diag) {
  const Location &loc = diag.location;
  if (useColour_) os_ << kBold;
  if (loc.isUnknown() || loc.getFilename().empty())
    os_ << source_.getName() << ": ";
  else
    os_ << loc.getFilename() << ":" << loc.getLine() << ":" << loc.getColumn() << ": ";
  if (useColour_) os_ << severityColour(diag.severity);
  os_ << getSeverityName(diag.severity) << ": ";
  if (useColour_) os_ << kReset << kBold;
  os_ << diag.message;
  if (useColour_) os_ << kReset;
  os_ << "\n";

  // A location in another file (a loc(...) written in the input) may name
  // lines this buffer does not have: quote nothing rather than a wrong line.
  if (loc.isUnknown() || loc.getFilename() != StringRef(source_.getName())) return;
  if (std::optional<StringRef> line = source_.getLine(loc.getLine()))
    printExcerpt(*line, loc.getLine(), std::max(loc.getColumn(), 1u));

  // What to do about a function of several blocks: the translation's error
  // says what is wrong, this note which option helps.
  StringRef severalBlocks = "with multiple blocks needs variables declared at top";
  StringRef message = diag.message;
  if (diag.severity == DiagnosticSeverity::Error && message.size() >= severalBlocks.size() &&
      message.substr(message.size() - severalBlocks.size()) == severalBlocks)
    print(Diagnostic{loc, DiagnosticSeverity::Note,
                     "translate with --declare-variables-at-top to declare them there"});
}

void DiagnosticPrinter::printExcerpt(StringRef line, unsigned lineNumber, unsigned column) {
  std::string number = std::to_string(lineNumber);
  // A gutter as wide as a four-digit line number keeps excerpts of nearby
  // lines aligned.
  std::string gutter =
      std::string(std::max<size_t>(number.size(), 4) - number.size() + 1, ' ') + number + " ";
  os_ << gutter << "| " << makePrintable(line) << "\n";
  os_ << std::string(gutter.size(), ' ') << "| " << makeCaretIndent(line, column);
  if (useColour_) os_ << kCaretColour;
  os_ << "^";
  if (useColour_) os_ << kReset;
  os_ << "\n";
}

}  // namespace vexil::tool
