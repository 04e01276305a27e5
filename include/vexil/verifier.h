// The verifier: checks that an operation and everything nested in it form IR
// the printers and the emitter can rely on.
#pragma once

#include <memory>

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

namespace verification {
class Verifier;
}

// Verifies a module whose top-level operations come one at a time, as a
// driver that parses, verifies and translates one before it reads the next
// needs: what verify(module) checks, but a top-level operation may refer only
// to the symbols of the operations before it, and none may have operands,
// results or successors (a driver with such a module verifies it whole).
// Each top-level operation is verified when it is added; an earlier one may
// be emptied of its body afterwards, as symbol references read only the
// operation itself and its attributes.
class TopLevelVerifier {
 public:
  // module's body must be empty.
  explicit TopLevelVerifier(Operation *module);
  ~TopLevelVerifier();
  TopLevelVerifier(const TopLevelVerifier &) = delete;
  TopLevelVerifier &operator=(const TopLevelVerifier &) = delete;

  // op, just appended to the module's body, and everything nested in it.
  LogicalResult verifyNext(Operation *op);
  // The module itself, once every operation has been added.
  LogicalResult finish();

 private:
  std::unique_ptr<verification::Verifier> verifier_;
};

}  // namespace vexil
