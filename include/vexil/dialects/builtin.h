// The builtin dialect: the module that holds a whole program.
#pragma once

#include "vexil/dialects/ops.h"
#include "vexil/ir/builder.h"
#include "vexil/ir/region.h"

namespace vexil {

class BuiltinDialect {
 public:
  static StringRef getDialectNamespace() { return "builtin"; }
};

class ModuleOp : public Op<ModuleOp, OpKind::builtin_ModuleOp> {
 public:
  using Op::Op;
  // A module with one empty block.
  static void build(OpBuilder &b, OperationState &state);
  static ModuleOp create(Location loc);
  Region &getBodyRegion() const { return op_->getRegion(0); }
  Block *getBody() const { return &op_->getRegion(0).front(); }
  StringAttr getSymNameAttr() const { return op_->getAttrOfType<StringAttr>(attr::kSymName); }
};

// Owns a top-level operation and destroys it at scope end.
template <typename OpT>
class OwningOpRef {
 public:
  OwningOpRef() = default;
  OwningOpRef(OpT op) : op_(op) {}
  OwningOpRef(OwningOpRef &&o) noexcept : op_(o.release()) {}
  OwningOpRef &operator=(OwningOpRef &&o) noexcept {
    reset();
    op_ = o.release();
    return *this;
  }
  ~OwningOpRef() { reset(); }
  OpT get() const { return op_; }
  OpT operator*() const { return op_; }
  const OpT *operator->() const { return &op_; }
  explicit operator bool() const { return static_cast<bool>(op_); }
  OpT release() {
    OpT op = op_;
    op_ = OpT();
    return op;
  }
  void reset() {
    if (op_) {
      Operation *op = op_;
      op->destroy();
    }
    op_ = OpT();
  }

 private:
  OpT op_{};
};

}  // namespace vexil
