// Structural checks: the counts of the dialect table, successors, where
// terminators may stand, the shapes of regions, and the signatures that tie
// function bodies, returns, yields and loops together.
#include "verifier_impl.h"

namespace vexil::verification {

namespace {

// "expected 2 operands, found 3" for the bounds of the dialect table, where
// a maximum of -1 means no limit.
[[gnu::noinline, gnu::cold]] LogicalResult reportCount(Operation *op, StringRef noun,
                                                       uint64_t found, int min, int max) {
  // The order of the cases below matters: equal bounds are taken first, so 0 and 0 read "no
  // operands", and a negative maximum is caught before it could be printed as a number. Bounds 1
  // and -1 read "at least 1 operand", and 1 and 3 read "between 1 and 3 operands".
  InFlightDiagnostic diag = op->emitOpError();
  diag << "expected ";
  if (min == max)
    diag << (min == 0 ? "no " + std::string(noun) + "s" : countOf(min, noun));
  else if (max < 0)
    diag << "at least " << countOf(min, noun);
  else if (min == 0)
    diag << "at most " << countOf(max, noun);
  else
    diag << "between " << min << " and " << countOf(max, noun);
  diag << ", found " << found;
  return diag;
}

// Asked three or four times of every operation: the check is inline, the
// message apart.
inline LogicalResult expectCount(Operation *op, StringRef noun, uint64_t found, int min, int max) {
  // min must not be negative, since the cast would turn -1 into a huge number that no count
  // reaches. max is tested for its sign before its own cast for the same reason. With bounds 1 and
  // -1, a count of 5 passes and 0 goes to reportCount.
  if (found >= static_cast<uint64_t>(min) && (max < 0 || found <= static_cast<uint64_t>(max)))
    return success();
  return reportCount(op, noun, found, min, max);
}

// The text completes "must end in ..." in verifyRegions. It has to list the same operations that
// endsBlockAs accepts, so a change to one needs a change to the other.
StringRef describeBlockEnd(BlockEnd end) {
  switch (end) {
    case BlockEnd::FuncReturn:
      return "'func.return', 'cf.br' or 'cf.cond_br'";
    case BlockEnd::EmitCReturn:
      return "'emitc.return', 'cf.br' or 'cf.cond_br'";
    case BlockEnd::Yield:
      return "'emitc.yield'";
    // Leaves the switch for the return below it. verifyRegions deals with this value before it
    // asks for a description.
    case BlockEnd::NoTerminator:
      break;
  }
  return "no terminator";
}

// No case matches BlockEnd::NoTerminator, so callers must handle that value themselves, as
// verifyRegions does.
bool endsBlockAs(const Operation *op, BlockEnd end) {
  switch (op->getKind()) {
    case OpKind::func_ReturnOp:
      return end == BlockEnd::FuncReturn;
    case OpKind::emitc_ReturnOp:
      return end == BlockEnd::EmitCReturn;
    case OpKind::cf_BranchOp:
    case OpKind::cf_CondBranchOp:
      // Branches end blocks of function bodies alone. The regions that end in a yield hold at most
      // one block, and verifySuccessors rejects a branch to an entry block, so a branch there
      // would have no valid target.
      return end == BlockEnd::FuncReturn || end == BlockEnd::EmitCReturn;
    case OpKind::emitc_YieldOp:
      return end == BlockEnd::Yield;
    // An ordinary operation in last place also ends up here, which is how a block that lacks its
    // terminator is found.
    default:
      return false;
  }
}

// Signless is part of the test: a signed or unsigned integer of width 1 does not count as a
// condition.
bool isI1(Type type) { return type.isSignlessInteger(1); }

}  // namespace

// Gives what verifyRegions holds a region to: its name in messages, the least and greatest number
// of blocks, how each block ends, and whether blocks may have arguments. The answer depends on the
// kind of the operation and the region's index, not on what the region contains.
RegionShape getRegionShape(const Operation *op, unsigned index) {
  constexpr unsigned kAny = RegionShape::kAnyBlocks;
  switch (op->getKind()) {
    case OpKind::builtin_ModuleOp:
    case OpKind::emitc_FileOp:
    case OpKind::emitc_ClassOp:
      return {"body", 1, 1, BlockEnd::NoTerminator, false};
    case OpKind::func_FuncOp:
      // Zero blocks are allowed because a function without a body is a declaration, which
      // verifyFunction accepts too.
      return {"body", 0, kAny, BlockEnd::FuncReturn, true};
    case OpKind::emitc_FuncOp:
      return {"body", 0, kAny, BlockEnd::EmitCReturn, true};
    case OpKind::emitc_ExpressionOp:
      return {"body", 1, 1, BlockEnd::Yield, true};
    case OpKind::emitc_IfOp:
      // The else region always exists as region 1 but may be empty, hence its minimum of 0 blocks.
      return index == 0 ? RegionShape{"then", 1, 1, BlockEnd::Yield, false}
                        : RegionShape{"else", 0, 1, BlockEnd::Yield, false};
    case OpKind::emitc_ForOp:
      // Arguments are merely allowed here. That there is exactly one, the induction variable, is
      // checked in verifyControlFlow.
      return {"body", 1, 1, BlockEnd::Yield, true};
    case OpKind::emitc_DoOp:
      // The two regions end differently: the body just runs off its end, while the condition has
      // to yield. verifyYield relies on the same numbering, with the condition as region 1.
      return index == 0 ? RegionShape{"body", 1, 1, BlockEnd::NoTerminator, false}
                        : RegionShape{"condition", 1, 1, BlockEnd::Yield, false};
    case OpKind::emitc_SwitchOp:
      // Region 0 is the default, so the cases are shifted by one: region 3 is case #2.
      return index == 0 ? RegionShape{"default", 1, 1, BlockEnd::Yield, false}
                        : RegionShape{"case #", 1, 1, BlockEnd::Yield, false, index - 1};
    default:
      // No other operation of the table has regions.
      return {"", 0, kAny, BlockEnd::NoTerminator, true};
  }
}

// Null values and types can only come from IR built in C++; every later check
// assumes they are absent.
LogicalResult Verifier::verifyValuesInFull(Operation *op) {
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i) {
    // The value is tested before its type, since a null value cannot be asked for one.
    Value value = op->getOperand(i);
    if (!value) return op->emitOpError() << "operand #" << i << " is null";
    if (!value.getType()) return op->emitOpError() << "operand #" << i << " has no type";
  }
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    if (!op->getResult(i).getType()) return op->emitOpError() << "result #" << i << " has no type";
  for (unsigned i = 0, e = op->getNumSuccessors(); i != e; ++i)
    if (!op->getSuccessor(i)) return op->emitOpError() << "successor #" << i << " is null";
  // An operation answers for the arguments of the blocks directly in its own regions. Blocks
  // nested deeper belong to the operations that hold them.
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (unsigned i = 0, e = block.getNumArguments(); i != e; ++i)
        if (!block.getArgument(i).getType())
          return op->emitOpError() << "has a block argument without a type";
  return success();
}

// Must pass before code that indexes operands, results or regions by fixed position, such as
// verifyControlFlow and verifyFunction, which do not test the counts again.
LogicalResult Verifier::verifyCountsInFull(Operation *op) {
  // Successor operands follow the operation's own, one group per successor.
  // Without groups, every operand is the operation's own.
  unsigned numOwnOperands = op->getNumOperands();
  // A conditional branch with its condition, two operands for the first successor and one for the
  // second has the groups 1, 2, 1: three groups for two successors, covering 4 operands, of which
  // 1 is its own.
  ArrayRef<uint32_t> segments = op->getOperandSegments();
  if (op->getNumSuccessors() != 0 && !segments.empty()) {
    if (segments.size() != op->getNumSuccessors() + 1)
      return op->emitOpError() << "has " << countOf(segments.size(), "operand group") << " for "
                               << countOf(op->getNumSuccessors(), "successor") << ", expected "
                               << op->getNumSuccessors() + 1;
    // Summed in 64 bits because the sizes are 32-bit: two groups of 2^31 would wrap to 0 in 32
    // bits and could match an operation without operands.
    uint64_t covered = 0;
    for (uint32_t size : segments) covered += size;
    if (covered != op->getNumOperands())
      return op->emitOpError() << "has operand groups covering " << countOf(covered, "operand")
                               << ", but it has " << countOf(op->getNumOperands(), "operand");
    // The first group is the operation's own. Reading it is valid because the size check above has
    // shown that there are at least two groups.
    numOwnOperands = segments[0];
  }
  // An operation of an unknown dialect has no bounds to compare with, but its operand groups have
  // been checked by now.
  if (!op->isRegistered()) return success();

  const OpInfo &info = op->getInfo();
  if (failed(expectCount(op, "successor", op->getNumSuccessors(), info.numSuccessors,
                         info.numSuccessors)))
    return failure();
  // For branches the table's bounds count the successor operands too; their
  // own group is exactly the minimum.
  int maxOwn = info.numSuccessors != 0 ? info.minOperands : info.maxOperands;
  // The first count that is off ends the chain, so an operation gets one message. A branch with
  // successors but no groups has all its operands counted as its own, so any beyond the minimum
  // are reported here.
  if (failed(expectCount(op, "operand", numOwnOperands, info.minOperands, maxOwn)) ||
      failed(expectCount(op, "result", op->getNumResults(), info.minResults, info.maxResults)) ||
      failed(expectCount(op, "region", op->getNumRegions(), info.minRegions, info.maxRegions)))
    return failure();
  return success();
}

