// Attribute kinds, and the rules of single operations that the printers rely
// on: lvalues, include names, verbatim placeholders, argument selectors and
// switch cases.
#include <unordered_set>
#include <vector>

#include "verifier_impl.h"

namespace vexil::verification {

namespace {

constexpr StringRef kString = "a string";
constexpr StringRef kSymbol = "a symbol reference";
constexpr StringRef kType = "a type";
constexpr StringRef kUnit = "a unit attribute";
constexpr StringRef kArray = "an array";

// Fails with "requires attribute 'name'" when the operation has no attribute
// `name` (attr is null; unless optional) and with "attribute 'name' must be
// <kind>, found <value>" when attr is not an AttrT.
template <typename AttrT>
LogicalResult requireFound(Operation *op, Attribute attr, StringRef name, StringRef kind,
                           bool optional) {
  if (!attr) {
    if (optional) return success();
    return op->emitOpError() << "requires attribute '" << name << "'";
  }
  if (!isa<AttrT>(attr))
    return op->emitOpError() << "attribute '" << name << "' must be " << kind << ", found " << attr;
  return success();
}

// Like requireFound, and an attribute that is there must also satisfy
// `holds`; the message of either failure names `kind`.
template <typename AttrT, typename Pred>
LogicalResult requireFoundThat(Operation *op, Attribute found, StringRef name, StringRef kind,
                               bool optional, Pred holds) {
  if (failed(requireFound<AttrT>(op, found, name, kind, optional))) return failure();
  auto attr = dyn_cast_or_null<AttrT>(found);
  if (!attr || holds(attr)) return success();
  return op->emitOpError() << "attribute '" << name << "' must be " << kind << ", found "
                           << Attribute(attr);
}

template <typename ElementT>
LogicalResult requireArrayOf(Operation *op, Attribute found, StringRef name, StringRef kind,
                             bool optional) {
  return requireFoundThat<ArrayAttr>(op, found, name, kind, optional, [](ArrayAttr array) {
    for (Attribute element : array)
      if (!isa<ElementT>(element)) return false;
    return true;
  });
}

LogicalResult requireFunctionType(Operation *op, Attribute found, StringRef name, bool optional) {
  return requireFoundThat<TypeAttr>(
      op, found, name, "a function type", optional,
      [](TypeAttr attr) { return isa<FunctionType>(attr.getValue()); });
}

LogicalResult verifyCmpPredicate(Operation *op, Attribute found, StringRef name, bool optional) {
  // Bits read as unsigned: a negative value has its top bits set.
  return requireFoundThat<IntegerAttr>(
      op, found, name, "an integer from 0 to 6", optional, [](IntegerAttr attr) {
        const APInt &value = attr.getValue();
        return value.getActiveBits() <= 3 && value.getZExtValue() <= 6;
      });
}

// Optional: a class without it is a class.
LogicalResult verifyClassType(Operation *op, Attribute attr, StringRef name) {
  if (!attr) return success();
  if (auto text = dyn_cast<StringAttr>(attr); text && emitc::lookupClassType(text.getValue()))
    return success();
  if (auto number = dyn_cast<IntegerAttr>(attr); number && number.getValue().getActiveBits() <= 1)
    return success();
  return op->emitOpError() << "attribute '" << name
                           << "' must be \"class\", \"struct\", 0 or 1, found " << attr;
}

bool isLValue(Type type) { return isa<emitc::LValueType>(type); }

// A global array has extents of at least 1 (C has no empty arrays), and a
// dense initial value holds exactly as many elements as the array: a larger
// one would be written out whole, whatever the array's size.
LogicalResult verifyGlobalArray(Operation *op) {
  auto array = dyn_cast<emitc::ArrayType>(op->getAttrOfType<TypeAttr>(attr::kType).getValue());
  if (!array) return success();
  uint64_t count = 1;
  for (int64_t d : array.getShape()) {
    if (d <= 0) return op->emitOpError() << "array extents must be positive, found " << Type(array);
    count = count > uint64_t(INT64_MAX) / uint64_t(d) ? uint64_t(INT64_MAX) : count * uint64_t(d);
  }
  auto dense = dyn_cast_or_null<DenseElementsAttr>(op->getAttr(attr::kInitialValue));
  if (dense && uint64_t(dense.getNumElements()) != count)
    return op->emitOpError() << "initial value has " << uint64_t(dense.getNumElements())
                             << " elements, but " << Type(array) << " has " << count;
  return success();
}

LogicalResult verifyIncludeName(Operation *op) {
  auto include = cast<emitc::IncludeOp>(op);
  StringRef name = include.getInclude();
  if (name.empty()) return op->emitOpError() << "include name must not be empty";
  if (name.find_first_of("\r\n") != StringRef::npos)
    return op->emitOpError() << "include name must not contain a line end";
  if (include.getIsStandardInclude()) {
    if (name.find('>') != StringRef::npos)
      return op->emitOpError() << "standard include name must not contain '>'";
  } else if (name.find('"') != StringRef::npos) {
    return op->emitOpError() << "quoted include name must not contain '\"'";
  }
  return success();
}

LogicalResult verifyVerbatimFormat(Operation *op) {
  StringRef format = op->getAttrOfType<StringAttr>(attr::kValue).getValue();
  std::vector<emitc::VerbatimOp::ReplacementItem> items;
  size_t errorOffset = 0;
  if (!emitc::splitVerbatimFormat(format, items, errorOffset))
    return op->emitOpError() << "format string has '{' at offset "
                             << static_cast<uint64_t>(errorOffset) << " not followed by '}' or '{'";
  uint64_t placeholders = 0;
  for (const auto &item : items)
    if (std::holds_alternative<emitc::VerbatimOp::Placeholder>(item)) ++placeholders;
  if (placeholders != op->getNumOperands())
    return op->emitOpError() << "has " << countOf(op->getNumOperands(), "operand")
                             << ", but the format string has "
                             << countOf(placeholders, "placeholder");
  return success();
}

// An index-typed integer in `args` stands for an operand of the call; for a
// member call the receiver is not counted.
LogicalResult verifyOpaqueCall(Operation *op) {
  if (op->getAttrOfType<StringAttr>(attr::kCallee).getValue().empty())
    return op->emitOpError() << "callee must not be empty";
  auto args = op->getAttrOfType<ArrayAttr>(attr::kArgs);
  if (!args) return success();
  uint64_t numArgs = op->getNumOperands() - (isa<emitc::MemberCallOpaqueOp>(op) ? 1 : 0);
  for (Attribute arg : args) {
    auto selector = dyn_cast<IntegerAttr>(arg);
    if (!selector || !selector.getType().isIndex()) continue;
    int64_t index = selector.getInt();
    if (index < 0 || static_cast<uint64_t>(index) >= numArgs)
      return op->emitOpError() << "argument selector " << index << " is out of range: it has "
                               << countOf(numArgs, "operand");
  }
  return success();
}

LogicalResult verifySwitch(Operation *op) {
  Type type = op->getOperand(0).getType();
  if (!isa<IntegerType, IndexType, emitc::SizeTType, emitc::SignedSizeTType, emitc::PtrDiffTType>(
          type))
    return op->emitOpError() << "value must be an integer, index or size type, found " << type;
  auto cases = op->getAttrOfType<ArrayAttr>(attr::kCases);
  // Equal values of different widths are the same C case label.
  std::unordered_set<std::string> seen;
  for (Attribute element : cases) {
    auto value = cast<IntegerAttr>(element);
    auto intType = dyn_cast<IntegerType>(value.getType());
    std::string text = value.getValue().toString(10, !(intType && intType.isUnsigned()));
    if (!seen.insert(text).second)
      return op->emitOpError() << "case value " << text << " appears twice";
  }
  uint64_t numCaseRegions = op->getNumRegions() - 1;
  if (numCaseRegions != cases.size())
    return op->emitOpError() << "has " << countOf(numCaseRegions, "case region") << ", but "
                             << countOf(cases.size(), "case value");
  return success();
}

// One attribute of an operation's table rows, `found` being the operation's
// attribute of that name (null when it has none): present when required,
// and what its constraint asks.
LogicalResult verifyAttribute(Operation *op, const OpAttribute &a, Attribute found) {
  bool optional = !a.required;
  switch (a.constraint) {
    case AttrConstraint::Any:
      return requireFound<Attribute>(op, found, a.name, "", optional);
    case AttrConstraint::String:
      return requireFound<StringAttr>(op, found, a.name, kString, optional);
    case AttrConstraint::SymbolRef:
      return requireFound<SymbolRefAttr>(op, found, a.name, kSymbol, optional);
    case AttrConstraint::Type:
      return requireFound<TypeAttr>(op, found, a.name, kType, optional);
    case AttrConstraint::Unit:
      return requireFound<UnitAttr>(op, found, a.name, kUnit, optional);
    case AttrConstraint::Array:
      return requireFound<ArrayAttr>(op, found, a.name, kArray, optional);
    case AttrConstraint::StringArray:
      return requireArrayOf<StringAttr>(op, found, a.name, "an array of strings", optional);
    case AttrConstraint::IntegerArray:
      return requireArrayOf<IntegerAttr>(op, found, a.name, "an array of integers", optional);
    case AttrConstraint::FunctionType:
      return requireFunctionType(op, found, a.name, optional);
    case AttrConstraint::CmpPredicate:
      return verifyCmpPredicate(op, found, a.name, optional);
    case AttrConstraint::ClassType:
      return verifyClassType(op, found, a.name);
    case AttrConstraint::GlobalType:
      if (failed(requireFound<TypeAttr>(op, found, a.name, kType, optional))) return failure();
      return verifyGlobalArray(op);
  }
  return success();
}

}  // namespace

const char *const *Verifier::getRowNames(Operation *op, const KindPlan &plan) {
  Context *context = op->getContext();
  if (context != rowNamesContext_) {
    rowNames_.assign(getTotalAttributeRows(), nullptr);
    rowNamesContext_ = context;
  }
  const char **names = rowNames_.data() + plan.firstRow;
  if (!names[0])
    for (size_t r = 0, e = plan.rows.size(); r != e; ++r)
      names[r] = context->intern(plan.rows[r].name).data();
  return names;
}

// An operation's attribute names are interned in its context, so that the
// names of the rows, interned there once, find its attributes by address
// rather than by comparing text.
LogicalResult Verifier::verifyAttributes(Operation *op, const KindPlan &plan) {
  ArrayRef<OpAttribute> rows = plan.rows;
  const char *const *names = getRowNames(op, plan);
  // What holds by the quick tests needs no message.
  if (Attribute found[KindPlan::kMaxQuickRows];
      rows.size() <= KindPlan::kMaxQuickRows && attributesHoldQuickly(op, plan, found))
    return success();
  ArrayRef<NamedAttribute> attrs = op->getAttrs();
  for (size_t r = 0, e = rows.size(); r != e; ++r) {
    Attribute found;
    for (const NamedAttribute &a : attrs)
      if (a.name.data() == names[r]) {
        found = a.value;
        break;
      }
    if (failed(verifyAttribute(op, rows[r], found))) return failure();
  }
  return success();
}

namespace {
// Whether `found`, the attribute of a row, satisfies the row, where one test
// of the attribute tells it; false where verifyAttribute has more to say.
[[gnu::always_inline]] inline bool rowHoldsQuickly(const OpAttribute &row, Attribute found) {
  if (!found) return !row.required && row.constraint != AttrConstraint::GlobalType;
  AttrKind kind = found.getKind();
  switch (row.constraint) {
    case AttrConstraint::Any:
      return true;
    case AttrConstraint::String:
      return kind == AttrKind::String;
    case AttrConstraint::SymbolRef:
      return kind == AttrKind::SymbolRef;
    case AttrConstraint::Type:
      return kind == AttrKind::Type;
    case AttrConstraint::Unit:
      return kind == AttrKind::Unit;
    case AttrConstraint::Array:
      return kind == AttrKind::Array;
    case AttrConstraint::StringArray:
      if (kind != AttrKind::Array) return false;
      for (Attribute element : cast<ArrayAttr>(found))
        if (!isa<StringAttr>(element)) return false;
      return true;
    case AttrConstraint::FunctionType:
      return kind == AttrKind::Type && isa<FunctionType>(cast<TypeAttr>(found).getValue());
    case AttrConstraint::CmpPredicate: {
      if (kind != AttrKind::Integer) return false;
      const APInt &value = cast<IntegerAttr>(found).getValue();
      return value.getActiveBits() <= 3 && value.getZExtValue() <= 6;
    }
    case AttrConstraint::GlobalType:
      // verifyGlobalArray has nothing to check but an array.
      return kind == AttrKind::Type && !isa<emitc::ArrayType>(cast<TypeAttr>(found).getValue());
    default:
      return false;
  }
}
}  // namespace

bool Verifier::attributesHoldQuickly(Operation *op, const KindPlan &plan, Attribute *found) {
  Context *context = op->getContext();
  if (!context || context != rowNamesContext_) return false;
  const char *const *names = rowNames_.data() + plan.firstRow;
  if (!names[0]) return false;
  ArrayRef<NamedAttribute> attrs = op->getAttrs();
  for (size_t r = 0, e = plan.rows.size(); r != e; ++r) {
    Attribute attr;
    for (const NamedAttribute &a : attrs)
      if (a.name.data() == names[r]) {
        attr = a.value;
        break;
      }
    if (!rowHoldsQuickly(plan.rows[r], attr)) return false;
    found[r] = attr;
  }
  return true;
}

// The commonest cases of verifyOperationRules, told from the attributes
// that the rows found (in the order of the rows); a rule changed there
// changes here too.
Verifier::Quick Verifier::rulesHoldQuickly(Operation *op, const Attribute *found) {
  switch (op->getKind()) {
    case OpKind::emitc_ConstantOp:
      if (auto opaque = dyn_cast<emitc::OpaqueAttr>(found[0]); opaque && opaque.getValue().empty())
        return Quick::Unsure;
      return Quick::Passed;
    case OpKind::emitc_VariableOp:
      return isa<emitc::LValueType, emitc::ArrayType>(op->getResult(0).getType()) ? Quick::Passed
                                                                                  : Quick::Unsure;
    case OpKind::emitc_AssignOp:
    case OpKind::emitc_AddressOfOp:
      return isLValue(op->getOperand(0).getType()) ? Quick::Passed : Quick::Unsure;
    case OpKind::emitc_LoadOp: {
      auto lvalue = dyn_cast<emitc::LValueType>(op->getOperand(0).getType());
      return lvalue && op->getResult(0).getType() == lvalue.getValueType() ? Quick::Passed
                                                                           : Quick::Unsure;
    }
    case OpKind::emitc_CallOpaqueOp:
      // The callee's row is the first, the selectors' the second.
      if (cast<StringAttr>(found[0]).getValue().empty()) return Quick::Unsure;
      if (!found[1]) return Quick::Passed;
      [[fallthrough]];
    default:
      return succeeded(verifyOperationRules(op)) ? Quick::Passed : Quick::Failed;
  }
}

// The part of visitQuickly for the operations with attributes or checks of
// their own.
Verifier::Quick Verifier::visitOwnChecksQuickly(Operation *op, Operation *parent, bool inBody,
                                                const KindPlan &plan) {
  Attribute found[KindPlan::kMaxQuickRows];
  if (!plan.rows.empty() && !attributesHoldQuickly(op, plan, found)) return Quick::Unsure;
  if (plan.function) {
    // verifyFunction of a function without a body: its type is a function
    // type (its row holds), and a C function returns at most one value.
    auto type = cast<FunctionType>(cast<TypeAttr>(found[plan.functionTypeRow]).getValue());
    if (op->getKind() == OpKind::emitc_FuncOp && type.getNumResults() > 1) return Quick::Unsure;
  }
  switch (plan.check) {
    case KindCheck::None:
      break;
    case KindCheck::Return:
      if (failed(verifyReturn(op, parent))) return Quick::Failed;
      break;
    case KindCheck::Yield:
      if (failed(verifyYield(op, parent))) return Quick::Failed;
      break;
    case KindCheck::Rules:
      if (Quick rules = rulesHoldQuickly(op, found); rules != Quick::Passed) return rules;
      break;
    default:
      return Quick::Unsure;
  }
  // In a function body only a file or a function with a body is out of
  // place, and neither has come this far.
  if ((!inBody && failed(verifyDeclarationLevel(op, parent))) ||
      (plan.symbolUse && failed(verifySymbolUses(op))))
    return Quick::Failed;
  return Quick::Passed;
}

// rulesHoldQuickly answers the commonest of these cases without this call:
// a rule changed here changes there too.
LogicalResult Verifier::verifyOperationRules(Operation *op) {
  switch (op->getKind()) {
    case OpKind::emitc_LiteralOp:
      if (op->getAttrOfType<StringAttr>(attr::kValue).getValue().empty())
        return op->emitOpError() << "value must not be empty";
      return success();
    case OpKind::emitc_ConstantOp:
      // An empty opaque value means "no initialiser", which only a variable may have.
      if (auto opaque = op->getAttrOfType<emitc::OpaqueAttr>(attr::kValue);
          opaque && opaque.getValue().empty())
        return op->emitOpError() << "value must not be empty";
      return success();
    case OpKind::emitc_VariableOp: {
      Type type = op->getResult(0).getType();
      if (!isa<emitc::LValueType, emitc::ArrayType>(type))
        return op->emitOpError() << "result must be an lvalue or an array, found " << type;
      return success();
    }
    case OpKind::emitc_AssignOp:
      if (!isLValue(op->getOperand(0).getType()))
        return op->emitOpError() << "target must be an lvalue, found "
                                 << op->getOperand(0).getType();
      return success();
    case OpKind::emitc_AddressOfOp:
      if (!isLValue(op->getOperand(0).getType()))
        return op->emitOpError() << "operand must be an lvalue, found "
                                 << op->getOperand(0).getType();
      return success();
    case OpKind::emitc_LoadOp: {
      auto lvalue = dyn_cast<emitc::LValueType>(op->getOperand(0).getType());
      if (!lvalue)
        return op->emitOpError() << "operand must be an lvalue, found "
                                 << op->getOperand(0).getType();
      if (op->getResult(0).getType() != lvalue.getValueType())
        return op->emitOpError() << "result has type " << op->getResult(0).getType()
                                 << ", but the lvalue holds " << lvalue.getValueType();
      return success();
    }
    case OpKind::emitc_IncludeOp:
      return verifyIncludeName(op);
    case OpKind::emitc_VerbatimOp:
      return verifyVerbatimFormat(op);
    case OpKind::emitc_CallOpaqueOp:
    case OpKind::emitc_MemberCallOpaqueOp:
      return verifyOpaqueCall(op);
    case OpKind::emitc_SwitchOp:
      return verifySwitch(op);
    case OpKind::emitc_FieldOp:
      if (Operation *parent = op->getParentOp(); !isa_and_nonnull<emitc::ClassOp>(parent)) {
        InFlightDiagnostic diag = op->emitOpError();
        diag << "must be directly inside an 'emitc.class', found ";
        if (parent)
          diag << "inside '" << parent->getName() << "'";
        else
          diag << "no enclosing operation";
        return diag;
      }
      return success();
    default:
      return success();
  }
}

}  // namespace vexil::verification
