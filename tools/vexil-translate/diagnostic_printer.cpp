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

// Only a NO_COLOR with a value turns colour off: set but empty, it is as if
// unset.
bool shouldUseColour(int fd) {
  const char *noColour = std::getenv("NO_COLOR");
  return isatty(fd) && (noColour == nullptr || *noColour == '\0');
}

void DiagnosticPrinter::print(const Diagnostic &diag) {
  const Location &loc = diag.location;
  if (useColour_) os_ << kBold;
  // File names, like the message's quoted names and strings, come from the
  // input: their control characters are shown as '?', as in the excerpt.
  if (loc.getFilename().empty())
    os_ << printableText(source_.getName()) << ": ";
  else if (loc.isUnknown())
    // A location without a line still names its file.
    os_ << printableText(loc.getFilename()) << ": ";
  else
    os_ << printableText(loc.getFilename()) << ":" << loc.getLine() << ":" << loc.getColumn()
        << ": ";
  if (useColour_) os_ << severityColour(diag.severity);
  os_ << getSeverityName(diag.severity) << ": ";
  if (useColour_) os_ << kReset << kBold;
  os_ << printableText(diag.message);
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
  // A line far longer than a screen (a whole program on one line) is quoted
  // only around the column, its cut ends marked with "...".
  constexpr size_t kLongLine = 1024, kContext = 120;
  std::string cutBefore, cutAfter;
  if (line.size() > kLongLine) {
    size_t at = std::min<size_t>(column - 1, line.size());
    size_t begin = at > kContext ? at - kContext : 0;
    size_t end = std::min(line.size(), at + kContext);
    // Cut between characters, not inside a UTF-8 sequence.
    auto isContinuation = [&](size_t i) {
      return i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
    };
    while (begin > 0 && isContinuation(begin)) --begin;
    while (end < line.size() && isContinuation(end)) ++end;
    if (begin > 0) cutBefore = "...";
    if (end < line.size()) cutAfter = "...";
    column = static_cast<unsigned>(at - begin + 1 + cutBefore.size());
    line = line.substr(begin, end - begin);
  }
  std::string number = std::to_string(lineNumber);
  // A gutter as wide as a four-digit line number keeps excerpts of nearby
  // lines aligned.
  std::string gutter =
      std::string(std::max<size_t>(number.size(), 4) - number.size() + 1, ' ') + number + " ";
  os_ << gutter << "| " << cutBefore << makePrintable(line) << cutAfter << "\n";
  os_ << std::string(gutter.size(), ' ') << "| "
      << makeCaretIndent(cutBefore + std::string(line), column);
  if (useColour_) os_ << kCaretColour;
  os_ << "^";
  if (useColour_) os_ << kReset;
  os_ << "\n";
}

}  // namespace vexil::tool
