// Dominance: every use of a value is dominated by its definition.
//
// The walk knows, for each region between the root and the operation being
// verified, which of the region's operations lies on that path. A use is
// dominated when the definition's region is one of those and the definition
// comes before that operation: earlier in the same block, or in a block that
// dominates the block of that operation. Dominators are computed per region,
// when a region first needs them, with the algorithm of Lengauer and Tarjan.
//
// A use in a block that the region's entry cannot reach counts as dominated:
// such code never runs and the C compiler accepts it, so rejecting it would
// only get in the way of IR built piece by piece. Within such a block the
// definition must still come before the use.
#include <algorithm>

#include "verifier_impl.h"

namespace vexil::verification {

namespace {

constexpr uint32_t kNone = ~0u;

}  // namespace

// The walk enters a region once, as its operation's frame comes to it, and
// leaves it before it leaves any region outside it.
Verifier::RegionState *Verifier::enterRegion(Region *region) {
  size_t depth = pathRegions_.size();
  pathRegions_.push_back(region);
  if (depth == regionStates_.size()) regionStates_.push_back(std::make_unique<RegionState>());
  RegionState *state = regionStates_[depth].get();
  if (depth >= kScannedRegions) *regions_.tryEmplace(region).first = state;
  return state;
}

void Verifier::leaveRegion(Region *region) {
  if (pathRegions_.empty() || pathRegions_.back() != region) return;
  size_t depth = pathRegions_.size() - 1;
  pathRegions_.pop_back();
  if (depth >= kScannedRegions) regions_.erase(region);
  RegionState *state = regionStates_[depth].get();
  state->onPath = nullptr;
  state->dominators.reset();
}

std::unique_ptr<Verifier::DominatorTree> Verifier::computeDominators(Region *region) {
  auto tree = std::make_unique<DominatorTree>();
  std::vector<Block *> blocks;
  for (Block &block : *region) {
    tree->number.emplace(&block, static_cast<uint32_t>(blocks.size()));
    blocks.push_back(&block);
  }
  const uint32_t n = static_cast<uint32_t>(blocks.size());

  // Edges leave a block through the successors of its last operation; edges to
  // other regions are reported at the branch and ignored here.
  std::vector<std::vector<uint32_t>> successors(n);
  for (uint32_t b = 0; b != n; ++b) {
    if (blocks[b]->empty()) continue;
    Operation &last = blocks[b]->back();
    for (unsigned i = 0, e = last.getNumSuccessors(); i != e; ++i) {
      Block *dest = last.getSuccessor(i);
      if (dest && dest->getParent() == region) successors[b].push_back(tree->number.at(dest));
    }
  }

  // An iterative depth-first walk of the entry: preorder numbers and
  // parents for the dominator computation, postorder for the tree below.
  std::vector<uint32_t> preorder(n, kNone), parent(n, kNone);
  std::vector<uint32_t> vertex;  // blocks in preorder
  std::vector<uint32_t> order;   // blocks in postorder
  std::vector<std::pair<uint32_t, size_t>> stack;
  if (n != 0) {
    preorder[0] = 0;
    vertex.push_back(0);
    stack.push_back({0, 0});
  }
  while (!stack.empty()) {
    auto &[block, next] = stack.back();
    if (next < successors[block].size()) {
      uint32_t dest = successors[block][next++];
      if (preorder[dest] == kNone) {
        preorder[dest] = static_cast<uint32_t>(vertex.size());
        vertex.push_back(dest);
        parent[dest] = block;
        stack.push_back({dest, 0});
      }
      continue;
    }
    order.push_back(block);
    stack.pop_back();
  }

  std::vector<std::vector<uint32_t>> predecessors(n);
  for (uint32_t b : order)
    for (uint32_t dest : successors[b]) predecessors[dest].push_back(b);

  // Immediate dominators by Lengauer and Tarjan's algorithm with path
  // compression, O(E log N). The simpler iterative algorithm walks the
  // dominator tree once per edge, which is quadratic on a long chain of
  // blocks that all branch to one exit.
  const uint32_t reachable = static_cast<uint32_t>(vertex.size());
  std::vector<uint32_t> semi(n, kNone), label(n), ancestor(n, kNone), idom(n, kNone);
  std::vector<std::vector<uint32_t>> bucket(n);
  for (uint32_t v : vertex) {
    semi[v] = preorder[v];
    label[v] = v;
  }
  std::vector<uint32_t> path;
  // The block of least semidominator on the forest path from v up to just
  // below its root, compressing the path on the way.
  auto eval = [&](uint32_t v) {
    if (ancestor[v] == kNone) return v;
    path.clear();
    for (uint32_t x = v; ancestor[ancestor[x]] != kNone; x = ancestor[x]) path.push_back(x);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      uint32_t x = *it, up = ancestor[x];
      if (semi[label[up]] < semi[label[x]]) label[x] = label[up];
      ancestor[x] = ancestor[up];
    }
    return label[v];
  };
  for (uint32_t i = reachable; i-- > 1;) {
    uint32_t w = vertex[i];
    for (uint32_t v : predecessors[w]) semi[w] = std::min(semi[w], semi[eval(v)]);
    bucket[vertex[semi[w]]].push_back(w);
    uint32_t p = parent[w];
    ancestor[w] = p;
    for (uint32_t v : bucket[p]) {
      uint32_t u = eval(v);
      idom[v] = semi[u] < semi[v] ? u : p;
    }
    bucket[p].clear();
  }
  for (uint32_t i = 1; i < reachable; ++i) {
    uint32_t w = vertex[i];
    if (idom[w] != vertex[semi[w]]) idom[w] = idom[idom[w]];
  }
  if (n != 0) idom[0] = 0;

