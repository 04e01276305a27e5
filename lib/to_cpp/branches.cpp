// Branches between the blocks of a function: the values passed to the
// destination are assigned to its argument variables, then a goto jumps to
// its label.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// The variables that the text of `value` reads: its own name, or, for a value
// written as inlined text, the variables that text names.
void collectReadVariables(Value value, std::unordered_set<Value> &reads) {
  std::vector<Value> worklist = {value};
  std::unordered_set<Operation *> visited;
  while (!worklist.empty()) {
    Value current = worklist.back();
    worklist.pop_back();
    Operation *def = current.getDefiningOp();
    if (!def || !shouldBeInlined(def)) {
      reads.insert(current);
      continue;
    }
    if (!visited.insert(def).second) continue;
    for (Value operand : def->getOperands()) worklist.push_back(operand);
  }
}

// A branch passes all its values at once, but C assigns them one after the
// other: a value whose text reads an argument of the destination that an
// earlier assignment of the same list has already overwritten (two loop
// variables swapped, three rotated) would see the new value. Returns, per
// assignment, whether its value must be computed before the first assignment.
// A self-assignment overwrites nothing.
std::vector<bool> findValuesReadingOverwritten(Block &dest, OperandRange values, size_t count) {
  std::vector<bool> early(count, false);
  std::unordered_set<Value> written;
  for (size_t i = 0; i < count; ++i) {
    if (!written.empty()) {
      std::unordered_set<Value> reads;
      collectReadVariables(values[i], reads);
      early[i] = std::any_of(reads.begin(), reads.end(),
                             [&](Value read) { return written.count(read) != 0; });
    }
    BlockArgument argument = dest.getArgument(static_cast<unsigned>(i));
    if (values[i] != argument) written.insert(argument);
  }
  return early;
}

// The assignments of the passed values to the destination's arguments, paired
// in order up to the shorter list. A value is written as any operand is: its
// variable's name, or the text of what is inlined into its uses (those have
// no variable to be read from).
//
// When no assignment reads what an earlier one wrote, the assignments stand
// one per line. Otherwise each value that would read an overwritten variable
// is first computed into a temporary named after its argument with the suffix
// "_next", and its assignment reads the temporary:
//
//   {
//     int32_t v4_next = v3;
//     v3 = v4;
//     v4 = v4_next;
//   }
//
// The braces end the temporaries' scope before the goto that follows, so no
// jump crosses their initialisation (which C++ rejects). The suffix keeps the
// temporaries apart from every name the emitter makes ("v", "label" or a loop
// letter, then digits only), and two temporaries of one list are named after
// two different arguments.
LogicalResult emitBlockArgumentAssignments(CppEmitter &emitter, Operation &op, Block &dest,
                                           OperandRange values) {
  raw_indented_ostream &os = emitter.ostream();
  size_t count = std::min<size_t>(dest.getNumArguments(), values.size());
  std::vector<bool> early = findValuesReadingOverwritten(dest, values, count);
  bool useTemporaries = std::find(early.begin(), early.end(), true) != early.end();

  if (useTemporaries) {
    os << "{\n";
    os.indent();
    for (size_t i = 0; i < count; ++i) {
      if (!early[i]) continue;
      BlockArgument argument = dest.getArgument(static_cast<unsigned>(i));
      std::string temporary = emitter.getOrCreateName(argument).str() + "_next";
      if (failed(emitter.emitVariableDeclaration(op.getLoc(), argument.getType(), temporary)))
        return failure();
      os << " = ";
      if (failed(emitter.emitOperand(values[i], /*alreadyDelimited=*/false))) return failure();
      os << ";\n";
    }
  }
  for (size_t i = 0; i < count; ++i) {
    BlockArgument argument = dest.getArgument(static_cast<unsigned>(i));
    // A value passed back to its own argument stays where it is; "v3 = v3;"
    // would only draw a warning.
    if (values[i] == argument) continue;
    EmittedName name = emitter.getOrCreateName(argument);
    os << name << " = ";
    if (early[i]) {
      os << name << "_next";
    } else if (failed(emitter.emitOperand(values[i], /*alreadyDelimited=*/false))) {
      return failure();
    }
    os << ";\n";
  }
  if (useTemporaries) os.unindent() << "}\n";
  return success();
}

// "goto" and the destination's label, without the statement's end.
LogicalResult emitJump(CppEmitter &emitter, Operation &op, Block &dest) {
  emitter.ostream() << "goto ";
  if (!emitter.hasBlockName(dest))
    return op.emitOpError("unable to find label for successor block");
  emitter.ostream() << emitter.getOrCreateName(dest);
  return success();
}

}  // namespace

LogicalResult printBranchOp(CppEmitter &emitter, Operation &op) {
  cf::BranchOp branch(&op);
  Block &dest = *branch.getDest();
  if (failed(emitBlockArgumentAssignments(emitter, op, dest, branch.getDestOperands())))
    return failure();
  // The statement tail ends the goto with ";\n".
  return emitJump(emitter, op, dest);
}

LogicalResult printCondBranchOp(CppEmitter &emitter, Operation &op) {
  cf::CondBranchOp branch(&op);
  raw_indented_ostream &os = emitter.ostream();
  os << "if (";
  if (failed(emitter.emitOperand(branch.getCondition(), /*alreadyDelimited=*/false)))
    return failure();
  os << ") {\n";
  os.indent();
  Block &trueDest = *branch.getTrueDest();
  if (failed(emitBlockArgumentAssignments(emitter, op, trueDest, branch.getTrueDestOperands())) ||
      failed(emitJump(emitter, op, trueDest)))
    return failure();
  os << ";\n";
  os.unindent() << "} else {\n";
  os.indent();
  Block &falseDest = *branch.getFalseDest();
  if (failed(emitBlockArgumentAssignments(emitter, op, falseDest, branch.getFalseDestOperands())) ||
      failed(emitJump(emitter, op, falseDest)))
    return failure();
  os << ";\n";
  os.unindent() << "}";
  return success();
}

}  // namespace vexil::emitc
