// The printer of the textual form: operations back to the text the parser
// reads, such that parse, print, parse, print prints the same text twice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/ir/operation.h"

namespace vexil {

struct PrintOptions {
  // Write `loc("file":line:col)` after every operation.
  bool printLocations = false;
  // Write every operation in the generic form instead of its short form.
  bool printGeneric = false;
};

// Writes op and everything nested in it, then a line end, in the short form
// unless options ask for the generic one. Nested regions are indented by two
// spaces per level. Values and blocks keep the names the input gave them,
// made unique where two would collide (`%x`, `%x_1`); values without a name
// are numbered %0, %1, ... in text order, from 0 again in each function, and
// blocks without one are ^bb0, ^bb1, ... by position in their region. A
// value defined outside op prints as %<<unknown>>.
void printOperation(Operation *op, raw_ostream &os);
void printOperation(Operation *op, raw_ostream &os, const PrintOptions &options);

// Prints a module one top-level operation at a time, each right after it is
// added to the module's body, so that an operation's body may be freed once
// printed. The text is exactly what printOperation writes for the module
// holding all of them; where it could differ (an operation with results, a
// name it would take from another operation, a module of attributes or of
// no operation) the printer declines, and the caller prints the whole
// module instead.
//
// The printer writes the text as it makes it, either into a string it keeps
// or straight into a stream. The type aliases that head the text are known
// only at its end: finish then tells the edits that make them (none, in a
// module without an alias).
// size bytes of text from offset, which become replacement.
struct TextEdit {
  uint64_t offset = 0;
  uint64_t size = 0;
  StringRef replacement;
};

// text with header before it and edits made.
std::string applyTextEdits(StringRef text, StringRef header, const std::vector<TextEdit> &edits);

class TopLevelPrinter {
 public:
  // module's body must be empty. options is copied. Keeps the text, for
  // which room for expectedSize bytes is made at once (the size of the
  // input is a good guess).
  TopLevelPrinter(Operation *module, const PrintOptions &options, size_t expectedSize = 0);
  // Writes the text into os as it is made, from where os stands.
  TopLevelPrinter(Operation *module, const PrintOptions &options, raw_ostream &os);
  ~TopLevelPrinter();
  TopLevelPrinter(const TopLevelPrinter &) = delete;
  TopLevelPrinter &operator=(const TopLevelPrinter &) = delete;

  // Prints op, just appended to the module's body. False once the printer
  // has declined: finish then returns nothing.
  bool printNext(Operation *op);
  // Ends the text. False when the printer declined; otherwise the module's
  // text is what was written, with header put before it and edits made (in
  // the order of their offsets, counted from where the text began). The
  // edits' replacements live as long as the printer.
  bool finish(std::string &header, std::vector<TextEdit> &edits);
  // The module's text, or nothing when the printer declined or writes into
  // a stream.
  std::optional<std::string> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexil
