// Operation states and the builder.
#include "vexil/ir/builder.h"

namespace vexil {

// Interning gives the name storage held by the context, so the caller's buffer may go away before
// the operation is made.
void OperationState::addAttribute(StringRef attrName, Attribute value) {
  attributes.push_back(NamedAttribute{location.getContext()->intern(attrName), value});
}

// Own operands must all be added before the first successor, since their count is fixed here: two
// operands, then a successor with three arguments, give segments {2, 3}.
void OperationState::addSuccessor(Block *block, ArrayRef<Value> args) {
  // The first group holds the operation's own operands.
  if (operandSegments.empty()) operandSegments.push_back(static_cast<uint32_t>(operands.size()));
  successors.push_back(block);
  addOperands(args);
  operandSegments.push_back(static_cast<uint32_t>(args.size()));
}

Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}

Operation *OpBuilder::create(OperationState &state) {
  Operation *op = Operation::create(
      state.location, state.info, state.name, state.types, state.operands, state.attributes,
      state.successors, static_cast<unsigned>(state.regions.size()), state.operandSegments);
  // Moves the blocks rather than copying them, which leaves the state's regions empty: a second
  // create from the same state would get no bodies.
  for (size_t i = 0; i < state.regions.size(); ++i)
    op->getRegion(static_cast<unsigned>(i)).takeBody(*state.regions[i]);
  // Without an insertion block the operation stays detached.
  if (block_) block_->insert(before_, op);
  return op;
}

Block *OpBuilder::createBlock(Region *region, ArrayRef<Type> argTypes, ArrayRef<Location> argLocs) {
  auto *block = new Block();
  // Arguments beyond the end of argLocs get the unknown location.
  for (size_t i = 0; i < argTypes.size(); ++i)
    block->addArgument(argTypes[i], i < argLocs.size() ? argLocs[i] : getUnknownLoc());
  region->push_back(block);
  setInsertionPointToEnd(block);
  return block;
}

}  // namespace vexil
