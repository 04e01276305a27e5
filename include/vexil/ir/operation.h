// Operations: a name from the dialect table, operands in groups, results,
// a sorted attribute dictionary, regions, successors and a location.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/casting.h"
#include "vexil/ir/attributes.h"
#include "vexil/ir/diagnostics.h"
#include "vexil/ir/intrusive_list.h"
#include "vexil/ir/location.h"
#include "vexil/ir/value.h"

namespace vexil {

using orvan::MutableArrayRef;

class Block;
class Region;
struct SymbolMap;

// The kind of an operation: its enumerators are the dialects' operations
// (vexil/dialects/ops.h); the IR core only stores and compares it.
enum class OpKind : uint16_t;

// The attribute under which an operation with the Symbol trait names the
// symbol it defines.
inline constexpr StringRef kSymbolAttrName = "sym_name";

namespace OpTrait {
enum : uint32_t {
  None = 0,
  Terminator = 1u << 0,
  SymbolTable = 1u << 1,   // holds a table of the symbols defined in it
  Symbol = 1u << 2,        // defines a symbol by its sym_name
  NoTerminator = 1u << 3,  // its first region is one block without terminator
  FunctionLike = 1u << 4,  // body whose entry arguments are the inputs
};
}

// How the operands of an operation without successors fall into groups.
enum class OperandGroups : uint8_t {
  OneGroup,      // one group of all operands
  LeadingValue,  // the first operand, then the rest
};

// What the dialect table says of one operation class.
struct OpInfo {
  OpKind kind;
  StringRef dialect;
  StringRef name;
  int minOperands, maxOperands;  // -1: unbounded
  int minResults, maxResults;
  int minRegions, maxRegions;
  int numSuccessors;
  uint32_t traits;
  OperandGroups operandGroups;

  bool hasTrait(uint32_t t) const { return (traits & t) == t; }
  // False for the entry that stands for operations of no known dialect.
  bool isRegistered() const { return !dialect.empty(); }
};

class WalkResult {
 public:
  enum Kind : uint8_t { Advance, Skip, Interrupt };
  WalkResult(Kind k = Advance) : kind_(k) {}
  static WalkResult advance() { return Advance; }
  static WalkResult skip() { return Skip; }
  static WalkResult interrupt() { return Interrupt; }
  bool wasInterrupted() const { return kind_ == Interrupt; }
  bool wasSkipped() const { return kind_ == Skip; }

 private:
  Kind kind_;
};

class Operation : public IntrusiveListNode<Operation> {
 public:
  // Makes a detached operation. Attributes are sorted by name; a name given
  // twice keeps its last value. With successors, operandSegments gives the
  // sizes of the groups: the operation's own operands, then those passed to
  // each successor in order. Other operations with several operand groups
  // derive them from their kind, and an empty operandSegments is fine.
  // `info` is the table entry of the operation (vexil/dialects/ops.h), the
  // unregistered one for an operation of no known dialect, whose name is
  // then `name`.
  static Operation *create(Location loc, const OpInfo *info, StringRef name,
                           ArrayRef<Type> resultTypes, ArrayRef<Value> operands,
                           ArrayRef<NamedAttribute> attributes, ArrayRef<Block *> successors,
                           unsigned numRegions, ArrayRef<uint32_t> operandSegments = {});
  Operation(const Operation &) = delete;
  Operation &operator=(const Operation &) = delete;

  // Unlinks the operation from its block (if any) and destroys it with
  // everything nested in it. Its results must have no uses left outside it.
  void erase();
  // Destroys a detached operation.
  void destroy();
  // Drops every operand, here and in nested operations, so that a tree can
  // be destroyed in any order.
  void dropAllReferences();

  const OpInfo &getInfo() const { return *info_; }
  OpKind getKind() const { return info_->kind; }
  bool isRegistered() const { return info_->isRegistered(); }
  StringRef getName() const { return isRegistered() ? info_->name : getUnregisteredName(); }
  bool hasTrait(uint32_t t) const { return info_->hasTrait(t); }
  Context *getContext() const { return loc_.getContext(); }

  Location getLoc() const { return loc_; }
  // The operation's storage belongs to its location's context, so a new
  // location must come from the same context; one without a context (a
  // default Location) is ignored.
  void setLoc(Location loc) {
    assert(loc.getContext() == getContext() && "a location of the operation's own context");
    if (loc.getContext() == getContext()) loc_ = loc;
  }

  Block *getBlock() const { return block_; }
  Region *getParentRegion() const;
  Operation *getParentOp() const;
  // True when this operation is `other` or contains it.
  bool isAncestor(const Operation *other) const;
  bool isProperAncestor(const Operation *other) const;
  // Whether this operation comes before `other`, an operation of the same
  // block. Amortised O(1): the block numbers its operations on the first
  // question after a change. Defined in block.h.
  inline bool isBeforeInBlock(const Operation *other) const;