  // Intervals of a depth-first walk of the dominator tree.
  std::vector<std::vector<uint32_t>> children(n);
  for (uint32_t b : order)
    if (b != 0) children[idom[b]].push_back(b);
  tree->enter.assign(n, DominatorTree::kUnreachable);
  tree->exit.assign(n, DominatorTree::kUnreachable);
  uint32_t clock = 0;
  if (n != 0) {
    stack.push_back({0, 0});
    tree->enter[0] = clock++;
  }
  while (!stack.empty()) {
    auto &[block, next] = stack.back();
    if (next < children[block].size()) {
      uint32_t child = children[block][next++];
      tree->enter[child] = clock++;
      stack.push_back({child, 0});
      continue;
    }
    tree->exit[block] = clock++;
    stack.pop_back();
  }
  return tree;
}

bool Verifier::blockDominates(RegionState &state, Region *region, Block *def, Block *use) {
  if (!state.dominators) state.dominators = computeDominators(region);
  const DominatorTree &tree = *state.dominators;
  uint32_t d = tree.number.at(def), u = tree.number.at(use);
  if (tree.enter[u] == DominatorTree::kUnreachable) return true;
  if (tree.enter[d] == DominatorTree::kUnreachable) return false;
  return tree.enter[d] <= tree.enter[u] && tree.exit[u] <= tree.exit[d];
}

namespace {
// After a use its definition does not dominate: where the value is defined,
// by the name the input gave it.
void noteDefinition(Value value, unsigned operand) {
  InFlightDiagnostic note(value.getContext(), value.getLoc(), DiagnosticSeverity::Note);
  if (value.hasName())
    note << '%' << value.getName() << " is defined here";
  else
    note << "operand #" << operand << " is defined here";
}
}  // namespace

bool Verifier::dominatedFromOutside(Operation *definer, Block *defBlock) {
  Region *defRegion = defBlock ? defBlock->getParent() : nullptr;
  RegionState *found = defRegion ? findRegionState(defRegion) : nullptr;
  if (!found) {
    // Values from above the root are given, except the root's own results,
    // which nothing inside it may use.
    return defRegion && aboveRoot_.count(defRegion) && definer != root_;
  }
  RegionState &state = *found;
  Operation *onPath = state.onPath;
  Block *useBlock = onPath->getBlock();
  if (defBlock == useBlock) return !definer || isBeforeInItsBlock(definer, onPath);
  return blockDominates(state, defRegion, defBlock, useBlock);
}

LogicalResult Verifier::verifyDominance(Operation *op) {
  Block *block = op->getBlock();
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i) {
    Value value = op->getOperand(i);
    // The value's kind, read once, gives both its definer and its block.
    auto result = dyn_cast<OpResult>(value);
    Operation *definer = result ? result.getOwner() : nullptr;
    Block *defBlock = definer ? definer->getBlock() : cast<BlockArgument>(value).getOwner();
    // Most operands come from earlier in the user's own block, whose region
    // is on the walk's path with the user itself as its operation there.
    bool dominated = defBlock && defBlock == block && op != root_
                         ? !definer || isBeforeInItsBlock(definer, op)
                         : dominatedFromOutside(definer, defBlock);
    if (!dominated) {
      op->emitError() << "operand #" << i << " does not dominate this use";
      noteDefinition(value, i);
      return failure();
    }
  }
  return success();
}

}  // namespace vexil::verification
