// Construction and accessors of attributes.
#include "vexil/ir/attributes.h"

#include <cassert>

#include "storage.h"

namespace vexil {
using namespace detail;

namespace {
template <typename S>
const S *storage(const Attribute &a) {
  return static_cast<const S *>(a.getImpl());
}
unsigned storageWidth(Type t) {
  if (auto it = dyn_cast<IntegerType>(t)) return it.getWidth();
  return 64;
}
}  // namespace

std::string Attribute::str() const {
  std::string s;
  orvan::raw_string_ostream os(s);
  print(os);
  return s;
}

IntegerAttr IntegerAttr::get(Type type, const APInt &value) {
  Context *ctx = type.getContext();
  auto &impl = detail::getContextImpl(ctx);
  if (value.getBitWidth() <= 64) {
    ContextImpl::IntKey key{type.getImpl(), value.getZExtValue()};
    auto [slot, inserted] = impl.smallInts.tryEmplace(key);
    if (inserted) *slot = IntegerAttr(impl.makeAttr<IntegerAttrStorage>(ctx, type, value));
    return IntegerAttr(slot->getImpl());
  }
  return IntegerAttr(impl.makeAttr<IntegerAttrStorage>(ctx, type, value));
}
IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  return get(type, APInt(storageWidth(type), static_cast<uint64_t>(value), /*isSigned=*/true));
}
Type IntegerAttr::getType() const { return storage<IntegerAttrStorage>(*this)->type; }
const APInt &IntegerAttr::getValue() const { return storage<IntegerAttrStorage>(*this)->value; }

FloatAttr FloatAttr::get(Type type, const APFloat &value) {
  Context *ctx = type.getContext();
  return FloatAttr(detail::getContextImpl(ctx).makeAttr<FloatAttrStorage>(ctx, type, value));
}
FloatAttr FloatAttr::get(Type type, double value) {
  auto sem = cast<FloatType>(type).getSemantics();
  return get(type, APFloat::fromDouble(sem, value));
}
Type FloatAttr::getType() const { return storage<FloatAttrStorage>(*this)->type; }
const APFloat &FloatAttr::getValue() const { return storage<FloatAttrStorage>(*this)->value; }

StringAttr StringAttr::get(Context *ctx, StringRef value) {
  auto &impl = detail::getContextImpl(ctx);
  if (const Attribute *found = impl.strings.find(value)) return StringAttr(found->getImpl());
  const auto *storage = impl.makeAttr<StringAttrStorage>(AttrKind::String, ctx, std::string(value));
  impl.strings[storage->value] = Attribute(storage);
  return StringAttr(storage);
}
StringRef StringAttr::getValue() const { return storage<StringAttrStorage>(*this)->value; }

ArrayAttr ArrayAttr::get(Context *ctx, ArrayRef<Attribute> elements) {
  return ArrayAttr(detail::getContextImpl(ctx).makeAttr<ArrayAttrStorage>(
      ctx, std::vector<Attribute>(elements.begin(), elements.end())));
}
ArrayRef<Attribute> ArrayAttr::getValue() const {
  return storage<ArrayAttrStorage>(*this)->elements;
}

SymbolRefAttr SymbolRefAttr::get(Context *ctx, StringRef root, ArrayRef<StringRef> nested) {
  std::vector<StringAttr> names;
  names.reserve(nested.size());
  for (StringRef n : nested) names.push_back(StringAttr::get(ctx, n));
  return SymbolRefAttr(detail::getContextImpl(ctx).makeAttr<SymbolRefAttrStorage>(
      ctx, StringAttr::get(ctx, root), std::move(names)));
}
StringAttr SymbolRefAttr::getRootReference() const {
  return storage<SymbolRefAttrStorage>(*this)->root;
}
ArrayRef<StringAttr> SymbolRefAttr::getNestedReferences() const {
  return storage<SymbolRefAttrStorage>(*this)->nested;
}
StringAttr SymbolRefAttr::getLeafReference() const {
  auto *s = storage<SymbolRefAttrStorage>(*this);
  return s->nested.empty() ? s->root : s->nested.back();
}

TypeAttr TypeAttr::get(Type type) {
  Context *ctx = type.getContext();
  auto &impl = detail::getContextImpl(ctx);
  auto [slot, inserted] = impl.typeAttrs.tryEmplace(type.getImpl());
  if (inserted) *slot = TypeAttr(impl.makeAttr<TypeAttrStorage>(ctx, type));
  return TypeAttr(slot->getImpl());
}
Type TypeAttr::getValue() const { return storage<TypeAttrStorage>(*this)->type; }

