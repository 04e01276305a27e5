// Construction and accessors of the uniqued types.
#include "vexil/ir/types.h"

#include <algorithm>
#include <cassert>

#include "storage.h"

namespace vexil {
using namespace detail;

namespace {
// The cast is unchecked: callers must know from the kind that S is the storage class the type was
// made with.
template <typename S>
const S *storage(const Type &t) {
  return static_cast<const S *>(t.getImpl());
}
std::vector<int64_t> toVector(ArrayRef<int64_t> a) { return {a.begin(), a.end()}; }
}  // namespace

// The kind test comes first because width exists only in integer storage.
bool Type::isInteger(unsigned width) const {
  return isInteger() && storage<IntegerTypeStorage>(*this)->width == width;
}
bool Type::isSignlessInteger(unsigned width) const {
  return isInteger(width) &&
         storage<IntegerTypeStorage>(*this)->signedness == IntegerType::Signless;
}
// The test of impl_ lets a null type answer false before its kind is looked at.
bool Type::isF32() const { return impl_ && Float32Type::classof(*this); }
bool Type::isF64() const { return impl_ && Float64Type::classof(*this); }

std::string Type::str() const {
  std::string s;
  orvan::raw_string_ostream os(s);
  print(os);
  return s;
}

// A table indexed by signedness and width answers for small integers without building a key.
// Widths from kCachedIntegerWidths up skip the table and go through the key each time, so the
// cached flag also keeps both indices in bounds.
IntegerType IntegerType::get(Context *ctx, unsigned width, Signedness s) {
  ContextImpl &impl = detail::getContextImpl(ctx);
  unsigned sign = static_cast<unsigned>(s);
  bool cached = width < ContextImpl::kCachedIntegerWidths && sign < 3;
  if (cached && impl.integerTypes[sign][width]) return IntegerType(impl.integerTypes[sign][width]);
  TypeKey key(TypeKind::Integer);
  key.add(width).add(static_cast<uint64_t>(s));
  Type t = impl.getType<IntegerTypeStorage>(key.str(), ctx, width, s);
  // The slot holds the pointer that the keyed lookup returned, so both paths yield the same
  // storage for the same type.
  if (cached) impl.integerTypes[sign][width] = t.getImpl();
  return IntegerType(t.getImpl());
}
unsigned IntegerType::getWidth() const { return storage<IntegerTypeStorage>(*this)->width; }
IntegerType::Signedness IntegerType::getSignedness() const {
  return storage<IntegerTypeStorage>(*this)->signedness;
}

namespace {
// For types without parameters the kind is the whole key, so one slot per kind is enough and the
// key is built only on the first request.
template <typename T>
T getPlain(Context *ctx, TypeKind kind) {
  ContextImpl &impl = detail::getContextImpl(ctx);
  size_t slot = static_cast<size_t>(kind);
  static_assert(sizeof(ContextImpl::plainTypes) / sizeof(const TypeStorage *) >
                static_cast<size_t>(TypeKind::EmitCPtrDiffT));
  if (!impl.plainTypes[slot])
    impl.plainTypes[slot] = impl.getType<TypeStorage>(TypeKey(kind).str(), kind, ctx).getImpl();
  return T(impl.plainTypes[slot]);
}
}  // namespace

IndexType IndexType::get(Context *ctx) { return getPlain<IndexType>(ctx, TypeKind::Index); }
NoneType NoneType::get(Context *ctx) { return getPlain<NoneType>(ctx, TypeKind::None); }

FloatType FloatType::get(Context *ctx, orvan::FloatSemantics s) {
  ContextImpl &impl = detail::getContextImpl(ctx);
  size_t slot = static_cast<size_t>(s);
  // The bound comes from the array itself, so a semantics value past its end still works, only
  // without the shortcut.
  bool cached = slot < sizeof(impl.floatTypes) / sizeof(impl.floatTypes[0]);
  if (cached && impl.floatTypes[slot]) return FloatType(impl.floatTypes[slot]);
  TypeKey key(TypeKind::Float);
  key.add(static_cast<uint64_t>(s));
  Type t = impl.getType<FloatTypeStorage>(key.str(), ctx, s);
  if (cached) impl.floatTypes[slot] = t.getImpl();
  return FloatType(t.getImpl());
}
orvan::FloatSemantics FloatType::getSemantics() const {
  return storage<FloatTypeStorage>(*this)->semantics;
}
// The kind must be tested before the storage is read as float storage. A null type is not accepted
// here, unlike in isF32.
bool detail::isFloatOfSemantics(Type t, orvan::FloatSemantics s) {
  return t.getKind() == TypeKind::Float && storage<FloatTypeStorage>(t)->semantics == s;
}

namespace {
// The context is taken from the element, so the element must not be null. The key holds the kind,
// the element, the rank and then each dimension, which keeps tensors, vectors and arrays of equal
// shape apart.
Type getShaped(TypeKind kind, ArrayRef<int64_t> shape, Type element) {
  Context *ctx = element.getContext();
  TypeKey key(kind);
  key.add(element).add(static_cast<uint64_t>(shape.size()));
  // The cast wraps negative values without loss: -1 becomes 2^64 - 1, so distinct dimensions stay
  // distinct in the key.
  for (int64_t d : shape) key.add(static_cast<uint64_t>(d));
  ContextImpl &impl = detail::getContextImpl(ctx);
  // Looking first avoids copying the shape into a vector when the type already exists.
  if (const TypeStorage *known = impl.findType(key.str())) return Type(known);
  return impl.getType<ShapedTypeStorage>(key.str(), kind, ctx, toVector(shape), element);
}
Type getWithElement(TypeKind kind, Type element) {
  Context *ctx = element.getContext();
  TypeKey key(kind);
  key.add(element);
  return detail::getContextImpl(ctx).getType<ElementTypeStorage>(key.str(), kind, ctx, element);
}

// The slot of ContextImpl::typeLists for a list type.
size_t typeListSlot(TypeKind kind, ArrayRef<Type> a, ArrayRef<Type> b) {
  // The multiplier is odd, so multiplying by it modulo 2^64 loses no information. Products mix
  // best into the high bits, which is why the slot is cut from the top: with n cache bits the
  // result lies in 0 to 2^n - 1.
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  uint64_t h = (static_cast<uint64_t>(kind) << 32 | a.size()) * kMix;
  for (Type t : a) h = (h ^ reinterpret_cast<uintptr_t>(t.getImpl())) * kMix;
  h = (h ^ b.size()) * kMix;
  for (Type t : b) h = (h ^ reinterpret_cast<uintptr_t>(t.getImpl())) * kMix;
  return static_cast<size_t>(h >> (64 - ContextImpl::kTypeListCacheBits));
}

// Different lists can share a slot, so a hit needs this full comparison. Testing numInputs tells
// (i32, i32) -> () from (i32) -> (i32), which store the same two types. The size test must precede
// std::equal, which would otherwise read past the end of the stored list. An empty slot fails on
// the null test.
bool isList(const TypeListStorage *s, TypeKind kind, ArrayRef<Type> a, ArrayRef<Type> b) {
  return s && s->kind == kind && s->numInputs == a.size() &&
         s->types.size() == a.size() + b.size() &&
         std::equal(a.begin(), a.end(), s->types.begin()) &&
         std::equal(b.begin(), b.end(), s->types.begin() + static_cast<ptrdiff_t>(a.size()));
}

Type getListByKey(Context *ctx, ContextImpl &impl, TypeKind kind, ArrayRef<Type> a,
                  ArrayRef<Type> b) {
  TypeKey key(kind);
  // Both lengths go into the key, so the border between the two lists is part of the type's
  // identity.
  key.add(static_cast<uint64_t>(a.size()));
  for (Type t : a) key.add(t);
  key.add(static_cast<uint64_t>(b.size()));
  for (Type t : b) key.add(t);
  // Nearly every function type is asked for again and again: the list is
  // copied only for a new one.
  if (const TypeStorage *known = impl.findType(key.str())) return Type(known);
  std::vector<Type> all;
  all.reserve(a.size() + b.size());
  all.insert(all.end(), a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  // Both lists share one vector, and a.size() records where the first ends.
  return impl.getType<TypeListStorage>(key.str(), kind, ctx, std::move(all), a.size());
}

// Each slot remembers just the last list that hashed to it. A collision overwrites the slot, which
// costs the displaced type a keyed lookup next time but never changes which storage it gets.
Type getList(Context *ctx, TypeKind kind, ArrayRef<Type> a, ArrayRef<Type> b) {
  ContextImpl &impl = detail::getContextImpl(ctx);
  size_t slot = typeListSlot(kind, a, b);
  if (const TypeListStorage *cached = impl.typeLists[slot]; isList(cached, kind, a, b))
    return Type(cached);
  Type t = getListByKey(ctx, impl, kind, a, b);
  impl.typeLists[slot] = static_cast<const TypeListStorage *>(t.getImpl());
  return t;
}
}  // namespace

// An unranked tensor gives an empty shape, just as a rank 0 tensor does, so callers that care must
// ask hasRank.
ArrayRef<int64_t> TensorType::getShape() const {
  if (!hasRank()) return {};
  return storage<ShapedTypeStorage>(*this)->shape;
}
// Ranked and unranked tensors use different storage classes, so the rank decides which cast is
// valid.
Type TensorType::getElementType() const {
  if (hasRank()) return storage<ShapedTypeStorage>(*this)->element;
  return storage<ElementTypeStorage>(*this)->element;
}
// A rank 0 tensor is static, since it has no dimension that could be dynamic; an unranked one is
// not.
bool TensorType::hasStaticShape() const {
  if (!hasRank()) return false;
  for (int64_t d : getShape())
    if (d == kDynamic) return false;
  return true;
}

RankedTensorType RankedTensorType::get(ArrayRef<int64_t> shape, Type element) {
  return RankedTensorType(getShaped(TypeKind::RankedTensor, shape, element).getImpl());
}
UnrankedTensorType UnrankedTensorType::get(Type element) {
  return UnrankedTensorType(getWithElement(TypeKind::UnrankedTensor, element).getImpl());
}

VectorType VectorType::get(ArrayRef<int64_t> shape, Type element) {
  return VectorType(getShaped(TypeKind::Vector, shape, element).getImpl());
}
ArrayRef<int64_t> VectorType::getShape() const { return storage<ShapedTypeStorage>(*this)->shape; }
Type VectorType::getElementType() const { return storage<ShapedTypeStorage>(*this)->element; }

ComplexType ComplexType::get(Type element) {
  return ComplexType(getWithElement(TypeKind::Complex, element).getImpl());
}
Type ComplexType::getElementType() const { return storage<ElementTypeStorage>(*this)->element; }

// A tuple is a list whose second part is empty, so getTypes can return the whole stored vector.
TupleType TupleType::get(Context *ctx, ArrayRef<Type> types) {
  return TupleType(getList(ctx, TypeKind::Tuple, types, {}).getImpl());
}
ArrayRef<Type> TupleType::getTypes() const { return storage<TypeListStorage>(*this)->types; }

FunctionType FunctionType::get(Context *ctx, ArrayRef<Type> inputs, ArrayRef<Type> results) {
  return FunctionType(getList(ctx, TypeKind::Function, inputs, results).getImpl());
}
ArrayRef<Type> FunctionType::getInputs() const {
  auto *s = storage<TypeListStorage>(*this);
  return ArrayRef<Type>(s->types.data(), s->numInputs);
}
// Results follow the inputs in the stored vector. For (i32, f32) -> (i1) it holds three types with
// numInputs 2, so the results start at index 2 and have length 1. The returned range points into
// the storage and copies nothing.
ArrayRef<Type> FunctionType::getResults() const {
  auto *s = storage<TypeListStorage>(*this);
  return ArrayRef<Type>(s->types.data() + s->numInputs, s->types.size() - s->numInputs);
}

// True for exactly the kinds built by getShaped here, whose storage holds a shape. Unranked
// tensors give false, and t must not be null.
bool hasShape(Type t) {
  return t.getKind() == TypeKind::RankedTensor || t.getKind() == TypeKind::Vector ||
         t.getKind() == TypeKind::EmitCArray;
}

namespace emitc {

// The storage gets its own copy of the text, so the caller's buffer need not outlive the call.
OpaqueType OpaqueType::get(Context *ctx, StringRef value) {
  TypeKey key(TypeKind::EmitCOpaque);
  key.add(value);
  return OpaqueType(detail::getContextImpl(ctx)
                        .getType<OpaqueTypeStorage>(key.str(), ctx, std::string(value))
                        .getImpl());
}
StringRef OpaqueType::getValue() const { return storage<OpaqueTypeStorage>(*this)->value; }

PointerType PointerType::get(Type pointee) {
  return PointerType(getWithElement(TypeKind::EmitCPointer, pointee).getImpl());
}
Type PointerType::getPointee() const { return storage<ElementTypeStorage>(*this)->element; }

ArrayType ArrayType::get(ArrayRef<int64_t> shape, Type element) {
  return ArrayType(getShaped(TypeKind::EmitCArray, shape, element).getImpl());
}
ArrayRef<int64_t> ArrayType::getShape() const { return storage<ShapedTypeStorage>(*this)->shape; }
Type ArrayType::getElementType() const { return storage<ShapedTypeStorage>(*this)->element; }

// The kind leads the key, so an lvalue and a pointer to the same element type remain two distinct
// types.
LValueType LValueType::get(Type valueType) {
  return LValueType(getWithElement(TypeKind::EmitCLValue, valueType).getImpl());
}
Type LValueType::getValueType() const { return storage<ElementTypeStorage>(*this)->element; }

SizeTType SizeTType::get(Context *ctx) { return getPlain<SizeTType>(ctx, TypeKind::EmitCSizeT); }
SignedSizeTType SignedSizeTType::get(Context *ctx) {
  return getPlain<SignedSizeTType>(ctx, TypeKind::EmitCSignedSizeT);
}
// The static_assert in getPlain measures plainTypes against this kind. A plain kind numbered
// higher would need that assertion moved to it.
PtrDiffTType PtrDiffTType::get(Context *ctx) {
  return getPlain<PtrDiffTType>(ctx, TypeKind::EmitCPtrDiffT);
}

}  // namespace emitc
}  // namespace vexil