// Expects successors that are not null and operand groups that add up, as verifyValuesInFull and
// verifyCountsInFull establish.
LogicalResult Verifier::verifySuccessors(Operation *op) {
  Block *block = op->getBlock();
  for (unsigned i = 0, e = op->getNumSuccessors(); i != e; ++i) {
    Block *dest = op->getSuccessor(i);
    // An operation outside any block has no region to share with its successors, so any successor
    // it has is an error.
    if (!block || dest->getParent() != block->getParent())
      return op->emitOpError() << "successor #" << i << " is not a block of the same region";
    // The arguments of a function's entry block are tied to the function type in verifyFunction,
    // not to operands passed by a branch.
    if (dest->isEntryBlock())
      return op->emitOpError() << "successor #" << i
                               << " is the entry block of its region, which cannot be branched to";
    OperandRange passed = op->getSuccessorOperands(i);
    // Comparing the counts first keeps index j within both lists in the loop that follows.
    if (passed.size() != dest->getNumArguments())
      return op->emitOpError() << "passes " << countOf(passed.size(), "operand")
                               << " to successor #" << i << ", which has "
                               << countOf(dest->getNumArguments(), "argument");
    for (unsigned j = 0, n = static_cast<unsigned>(passed.size()); j != n; ++j) {
      Type expected = dest->getArgument(j).getType();
      if (passed[j].getType() != expected)
        return op->emitOpError() << "successor #" << i << " operand #" << j << " has type "
                                 << passed[j].getType() << ", but the block argument has type "
                                 << expected;
    }
  }
  return success();
}

LogicalResult Verifier::verifyPlacementInFull(Operation *op) {
  // The last operation of a block passes whatever it is. Whether it is the right one to end the
  // block is decided in verifyRegions.
  if (!op->getBlock() || !op->getNextNode()) return success();
  if (op->isRegistered() && op->hasTrait(OpTrait::Terminator))
    return op->emitOpError() << "must be the last operation of its block";
  // Catches operations of unknown dialects, whose traits cannot be asked for: having successors is
  // enough to show that control leaves the block here.
  if (op->getNumSuccessors() != 0)
    return op->emitOpError() << "has successors, so it must be the last operation of its block";
  return success();
}

