// The printer of the textual form: operations back to the text the parser
// reads, such that parse, print, parse, print prints the same text twice.
#pragma once

#include "orvan/raw_ostream.h"
#include "vexil/ir/operation.h"

namespace vexil {

struct PrintOptions {
  // Write `loc("file":line:col)` after every operation.
  bool printLocations = false;
};

// Writes op and everything nested in it, then a line end. Nested regions are
// indented by two spaces per level. Values are numbered %0, %1, ... in text
// order across op, blocks ^bb0, ^bb1, ... by position in their region; a
// value defined outside op prints as %<<unknown>>.
void printOperation(Operation *op, raw_ostream &os);
void printOperation(Operation *op, raw_ostream &os, const PrintOptions &options);

}  // namespace vexil