  // Operands.
  unsigned getNumOperands() const { return numOperands_; }
  Value getOperand(unsigned i) const { return operands_[i].get(); }
  void setOperand(unsigned i, Value v) { operands_[i].set(v); }
  OperandRange getOperands() const { return OperandRange(operands_, numOperands_); }
  MutableArrayRef<OpOperand> getOpOperands() {
    return MutableArrayRef<OpOperand>(operands_, numOperands_);
  }
  // Replaces all operands; the groups are reset to the given sizes.
  void setOperands(ArrayRef<Value> operands, ArrayRef<uint32_t> operandSegments = {});
  ArrayRef<uint32_t> getOperandSegments() const;
  // The first operand and the number of operands of group `group` (see
  // create), and the operands of that group. A group past the last is empty.
  std::pair<unsigned, unsigned> getOperandGroupStartAndSize(unsigned group) const;
  OperandRange getOperandGroup(unsigned group) const;

  // Results.
  unsigned getNumResults() const { return numResults_; }
  OpResult getResult(unsigned i) const { return OpResult(&results()[i]); }
  ResultRange getResults() const { return ResultRange(results(), numResults_); }
  std::vector<Type> getResultTypes() const { return getResults().getTypes(); }

  // Attributes, sorted by name.
  ArrayRef<NamedAttribute> getAttrs() const { return ArrayRef<NamedAttribute>(attrs_, numAttrs_); }
  Attribute getAttr(StringRef name) const {
    // Nearly every dictionary holds a few entries: a scan that compares
    // lengths first beats a binary search of string comparisons, and here in
    // the header a name the caller spells out is compared without a call.
    if (numAttrs_ > kAttrScanLimit) return getAttrBySearch(name);
    for (const NamedAttribute *a = attrs_, *end = attrs_ + numAttrs_; a != end; ++a)
      if (a->name.size() == name.size() && a->name == name) return a->value;
    return Attribute();
  }
  template <typename AttrT>
  AttrT getAttrOfType(StringRef name) const {
    return dyn_cast_or_null<AttrT>(getAttr(name));
  }
  bool hasAttr(StringRef name) const { return static_cast<bool>(getAttr(name)); }
  void setAttr(StringRef name, Attribute value);
  void removeAttr(StringRef name);

  // Regions.
  unsigned getNumRegions() const { return numRegions_; }
  inline Region &getRegion(unsigned i) const;  // defined in region.h
  MutableArrayRef<Region> getRegions() const;

  // Successors.
  unsigned getNumSuccessors() const { return numSuccessors_; }
  Block *getSuccessor(unsigned i) const;
  void setSuccessor(unsigned i, Block *block);
  // The operands passed to successor i.
  OperandRange getSuccessorOperands(unsigned i) const;

  // Pre-order walk over this operation and everything nested in it. The
  // callback returns void or a WalkResult: skip stops the descent into the
  // operation's regions, interrupt ends the walk.
  template <typename Fn>
  WalkResult walk(Fn &&fn) {
    if constexpr (std::is_same_v<std::invoke_result_t<Fn, Operation *>, void>) {
      return walkImpl([&](Operation *op) -> WalkResult {
        fn(op);
        return WalkResult::advance();
      });
    } else {
      return walkImpl([&](Operation *op) -> WalkResult { return fn(op); });
    }
  }
  // Post-order walk: nested operations before the one holding them.
  void walkPostOrder(const std::function<void(Operation *)> &fn);

  // An error at the operation's location.
  InFlightDiagnostic emitError(StringRef message = {}) const;
  // An error starting with "'name' op ".
  InFlightDiagnostic emitOpError(StringRef message = {}) const;
  InFlightDiagnostic emitWarning(StringRef message = {}) const;
  InFlightDiagnostic emitRemark(StringRef message = {}) const;

  // Prints the operation in the textual form.
  void print(raw_ostream &os) const;

  // Symbol tables keep a lookup cache, rebuilt after changes. It is held
  // by the first region, so that the many operations without one pay
  // nothing for it: an operation without regions keeps none.
  SymbolMap *getSymbolMapCache() const;
  void setSymbolMapCache(std::unique_ptr<SymbolMap> map);
  void invalidateSymbolMapCache();