LogicalResult Verifier::verifyRegions(Operation *op) {
  for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i) {
    Region &region = op->getRegion(i);
    RegionShape shape = getRegionShape(op, i);
    size_t numBlocks = region.getNumBlocks();
    // kAnyBlocks gets no special case in this comparison, so its value must be at least as large
    // as any real number of blocks.
    if (numBlocks < shape.minBlocks || numBlocks > shape.maxBlocks) {
      // The last wording, "at most", leaves out the minimum. That fits the table as it stands,
      // where the one shape with a finite range is the else region with 0 to 1 blocks; a shape of
      // 2 to 4 would need another wording.
      InFlightDiagnostic diag = op->emitOpError();
      diag << "expected ";
      if (shape.minBlocks == shape.maxBlocks)
        diag << countOf(shape.minBlocks, "block");
      else if (shape.maxBlocks == RegionShape::kAnyBlocks)
        diag << "at least " << countOf(shape.minBlocks, "block");
      else
        diag << "at most " << countOf(shape.maxBlocks, "block");
      diag << " in its " << shape.getName() << " region, found "
           << static_cast<uint64_t>(numBlocks);
      return diag;
    }
    for (Block &block : region) {
      if (!shape.takesArguments && block.getNumArguments() != 0)
        return op->emitOpError() << "expected the block of its " << shape.getName()
                                 << " region to have no arguments, found "
                                 << block.getNumArguments();
      if (block.empty()) {
        // A module, file, class or do body may be empty. This also keeps block.back() below from
        // being called on an empty block.
        if (shape.end == BlockEnd::NoTerminator) continue;
        return op->emitOpError() << "has an empty block in its " << shape.getName()
                                 << " region, which must end in " << describeBlockEnd(shape.end);
      }
      Operation &last = block.back();
      // An operation of an unknown dialect may or may not be a terminator.
      if (!last.isRegistered()) continue;
      // Looking at the last operation is enough here, because verifyPlacementInFull reports a
      // terminator that stands earlier in a block.
      if (shape.end == BlockEnd::NoTerminator) {
        if (last.hasTrait(OpTrait::Terminator))
          return last.emitOpError()
                 << "ends a block of '" << op->getName() << "', which takes no terminator";
        continue;
      }
      // Reported at the last operation rather than at the region's owner, so the message points to
      // where the terminator is wrong or absent.
      if (!endsBlockAs(&last, shape.end))
        return last.emitOpError() << "ends a block of '" << op->getName() << "', which must end in "
                                  << describeBlockEnd(shape.end);
    }
  }
  return success();
}

LogicalResult Verifier::verifyFunction(Operation *op) {
  if (!op->hasTrait(OpTrait::FunctionLike)) return success();
  // Both casts require a function type attribute that is present and well formed, so that has to
  // be checked before this runs. verifyReturn looks at another operation's attribute and tests it
  // instead.
  auto type = cast<FunctionType>(cast<TypeAttr>(op->getAttr(attr::kFunctionType)).getValue());
  // Stands before the test for an empty body so that declarations are held to it as well. A
  // func.func may have several results.
  if (isa<emitc::FuncOp>(op) && type.getNumResults() > 1)
    return op->emitOpError() << "returns " << countOf(type.getNumResults(), "value")
                             << ", but a C function returns at most one";
  Region &body = op->getRegion(0);
  // A declaration has no entry block to compare with the signature.
  if (body.empty()) return success();
  Block &entry = body.front();
  if (entry.getNumArguments() != type.getNumInputs())
    return op->emitOpError() << "entry block has " << countOf(entry.getNumArguments(), "argument")
                             << ", but the function type has "
                             << countOf(type.getNumInputs(), "input");
  for (unsigned i = 0, e = entry.getNumArguments(); i != e; ++i)
    if (entry.getArgument(i).getType() != type.getInputs()[i])
      return op->emitOpError() << "entry block argument #" << i << " has type "
                               << entry.getArgument(i).getType() << ", expected "
                               << type.getInputs()[i] << " from the function type";
  return success();
}

