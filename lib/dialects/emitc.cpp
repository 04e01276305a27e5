// The emitc operations: build functions, accessors and the C-expression
// interface.
#include "vexil/dialects/emitc.h"

#include "vexil/ir/symbol_table.h"

namespace vexil::emitc {

namespace {
// A missing attribute and one of another kind both read as the empty string, so callers cannot
// tell either from a stored empty string.
StringRef stringAttrValue(const Operation *op, StringRef name) {
  auto a = op->getAttrOfType<StringAttr>(name);
  return a ? a.getValue() : StringRef();
}
// Only the root of the reference is returned; a caller that needs the whole reference must read
// the attribute itself.
StringRef symbolRefRoot(const Operation *op, StringRef name) {
  auto a = op->getAttrOfType<SymbolRefAttr>(name);
  return a ? a.getRootReference().getValue() : StringRef();
}
// Gives a null Type when the attribute is missing or is not a type attribute, so callers must test
// the result before using it.
Type typeAttrValue(const Operation *op, StringRef name) {
  auto a = op->getAttrOfType<TypeAttr>(name);
  return a ? a.getValue() : Type();
}
}  // namespace

// True only for an operation with exactly one result whose type is an lvalue or an array. The
// count is tested first because result 0 need not exist.
bool CExpressionInterface::memberAlwaysInline() const {
  if (op_->getNumResults() != 1) return false;
  Type t = op_->getResult(0).getType();
  return isa<LValueType>(t) || isa<ArrayType>(t);
}

// The answer comes from the operation's kind alone; operands and attributes play no part in it.
bool CExpressionInterface::hasSideEffects() const {
  return getExprKind(op_->getKind()) == ExprKind::Effects;
}

// Shared builder for operations whose whole state is one result type and a list of operands. The
// operand count is not checked here, so a caller can build a binary operation with the wrong
// number of values.
#define VEXIL_EMITC_SIMPLE_BUILD(CLASS)                                  \
  void CLASS::build(OpBuilder &, OperationState &state, Type resultType, \
                    ArrayRef<Value> operands) {                          \
    state.addTypes({&resultType, 1});                                    \
    state.addOperands(operands);                                         \
  }
VEXIL_EMITC_SIMPLE_BUILD(AddOp)
VEXIL_EMITC_SIMPLE_BUILD(SubOp)
VEXIL_EMITC_SIMPLE_BUILD(MulOp)
VEXIL_EMITC_SIMPLE_BUILD(DivOp)
VEXIL_EMITC_SIMPLE_BUILD(RemOp)
VEXIL_EMITC_SIMPLE_BUILD(BitwiseAndOp)
VEXIL_EMITC_SIMPLE_BUILD(BitwiseOrOp)
VEXIL_EMITC_SIMPLE_BUILD(BitwiseXorOp)
VEXIL_EMITC_SIMPLE_BUILD(BitwiseLeftShiftOp)
VEXIL_EMITC_SIMPLE_BUILD(BitwiseRightShiftOp)
VEXIL_EMITC_SIMPLE_BUILD(LogicalAndOp)
VEXIL_EMITC_SIMPLE_BUILD(LogicalOrOp)
VEXIL_EMITC_SIMPLE_BUILD(BitwiseNotOp)
VEXIL_EMITC_SIMPLE_BUILD(LogicalNotOp)
VEXIL_EMITC_SIMPLE_BUILD(UnaryMinusOp)
VEXIL_EMITC_SIMPLE_BUILD(UnaryPlusOp)
VEXIL_EMITC_SIMPLE_BUILD(CastOp)
VEXIL_EMITC_SIMPLE_BUILD(ConditionalOp)
VEXIL_EMITC_SIMPLE_BUILD(AddressOfOp)
VEXIL_EMITC_SIMPLE_BUILD(DereferenceOp)
VEXIL_EMITC_SIMPLE_BUILD(LoadOp)
#undef VEXIL_EMITC_SIMPLE_BUILD

static const char *const kCmpPredicates[] = {"eq", "ne", "lt", "le", "gt", "ge", "three_way"};

// The position in kCmpPredicates is the stored number, so 2 gives "lt" and reordering the table
// would change the meaning of stored attributes. The range test also covers the -1 that
// CmpOp::getPredicate returns for a missing attribute; such values give an empty name.
StringRef getCmpPredicateName(int64_t predicate) {
  if (predicate < 0 || predicate > 6) return {};
  return kCmpPredicates[predicate];
}

// The inverse of getCmpPredicateName: "le" gives 3. The match is exact, and the bound 7 must
// follow the length of kCmpPredicates.
std::optional<int64_t> lookupCmpPredicate(StringRef name) {
  for (int64_t i = 0; i < 7; ++i)
    if (name == kCmpPredicates[i]) return i;
  return std::nullopt;
}

void CmpOp::build(OpBuilder &b, OperationState &state, Type resultType, CmpPredicate predicate,
                  Value lhs, Value rhs) {
  state.addTypes({&resultType, 1});
  Value ops[] = {lhs, rhs};
  state.addOperands(ops);
  // The predicate is stored as a 64-bit integer, the same form that readCmpPredicateSpelling
  // produces from text, so both routes yield the same attribute.
  state.addAttribute(attr::kPredicate, b.getI64IntegerAttr(static_cast<int64_t>(predicate)));
}

// Brings a written predicate to its stored form. The string "lt" becomes the 64-bit integer 2, an
// unknown string becomes a null attribute, and an integer of another type is rebuilt as a 64-bit
// one. An attribute of any other kind is returned unchanged, and an integer's range is not checked
// here.
Attribute readCmpPredicateSpelling(Context *ctx, Attribute written) {
  if (auto s = dyn_cast<StringAttr>(written)) {
    if (std::optional<int64_t> p = lookupCmpPredicate(s.getValue()))
      return IntegerAttr::get(IntegerType::get(ctx, 64), *p);
    return Attribute();
  }
  if (auto i = dyn_cast<IntegerAttr>(written)) {
    auto type = dyn_cast<IntegerType>(i.getType());
    // The written type decides how the bits widen: an 8-bit value with all bits set becomes 255 if
    // its type is unsigned and -1 otherwise.
    int64_t v = type && type.isUnsigned() ? static_cast<int64_t>(i.getValue().getZExtValue())
                                          : i.getValue().getSExtValue();
    return IntegerAttr::get(IntegerType::get(ctx, 64), v);
  }
  return written;
}

// Returns -1, which is no valid predicate, when the attribute is missing or is not an integer.
int64_t CmpOp::getPredicate() const {
  auto a = op_->getAttrOfType<IntegerAttr>(attr::kPredicate);
  return a ? a.getInt() : -1;
}

void ConstantOp::build(OpBuilder &, OperationState &state, Type resultType, Attribute value) {
  state.addTypes({&resultType, 1});
  state.addAttribute(attr::kValue, value);
}

void LiteralOp::build(OpBuilder &b, OperationState &state, Type resultType, StringRef value) {
  state.addTypes({&resultType, 1});
  state.addAttribute(attr::kValue, b.getStringAttr(value));
}
StringRef LiteralOp::getValue() const { return stringAttrValue(op_, attr::kValue); }

void SubscriptOp::build(OpBuilder &, OperationState &state, Type resultType, Value value,
                        ArrayRef<Value> indices) {
  state.addTypes({&resultType, 1});
  // The subscripted value is operand 0 and the indices follow, so index i is operand i + 1.
  state.addOperands({&value, 1});
  state.addOperands(indices);
}

void GetGlobalOp::build(OpBuilder &b, OperationState &state, Type resultType, StringRef name) {
  state.addTypes({&resultType, 1});
  // The name is stored as a symbol reference, not a string, which is why getName reads it through
  // symbolRefRoot.
  state.addAttribute(attr::kName, b.getSymbolRefAttr(name));
}
StringRef GetGlobalOp::getName() const { return symbolRefRoot(op_, attr::kName); }
SymbolRefAttr GetGlobalOp::getNameAttr() const {
  return op_->getAttrOfType<SymbolRefAttr>(attr::kName);
}

void GetFieldOp::build(OpBuilder &b, OperationState &state, Type resultType, StringRef fieldName) {
  state.addTypes({&resultType, 1});
  // Stored as a symbol reference like the name of GetGlobalOp; a string attribute here would make
  // getFieldName return an empty name.
  state.addAttribute(attr::kFieldName, b.getSymbolRefAttr(fieldName));
}
StringRef GetFieldOp::getFieldName() const { return symbolRefRoot(op_, attr::kFieldName); }
SymbolRefAttr GetFieldOp::getFieldNameAttr() const {
  return op_->getAttrOfType<SymbolRefAttr>(attr::kFieldName);
}

void CallOpaqueOp::build(OpBuilder &b, OperationState &state, StringRef callee,
                         ArrayRef<Type> results, ArrayRef<Value> operands, ArrayAttr args,
                         ArrayAttr templateArgs) {
  state.addAttribute(attr::kCallee, b.getStringAttr(callee));
  // Null args or templateArgs leave the attribute off entirely, so readers must expect it to be
  // absent.
  if (args) state.addAttribute(attr::kArgs, args);
  if (templateArgs) state.addAttribute(attr::kTemplateArgs, templateArgs);
  state.addTypes(results);
  state.addOperands(operands);
}
StringRef CallOpaqueOp::getCallee() const { return stringAttrValue(op_, attr::kCallee); }

void MemberCallOpaqueOp::build(OpBuilder &b, OperationState &state, StringRef callee,
                               ArrayRef<Type> results, Value receiver, ArrayRef<Value> operands,
                               ArrayAttr args, ArrayAttr templateArgs) {
  state.addAttribute(attr::kCallee, b.getStringAttr(callee));
  if (args) state.addAttribute(attr::kArgs, args);
  if (templateArgs) state.addAttribute(attr::kTemplateArgs, templateArgs);
  state.addTypes(results);
  // The receiver goes in before the call's operands: with operands a and b the operation holds
  // receiver, a, b, so positions are shifted by one compared with CallOpaqueOp.
  state.addOperands({&receiver, 1});
  state.addOperands(operands);
}
StringRef MemberCallOpaqueOp::getCallee() const { return stringAttrValue(op_, attr::kCallee); }

void VariableOp::build(OpBuilder &, OperationState &state, Type resultType, Attribute value) {
  state.addTypes({&resultType, 1});
  state.addAttribute(attr::kValue, value);
}

void AssignOp::build(OpBuilder &, OperationState &state, Value var, Value value) {
  Value ops[] = {var, value};
  state.addOperands(ops);
}

// A null result builds a yield without operands, the case that ExpressionOp::getRootOp tests for.
void YieldOp::build(OpBuilder &, OperationState &state, Value result) {
  if (result) state.addOperands({&result, 1});
}

// The body block gets one argument per operand, in the same order and with the same type, so
// argument i stands for operand i. No yield is added: until the caller appends one, getYieldOp and
// getRootOp return null.
void ExpressionOp::build(OpBuilder &b, OperationState &state, Type resultType,
                         ArrayRef<Value> operands, bool doNotInline) {
  state.addTypes({&resultType, 1});
  state.addOperands(operands);
  if (doNotInline) state.addAttribute(attr::kDoNotInline, b.getUnitAttr());
  Region *body = state.addRegion();
  auto *block = new Block();
  for (Value v : operands) block->addArgument(v.getType(), state.location);
  body->push_back(block);
}

// Null when the region has no block; the other body accessors rely on this test.
Block *ExpressionOp::getBodyBlock() const {
  Region &r = op_->getRegion(0);
  return r.empty() ? nullptr : &r.front();
}

// Null also when the last operation is something other than a yield, as in a body still being
// filled.
Operation *ExpressionOp::getYieldOp() const {
  Block *body = getBodyBlock();
  if (!body || body->empty()) return nullptr;
  Operation *last = &body->back();
  return isa<YieldOp>(last) ? last : nullptr;
}

// The operation that defines the yielded value, found from the yield and not by position in the
// block. Null if there is no yield or it has no operand.
Operation *ExpressionOp::getRootOp() const {
  Operation *yield = getYieldOp();
  if (!yield || yield->getNumOperands() == 0) return nullptr;
  return yield->getOperand(0).getDefiningOp();
}

// One operation with side effects is enough to make the whole expression count as having them.
// Operations that do not offer CExpressionInterface are passed over, and a missing body counts as
// having none.
bool ExpressionOp::hasSideEffects() const {
  Block *body = getBodyBlock();
  if (!body) return false;
  for (Operation &op : body->without_terminator()) {
    if (auto e = dyn_cast<CExpressionInterface>(&op); e && e.hasSideEffects()) return true;
  }
  return false;
}

void IfOp::build(OpBuilder &, OperationState &state, Value condition, bool withElse) {
  state.addOperands({&condition, 1});
  state.addRegion()->push_back(new Block());
  // The else region is added even without an else, and then holds no block. Region 1 therefore
  // exists either way, and its emptiness tells whether there is an else.
  Region *elseRegion = state.addRegion();
  if (withElse) elseRegion->push_back(new Block());
}

void ForOp::build(OpBuilder &, OperationState &state, Value lower, Value upper, Value step) {
  Value ops[] = {lower, upper, step};
  state.addOperands(ops);
  auto *block = new Block();
  // The body's single argument takes its type from the lower bound; the upper bound and step are
  // not compared with it here.
  block->addArgument(lower.getType(), state.location);
  state.addRegion()->push_back(block);
}

// Both regions are created with an empty block, so each can be filled without first adding one.
void DoOp::build(OpBuilder &, OperationState &state) {
  state.addRegion()->push_back(new Block());
  state.addRegion()->push_back(new Block());
}

void SwitchOp::build(OpBuilder &b, OperationState &state, Value arg, ArrayRef<int64_t> cases) {
  state.addOperands({&arg, 1});
  std::vector<Attribute> values;
  for (int64_t c : cases) values.push_back(b.getI64IntegerAttr(c));
  state.addAttribute(attr::kCases, b.getArrayAttr(values));
  // The bound is inclusive, giving one region more than there are cases: cases 1 and 5 produce
  // three regions, and an empty list still produces one.
  for (size_t i = 0; i <= cases.size(); ++i) state.addRegion()->push_back(new Block());
}

// A missing attribute gives an empty list. Elements that are not integers are left out, so a
// position in the result matches the one in the attribute only if all elements are integers.
std::vector<int64_t> SwitchOp::getCases() const {
  std::vector<int64_t> out;
  if (auto cases = op_->getAttrOfType<ArrayAttr>(attr::kCases))
    for (Attribute a : cases)
      if (auto i = dyn_cast<IntegerAttr>(a)) out.push_back(i.getInt());
  return out;
}

void FuncOp::build(OpBuilder &b, OperationState &state, StringRef name, FunctionType type,
                   ArrayAttr specifiers) {
  buildFunction(b, state, name, type);
  // Specifiers are added on top of what buildFunction sets, and only when given.
  if (specifiers) state.addAttribute(attr::kSpecifiers, specifiers);
}

void DeclareFuncOp::build(OpBuilder &b, OperationState &state, StringRef funcName) {
  // Unlike GlobalOp and ClassOp, which store a string under this attribute name, this stores a
  // symbol reference; reading it as a string attribute would find nothing.
  state.addAttribute(attr::kSymName, b.getSymbolRefAttr(funcName));
}

// A null operand builds a return without a value.
void ReturnOp::build(OpBuilder &, OperationState &state, Value operand) {
  if (operand) state.addOperands({&operand, 1});
}

void FileOp::build(OpBuilder &b, OperationState &state, StringRef id) {
  state.addAttribute(attr::kId, b.getStringAttr(id));
  state.addRegion()->push_back(new Block());
}
StringRef FileOp::getId() const { return stringAttrValue(op_, attr::kId); }

void IncludeOp::build(OpBuilder &b, OperationState &state, StringRef include, bool isStandard) {
  state.addAttribute(attr::kInclude, b.getStringAttr(include));
  // The mere presence of the unit attribute marks a standard include; otherwise nothing is stored.
  if (isStandard) state.addAttribute(attr::kIsStandardInclude, b.getUnitAttr());
}
StringRef IncludeOp::getInclude() const { return stringAttrValue(op_, attr::kInclude); }

void VerbatimOp::build(OpBuilder &b, OperationState &state, StringRef value,
                       ArrayRef<Value> fmtArgs) {
  state.addAttribute(attr::kValue, b.getStringAttr(value));
  state.addOperands(fmtArgs);
}
StringRef VerbatimOp::getValue() const { return stringAttrValue(op_, attr::kValue); }

// Cuts the text into literal pieces and placeholders in one pass. For "a{{b{}c" the items are
// "a{", "b", a placeholder and "c": an escaped brace ends a piece, so adjacent literals may stay
// separate. Returns false at the first brace that is neither doubled nor closed at once; items
// then holds only the pieces before it, and errorOffset is set only in that case.
bool splitVerbatimFormat(StringRef text, std::vector<VerbatimOp::ReplacementItem> &items,
                         size_t &errorOffset) {
  items.clear();
  size_t runStart = 0;
  size_t i = 0;
  // Empty runs are dropped, so "{}{}" yields two placeholders with no empty literal around them.
  auto flush = [&](size_t end) {
    if (end > runStart) items.emplace_back(text.substr(runStart, end - runStart));
  };
  while (i < text.size()) {
    // Only an opening brace is special; a closing brace on its own is ordinary text, so "a}b" is
    // one literal.
    if (text[i] != '{') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      // "{{" writes one "{": end the run after the first brace.
      flush(i + 1);
      i += 2;
      runStart = i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '}') {
      flush(i);
      items.emplace_back(VerbatimOp::Placeholder{});
      i += 2;
      runStart = i;
      continue;
    }
    // Reached when the brace is the last character or is followed by anything but a brace: "x{y"
    // reports offset 1.
    errorOffset = i;
    return false;
  }
  flush(text.size());
  return true;
}

