// Which operations may stand where. The C text of an operation placed
// directly in a module, a file or a class is a declaration there, and one in
// a function body (at any depth of its statements) is a statement: an
// operation whose text is only a statement, or only a declaration that C
// cannot nest in a function, is rejected where its text would not compile.
#include "verifier_impl.h"

namespace vexil::verification {
namespace {

// A global declared in a class is a data member of it, where C++ takes no
// storage class but static, a static member with its value in the class only
// when it is a constant integer, and no static member at all in a class
// local to a function.
LogicalResult verifyGlobalInClass(Operation *global, Operation *classOp) {
  if (global->hasAttr(attr::kExternSpecifier))
    return global->emitOpError()
           << "with 'extern_specifier' must not be inside 'emitc.class': a member has no "
              "storage class";
  if (!global->hasAttr(attr::kStaticSpecifier)) return success();
  Operation *outer = classOp->getParentOp();
  if (outer && outer->isRegistered() && !isDeclarationLevel(outer->getKind()))
    return global->emitOpError()
           << "with 'static_specifier' must not be inside an 'emitc.class' in a function body";
  auto typeAttr = global->getAttrOfType<TypeAttr>(attr::kType);
  bool constInteger =
      global->hasAttr(attr::kConstSpecifier) && typeAttr && isa<IntegerType>(typeAttr.getValue());
  if (global->hasAttr(attr::kInitialValue) && !constInteger)
    return global->emitOpError()
           << "with 'static_specifier' and an initial value inside 'emitc.class' must be "
              "constant and of an integer type";
  return success();
}

}  // namespace

LogicalResult Verifier::verifyDeclarationLevelInFull(Operation *op, Operation *parent) {
  if (!parent || !parent->isRegistered()) return success();
  if (op->getKind() == OpKind::emitc_GlobalOp && parent->getKind() == OpKind::emitc_ClassOp &&
      failed(verifyGlobalInClass(op, parent)))
    return failure();
  if (isDeclarationLevel(parent->getKind())) {
    if (!isStatementOnly(op->getKind())) return success();
    return op->emitOpError() << "must be inside a function body, found directly inside '"
                             << parent->getName() << "'";
  }
  // In a function body.
  OpKind kind = op->getKind();
  if (kind == OpKind::emitc_FileOp)
    return op->emitOpError() << "must not be inside a function body, found inside '"
                             << parent->getName() << "'";
  if ((kind == OpKind::emitc_FuncOp || kind == OpKind::func_FuncOp) && op->getNumRegions() != 0 &&
      !op->getRegion(0).empty())
    return op->emitOpError() << "with a body must not be inside a function body, found inside '"
                             << parent->getName()
                             << "' (a prototype, or a method of a local 'emitc.class', may be)";
  return success();
}

}  // namespace vexil::verification
