// The verifier: checks that an operation and everything nested in it form IR
// the printers and the emitter can rely on.
#pragma once

#include "vexil/ir/operation.h"

namespace vexil {

// Verifies op and every operation nested in it. The first problem found, in
// the order of the textual form, is reported through the context's
// diagnostic handler at the offending operation's location, and the result is
// failure. Values and symbols defined outside op are taken as given.
//
// Operations of unknown dialects get only the checks that do not depend on
// what they mean: operand, successor and dominance rules. What they hold is
// verified normally.
LogicalResult verify(Operation *op);

}  // namespace vexil