// Turns a failed split into an error on this operation, with the offset counted in bytes from the
// start of the value. The number of placeholders is not compared with the number of operands here.
FailureOr<std::vector<VerbatimOp::ReplacementItem>> VerbatimOp::parseFormatString() const {
  std::vector<ReplacementItem> items;
  size_t offset = 0;
  if (!splitVerbatimFormat(getValue(), items, offset)) {
    op_->emitOpError() << "expected '}' or '{' after '{' at offset "
                       << static_cast<uint64_t>(offset) << " of the format string";
    return failure();
  }
  return items;
}

void GlobalOp::build(OpBuilder &b, OperationState &state, StringRef name, Type type,
                     Attribute initialValue, bool isExtern, bool isStatic, bool isConst) {
  state.addAttribute(attr::kSymName, b.getStringAttr(name));
  state.addAttribute(attr::kType, b.getTypeAttr(type));
  // A null initial value leaves the attribute off, and each specifier below is recorded by
  // presence alone. Combinations of specifiers are not checked here.
  if (initialValue) state.addAttribute(attr::kInitialValue, initialValue);
  if (isExtern) state.addAttribute(attr::kExternSpecifier, b.getUnitAttr());
  if (isStatic) state.addAttribute(attr::kStaticSpecifier, b.getUnitAttr());
  if (isConst) state.addAttribute(attr::kConstSpecifier, b.getUnitAttr());
}
StringRef GlobalOp::getSymName() const { return stringAttrValue(op_, attr::kSymName); }
Type GlobalOp::getType() const { return typeAttrValue(op_, attr::kType); }

