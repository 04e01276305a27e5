// Building IR in C++: an insertion point and creation of operations, generic
// or through the typed build functions of the operation classes.
#pragma once

#include <memory>
#include <vector>

#include "vexil/ir/context.h"
#include "vexil/ir/region.h"

namespace vexil {

// Everything needed to make one operation.
struct OperationState {
  // The operation of that name or kind in the dialects' table; an unknown
  // name, or a null info, makes an unregistered operation.
  OperationState(Location loc, StringRef name);
  OperationState(Location loc, OpKind kind);
  OperationState(Location loc, const OpInfo *info, StringRef name);

  Location location;
  const OpInfo *info;
  StringRef name;
  std::vector<Value> operands;
  std::vector<uint32_t> operandSegments;
  std::vector<Type> types;
  std::vector<NamedAttribute> attributes;
  std::vector<Block *> successors;
  std::vector<std::unique_ptr<Region>> regions;

  void addOperands(ArrayRef<Value> values) {
    operands.insert(operands.end(), values.begin(), values.end());
  }
  void addOperands(const OperandRange &values) {
    operands.insert(operands.end(), values.begin(), values.end());
  }
  void addTypes(ArrayRef<Type> ts) { types.insert(types.end(), ts.begin(), ts.end()); }
  void addAttribute(StringRef attrName, Attribute value);
  void addSuccessor(Block *block, ArrayRef<Value> args);
  // A region that the operation takes over when it is made.
  Region *addRegion();
};

class OpBuilder {
 public:
  explicit OpBuilder(Context *ctx) : ctx_(ctx) {}
  Context *getContext() const { return ctx_; }

  void setInsertionPointToEnd(Block *block) {
    block_ = block;
    before_ = nullptr;
  }
  void setInsertionPointToStart(Block *block) {
    block_ = block;
    before_ = block->empty() ? nullptr : &block->front();
  }
  void setInsertionPoint(Operation *op) {
    block_ = op->getBlock();
    before_ = op;
  }
  void setInsertionPointAfter(Operation *op) {
    block_ = op->getBlock();
    before_ = op->getNextNode();
  }
  void clearInsertionPoint() {
    block_ = nullptr;
    before_ = nullptr;
  }
  Block *getInsertionBlock() const { return block_; }

  // Makes the operation and inserts it at the insertion point, if any.
  Operation *create(OperationState &state);
  template <typename OpT, typename... Args>
  OpT create(Location loc, Args &&...args) {
    OperationState state(loc, OpT::kKind);
    OpT::build(*this, state, std::forward<Args>(args)...);
    return OpT(create(state));
  }
  // Appends a block with the given arguments to a region and moves the
  // insertion point to its end.
  Block *createBlock(Region *region, ArrayRef<Type> argTypes = {}, ArrayRef<Location> argLocs = {});

  // Saves and restores the insertion point.
  class InsertionGuard {
   public:
    explicit InsertionGuard(OpBuilder &b) : b_(b), block_(b.block_), before_(b.before_) {}
    ~InsertionGuard() {
      b_.block_ = block_;
      b_.before_ = before_;
    }

   private:
    OpBuilder &b_;
    Block *block_;
    Operation *before_;
  };

  // Shorthands for types and attributes.
  Location getUnknownLoc() const { return Location::unknown(ctx_); }
  IntegerType getI1Type() const { return IntegerType::get(ctx_, 1); }
  IntegerType getI8Type() const { return IntegerType::get(ctx_, 8); }
  IntegerType getI32Type() const { return IntegerType::get(ctx_, 32); }
  IntegerType getI64Type() const { return IntegerType::get(ctx_, 64); }
  IntegerType getIntegerType(unsigned width,
                             IntegerType::Signedness s = IntegerType::Signless) const {
    return IntegerType::get(ctx_, width, s);
  }
  IndexType getIndexType() const { return IndexType::get(ctx_); }
  Float32Type getF32Type() const { return Float32Type::get(ctx_); }
  Float64Type getF64Type() const { return Float64Type::get(ctx_); }
  FunctionType getFunctionType(ArrayRef<Type> in, ArrayRef<Type> out) const {
    return FunctionType::get(ctx_, in, out);
  }
  IntegerAttr getIntegerAttr(Type t, int64_t v) const { return IntegerAttr::get(t, v); }
  IntegerAttr getI32IntegerAttr(int64_t v) const { return IntegerAttr::get(getI32Type(), v); }
  IntegerAttr getI64IntegerAttr(int64_t v) const { return IntegerAttr::get(getI64Type(), v); }
  IntegerAttr getIndexAttr(int64_t v) const { return IntegerAttr::get(getIndexType(), v); }
  IntegerAttr getBoolAttr(bool v) const { return IntegerAttr::get(getI1Type(), v ? 1 : 0); }
  FloatAttr getF32FloatAttr(float v) const { return FloatAttr::get(getF32Type(), APFloat(v)); }
  FloatAttr getF64FloatAttr(double v) const { return FloatAttr::get(getF64Type(), APFloat(v)); }
  StringAttr getStringAttr(StringRef s) const { return StringAttr::get(ctx_, s); }
  ArrayAttr getArrayAttr(ArrayRef<Attribute> elems) const { return ArrayAttr::get(ctx_, elems); }
  UnitAttr getUnitAttr() const { return UnitAttr::get(ctx_); }
  TypeAttr getTypeAttr(Type t) const { return TypeAttr::get(t); }
  SymbolRefAttr getSymbolRefAttr(StringRef name) const { return SymbolRefAttr::get(ctx_, name); }

 private:
  Context *ctx_;
  Block *block_ = nullptr;
  Operation *before_ = nullptr;
};

}  // namespace vexil