// function is the operation directly around the return, or null. The return's kind selects the one
// function kind it may stand in, and its operands must then match that function's results by
// number, order and type.
LogicalResult Verifier::verifyReturn(Operation *op, Operation *function) {
  OpKind functionKind;
  if (isa<func::ReturnOp>(op))
    functionKind = OpKind::func_FuncOp;
  else if (isa<emitc::ReturnOp>(op))
    functionKind = OpKind::emitc_FuncOp;
  else
    return success();
  StringRef functionName = getOpInfo(functionKind).name;
  if (!function)
    return op->emitOpError() << "must be directly inside '" << functionName
                             << "', found no enclosing operation";
  // Only the direct parent counts: a func.return in an emitc.if within a function is reported as
  // found inside 'emitc.if'.
  if (function->getKind() != functionKind)
    return op->emitOpError() << "must be directly inside '" << functionName << "', found inside '"
                             << function->getName() << "'";
  // A malformed signature is reported at the function.
  auto typeAttr = function->getAttrOfType<TypeAttr>(attr::kFunctionType);
  auto type = typeAttr ? dyn_cast<FunctionType>(typeAttr.getValue()) : FunctionType();
  if (!type) return success();
  // Checked before the types so that the loop stays within the function's results.
  if (op->getNumOperands() != type.getNumResults())
    return op->emitOpError() << "has " << countOf(op->getNumOperands(), "operand")
                             << ", but the enclosing function returns "
                             << countOf(type.getNumResults(), "value");
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i)
    if (op->getOperand(i).getType() != type.getResults()[i])
      return op->emitOpError() << "operand #" << i << " has type " << op->getOperand(i).getType()
                               << ", but the enclosing function returns " << type.getResults()[i];
  return success();
}

LogicalResult Verifier::verifyYield(Operation *op, Operation *parent) {
  if (!isa<emitc::YieldOp>(op)) return success();
  // A missing parent is treated like an unknown operation. Neither is among the accepted kinds, so
  // both reach the error below.
  OpKind kind = parent ? parent->getKind() : OpKind::Unregistered;
  // The kind is compared first, so the parent region is looked at only when there is a parent. A
  // yield in region 0, the body of the loop, is rejected.
  bool inDoCondition = kind == OpKind::emitc_DoOp && op->getParentRegion()->getRegionNumber() == 1;
  if (kind != OpKind::emitc_ExpressionOp && kind != OpKind::emitc_IfOp &&
      kind != OpKind::emitc_ForOp && kind != OpKind::emitc_SwitchOp && !inDoCondition) {
    InFlightDiagnostic diag = op->emitOpError();
    diag << "must be directly inside 'emitc.expression', 'emitc.if', 'emitc.for', "
            "'emitc.switch' or the condition of 'emitc.do', found ";
    if (parent)
      diag << "inside '" << parent->getName() << "'";
    else
      diag << "no enclosing operation";
    return diag;
  }
  // Statements yield nothing; expressions and loop conditions are checked
  // with the operation that holds them.
  if ((kind == OpKind::emitc_IfOp || kind == OpKind::emitc_ForOp ||
       kind == OpKind::emitc_SwitchOp) &&
      op->getNumOperands() != 0)
    return op->emitOpError() << "must not yield a value inside '" << parent->getName() << "'";
  return success();
}

// Reads operands and blocks by position without testing that they exist, so the counts and region
// shapes must have been verified first.
LogicalResult Verifier::verifyControlFlow(Operation *op) {
  switch (op->getKind()) {
    case OpKind::cf_CondBranchOp:
    case OpKind::emitc_IfOp: {
      // Operand 0 is the condition for both kinds. In a conditional branch the operands passed to
      // successors come after it.
      Type type = op->getOperand(0).getType();
      if (!isI1(type)) return op->emitOpError() << "condition must be i1, found " << type;
      return success();
    }
    case OpKind::emitc_ForOp: {
      Type lower = op->getOperand(0).getType(), upper = op->getOperand(1).getType(),
           step = op->getOperand(2).getType();
      // Two comparisons with lower cover all three types, and from here on lower stands for the
      // common type.
      if (lower != upper || lower != step)
        return op->emitOpError() << "lower bound, upper bound and step must have the same type, "
                                    "found "
                                 << lower << ", " << upper << " and " << step;
      // front() needs a block, which the shape of emitc.for, exactly one block, provides once
      // verifyRegions has passed.
      Block &body = op->getRegion(0).front();
      if (body.getNumArguments() != 1)
        return op->emitOpError() << "expected 1 block argument (the induction variable) in its "
                                    "body, found "
                                 << body.getNumArguments();
      if (body.getArgument(0).getType() != lower)
        return op->emitOpError() << "induction variable has type " << body.getArgument(0).getType()
                                 << ", but the bounds have type " << lower;
      return success();
    }
    default:
      return success();
  }
}

}  // namespace vexil::verification