StringRef getClassTypeKeyword(ClassType type) {
  return type == ClassType::Struct ? "struct" : "class";
}

// The match is exact, and the caller decides what an unknown keyword means; getClassType falls
// back to Class.
std::optional<ClassType> lookupClassType(StringRef name) {
  if (name == "class") return ClassType::Class;
  if (name == "struct") return ClassType::Struct;
  return std::nullopt;
}

void ClassOp::build(OpBuilder &b, OperationState &state, StringRef name, ClassType type,
                    bool isFinal) {
  state.addAttribute(attr::kSymName, b.getStringAttr(name));
  // Class is the default and is not written; getClassType reads the missing attribute back as
  // Class, so the two must agree on that default.
  if (type != ClassType::Class)
    state.addAttribute(attr::kClassType, b.getStringAttr(getClassTypeKeyword(type)));
  if (isFinal) state.addAttribute(attr::kFinalSpecifier, b.getUnitAttr());
  state.addRegion()->push_back(new Block());
}
StringRef ClassOp::getSymName() const { return stringAttrValue(op_, attr::kSymName); }
// Accepts both a keyword string and an integer, where 1 means Struct. An unknown keyword, another
// integer, another kind of attribute or none at all gives Class.
ClassType ClassOp::getClassType() const {
  Attribute a = op_->getAttr(attr::kClassType);
  if (auto s = dyn_cast_or_null<StringAttr>(a))
    return lookupClassType(s.getValue()).value_or(ClassType::Class);
  if (auto i = dyn_cast_or_null<IntegerAttr>(a))
    return i.getInt() == 1 ? ClassType::Struct : ClassType::Class;
  return ClassType::Class;
}

void FieldOp::build(OpBuilder &b, OperationState &state, StringRef name, Type type,
                    Attribute initialValue) {
  state.addAttribute(attr::kSymName, b.getStringAttr(name));
  state.addAttribute(attr::kType, b.getTypeAttr(type));
  // Without an initial value the attribute is absent rather than null.
  if (initialValue) state.addAttribute(attr::kInitialValue, initialValue);
}
StringRef FieldOp::getSymName() const { return stringAttrValue(op_, attr::kSymName); }
Type FieldOp::getType() const { return typeAttrValue(op_, attr::kType); }

}  // namespace vexil::emitc
