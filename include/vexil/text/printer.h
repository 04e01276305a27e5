// The printer of the textual form: operations back to the text the parser
// reads, such that parse, print, parse, print prints the same text twice.
#pragma once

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

}  // namespace vexil