UnitAttr UnitAttr::get(Context *ctx) {
  auto &impl = detail::getContextImpl(ctx);
  if (!impl.unit) impl.unit = Attribute(impl.makeAttr<AttributeStorage>(AttrKind::Unit, ctx));
  return UnitAttr(impl.unit.getImpl());
}

namespace {
int64_t countElements(Type shaped) {
  ArrayRef<int64_t> shape;
  if (auto t = dyn_cast<RankedTensorType>(shaped))
    shape = t.getShape();
  else if (auto v = dyn_cast<VectorType>(shaped))
    shape = v.getShape();
  int64_t n = 1;
  for (int64_t d : shape) {
    if (d < 0) return 0;
    if (d != 0 && n > INT64_MAX / d) return INT64_MAX;
    n *= d;
  }
  return n;
}
Type elementTypeOf(Type shaped) {
  if (auto t = dyn_cast<RankedTensorType>(shaped)) return t.getElementType();
  if (auto v = dyn_cast<VectorType>(shaped)) return v.getElementType();
  return Type();
}
}  // namespace

Type DenseElementsAttr::getType() const {
  if (getKind() == AttrKind::DenseInt) return storage<DenseIntStorage>(*this)->type;
  return storage<DenseFloatStorage>(*this)->type;
}
Type DenseElementsAttr::getElementType() const { return elementTypeOf(getType()); }
int64_t DenseElementsAttr::getNumElements() const {
  if (getKind() == AttrKind::DenseInt) return storage<DenseIntStorage>(*this)->numElements;
  return storage<DenseFloatStorage>(*this)->numElements;
}
bool DenseElementsAttr::isSplat() const {
  size_t stored = getKind() == AttrKind::DenseInt
                      ? storage<DenseIntStorage>(*this)->values.size()
                      : storage<DenseFloatStorage>(*this)->values.size();
  return stored == 1;
}

DenseIntElementsAttr DenseIntElementsAttr::get(Type shapedType, std::vector<APInt> values) {
  Context *ctx = shapedType.getContext();
  int64_t n = countElements(shapedType);
  return DenseIntElementsAttr(
      detail::getContextImpl(ctx).makeAttr<DenseIntStorage>(ctx, shapedType, std::move(values), n));
}
const APInt &DenseIntElementsAttr::getValue(int64_t i) const {
  auto *s = storage<DenseIntStorage>(*this);
  return s->values.size() == 1 ? s->values[0] : s->values[static_cast<size_t>(i)];
}
ArrayRef<APInt> DenseIntElementsAttr::getRawValues() const {
  return storage<DenseIntStorage>(*this)->values;
}

DenseFPElementsAttr DenseFPElementsAttr::get(Type shapedType, std::vector<APFloat> values) {
  Context *ctx = shapedType.getContext();
  int64_t n = countElements(shapedType);
  return DenseFPElementsAttr(detail::getContextImpl(ctx).makeAttr<DenseFloatStorage>(
      ctx, shapedType, std::move(values), n));
}
const APFloat &DenseFPElementsAttr::getValue(int64_t i) const {
  auto *s = storage<DenseFloatStorage>(*this);
  return s->values.size() == 1 ? s->values[0] : s->values[static_cast<size_t>(i)];
}
ArrayRef<APFloat> DenseFPElementsAttr::getRawValues() const {
  return storage<DenseFloatStorage>(*this)->values;
}
orvan::FailureOr<std::vector<APFloat>> DenseFPElementsAttr::tryGetFloatValues() const {
  auto *s = storage<DenseFloatStorage>(*this);
  if (s->values.empty() && s->numElements != 0) return orvan::failure();
  std::vector<APFloat> out;
  out.reserve(static_cast<size_t>(s->numElements));
  for (int64_t i = 0; i < s->numElements; ++i) out.push_back(getValue(i));
  return out;
}

namespace emitc {
OpaqueAttr OpaqueAttr::get(Context *ctx, StringRef value) {
  return OpaqueAttr(detail::getContextImpl(ctx).makeAttr<StringAttrStorage>(
      AttrKind::EmitCOpaque, ctx, std::string(value)));
}
StringRef OpaqueAttr::getValue() const { return storage<StringAttrStorage>(*this)->value; }
}  // namespace emitc

}  // namespace vexil