 private:
  friend class Block;
  friend class BlockOperand;
  Operation(Location loc, const OpInfo *info);
  // The name of an operation of no known dialect, interned in the context.
  StringRef getUnregisteredName() const;
  ~Operation();
  // Destroys op and frees the one allocation that holds it with its
  // results, operands, successors, regions and attributes.
  static void deallocate(Operation *op);
  // True for an operation without regions that holds nothing on the heap:
  // once its operands and successors are out of the use lists, releasing
  // its storage is all that destroying it takes.
  bool isPlainLeaf() const {
    return (numRegions_ | static_cast<unsigned>(attrsOnHeap_ | operandsOnHeap_)) == 0;
  }
  // Gives the storage of such an operation back without running its
  // destructor, which would have nothing left to do.
  static void releaseStorage(Operation *op);
  // Drops the operands and successors of this operation alone.
  void dropOwnReferences();
  // Takes the operands of this operation out of their use lists and drops
  // its successors, before it is freed: the operands of a plain leaf keep
  // their fields, as its storage goes without its destructor.
  void unlinkOwnReferences();
  // The same for every operation of block and of the blocks nested in them.
  static void unlinkNestedReferences(Block *block);
  // Frees every operation of block and of the blocks nested in them, whose
  // references are unlinked already, and empties block; without recursion.
  static void freeNested(Block *block);
  // Frees the operations of block from the last to the first, with what
  // they hold, and empties block. In order, each use comes after its
  // definition, so every use is gone by the time its value goes; a use
  // left (before its definition, or outside the block) is dropped, its
  // operand becoming null, rather than left pointing at freed storage.
  static void freeBackToFront(Block *block, unsigned depth = 0);
  // destroy() for an operation `depth` levels of freeBackToFront down:
  // up to kMaxFreeDepth levels, the blocks of its regions go back to front
  // as well; deeper ones take the walk that keeps its own stack.
  void destroyAtDepth(unsigned depth);
  static constexpr unsigned kMaxFreeDepth = 16;
  // Destroys root and everything nested in it, whose references are
  // dropped already, without recursion.
  static void destroyDropped(Operation *root);
  WalkResult walkImpl(const std::function<WalkResult(Operation *)> &fn);

  // Results, successors, regions, the name of an unregistered operation,
  // operand group sizes, operands and attributes live in the allocation of
  // the operation itself, after it and in this order: one allocation per
  // operation rather than several, which is most of what building a large
  // module costs. Results, successors, regions, the name and the groups are
  // found from the counts; operands and attributes that outgrow their
  // original room move to the heap. Operands set anew go to the heap with
  // their groups in front of them (see setOperands).
  detail::OpResultImpl *results() const {
    return reinterpret_cast<detail::OpResultImpl *>(const_cast<Operation *>(this) + 1);
  }
  BlockOperand *successors() const {
    return reinterpret_cast<BlockOperand *>(results() + numResults_);
  }
  Region *regions() const { return reinterpret_cast<Region *>(successors() + numSuccessors_); }
  // The bytes the operand group sizes take, a multiple of 8 so that the
  // operands after them stay aligned.
  static size_t segmentBytes(size_t count) { return (count * sizeof(uint32_t) + 7) & ~size_t(7); }
  uint32_t *segments() const;
  static constexpr uint32_t kAttrScanLimit = 8;
  // getAttr on a dictionary too large to scan.
  Attribute getAttrBySearch(StringRef name) const;
  // Makes room for at least count attributes, on the heap if need be.
  void reserveAttrs(uint32_t count);
  // Where an attribute of this name is, or would go, in the sorted array.
  NamedAttribute *findAttrPosition(StringRef name) const;

  Location loc_;
  const OpInfo *info_;
  Block *block_ = nullptr;
  OpOperand *operands_ = nullptr;
  NamedAttribute *attrs_ = nullptr;  // sorted by name
  uint32_t numOperands_ = 0;
  uint32_t numResults_ = 0;
  uint32_t numSuccessors_ = 0;
  uint32_t numRegions_ = 0;
  uint32_t numAttrs_ = 0;
  uint32_t attrCapacity_ = 0;
  uint32_t numSegments_ = 0;
  mutable uint32_t orderIndex_ = 0;  // position in the block, when the block's order is valid
  uint16_t allocationClass_ = 0;     // where the operation's storage came from
  bool operandsOnHeap_ : 1 = false;
  bool attrsOnHeap_ : 1 = false;
};

inline Operation *detail::OpResultImpl::getOwner() const {
  const OpResultImpl *first = this - index;
  return const_cast<Operation *>(reinterpret_cast<const Operation *>(first) - 1);
}

// Base of the typed operation classes: a checked view of an Operation*.
class OpState {
 public:
  OpState() = default;
  explicit OpState(Operation *op) : op_(op) {}
  Operation *getOperation() const { return op_; }
  operator Operation *() const { return op_; }
  Operation *operator->() const { return op_; }
  explicit operator bool() const { return op_ != nullptr; }
  Location getLoc() const { return op_->getLoc(); }
  Context *getContext() const { return op_->getContext(); }
  InFlightDiagnostic emitError(StringRef message = {}) const { return op_->emitError(message); }
  InFlightDiagnostic emitOpError(StringRef message = {}) const { return op_->emitOpError(message); }

 protected:
  Operation *op_ = nullptr;
};

}  // namespace vexil
