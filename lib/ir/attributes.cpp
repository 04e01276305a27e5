// Construction and accessors of attributes.
#include "vexil/ir/attributes.h"

#include <cassert>
#include <cstring>

#include "storage.h"

namespace vexil {
using namespace detail;

namespace {
// The cast is unchecked: S must be the storage struct that the attribute's get built, so each
// accessor below names the same struct as its own get.
template <typename S>
const S *storage(const Attribute &a) {
  return static_cast<const S *>(a.getImpl());
}
// Index and every other non-integer type count as 64 bits wide, the same width denseBitWidth gives
// index elements.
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

// Values of up to 64 bits are shared through smallInts, keyed by the type's address and the
// zero-extended bits: -1 as an 8-bit value has the key 255. Wider values skip the table, since the
// key has room for only one word, and ask makeAttr for storage on each call.
IntegerAttr IntegerAttr::get(Type type, const APInt &value) {
  Context *ctx = type.getContext();
  auto &impl = detail::getContextImpl(ctx);
  if (value.getBitWidth() <= 64) {
    ContextImpl::IntKey key{type.getImpl(), value.getZExtValue()};
    auto [slot, inserted] = impl.smallInts.tryEmplace(key);
    // A slot just inserted is still empty and is filled here; a later call with the same type and
    // bits finds it filled and returns the same storage.
    if (inserted) *slot = IntegerAttr(impl.makeAttr<IntegerAttrStorage>(ctx, type, value));
    return IntegerAttr(slot->getImpl());
  }
  return IntegerAttr(impl.makeAttr<IntegerAttrStorage>(ctx, type, value));
}
// The value takes the width of the type. It is passed as signed, so that -1 for a 128-bit type
// fills the upper word with ones too instead of leaving it zero.
IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  return get(type, APInt(storageWidth(type), static_cast<uint64_t>(value), /*isSigned=*/true));
}
Type IntegerAttr::getType() const { return storage<IntegerAttrStorage>(*this)->type; }
const APInt &IntegerAttr::getValue() const { return storage<IntegerAttrStorage>(*this)->value; }

// The value is stored as given, with no conversion to the type's format, and there is no lookup
// for an equal attribute.
FloatAttr FloatAttr::get(Type type, const APFloat &value) {
  Context *ctx = type.getContext();
  return FloatAttr(detail::getContextImpl(ctx).makeAttr<FloatAttrStorage>(ctx, type, value));
}
FloatAttr FloatAttr::get(Type type, double value) {
  // The type must be a FloatType here, as cast does not allow for another kind. Its format decides
  // how the double is represented, so value and type agree.
  auto sem = cast<FloatType>(type).getSemantics();
  return get(type, APFloat::fromDouble(sem, value));
}
Type FloatAttr::getType() const { return storage<FloatAttrStorage>(*this)->type; }
const APFloat &FloatAttr::getValue() const { return storage<FloatAttrStorage>(*this)->value; }

// Strings are shared per context by their text. SymbolRefAttr::get depends on this: it compares
// names by storage address alone. The text is copied into the storage, so value need only live for
// the call.
StringAttr StringAttr::get(Context *ctx, StringRef value) {
  auto &impl = detail::getContextImpl(ctx);
  return StringAttr(impl.strings.findOrInsert(value, [&] {
    return impl.makeAttr<StringAttrStorage>(AttrKind::String, ctx, std::string(value));
  }));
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
  auto &impl = detail::getContextImpl(ctx);
  StringAttr rootName = StringAttr::get(ctx, root);
  if (nested.empty()) {
    // A reference without nested names is cached on the storage of its root string, so finding it
    // again takes the string lookup and no second table.
    auto *name = static_cast<const detail::StringAttrStorage *>(rootName.getImpl());
    if (!name->flatSymbolRef)
      name->flatSymbolRef =
          impl.makeAttr<SymbolRefAttrStorage>(ctx, rootName, std::vector<StringAttr>());
    return SymbolRefAttr(name->flatSymbolRef);
  }
  std::vector<StringAttr> names;
  names.reserve(nested.size());
  // The key is the root's storage address followed by those of the nested names in order: a::b::c
  // gives three addresses. Since equal strings share storage, equal paths give equal keys.
  std::vector<const void *> key{rootName.getImpl()};
  for (StringRef n : nested) {
    names.push_back(StringAttr::get(ctx, n));
    key.push_back(names.back().getImpl());
  }
  // Moving the key away is harmless, because names still holds the nested strings for the storage
  // built below. A path seen for the first time yields a null slot.
  Attribute &slot = impl.nestedSymbolRefs[std::move(key)];
  if (!slot)
    slot = SymbolRefAttr(impl.makeAttr<SymbolRefAttrStorage>(ctx, rootName, std::move(names)));
  return SymbolRefAttr(slot.getImpl());
}
StringAttr SymbolRefAttr::getRootReference() const {
  return storage<SymbolRefAttrStorage>(*this)->root;
}
ArrayRef<StringAttr> SymbolRefAttr::getNestedReferences() const {
  return storage<SymbolRefAttrStorage>(*this)->nested;
}
// The last nested name, or the root when there is none: c for a::b::c, a for plain a.
StringAttr SymbolRefAttr::getLeafReference() const {
  auto *s = storage<SymbolRefAttrStorage>(*this);
  return s->nested.empty() ? s->root : s->nested.back();
}

// One attribute per type and context, found by the type's address. The type must not be null, as
// it supplies the context.
TypeAttr TypeAttr::get(Type type) {
  Context *ctx = type.getContext();
  auto &impl = detail::getContextImpl(ctx);
  auto [slot, inserted] = impl.typeAttrs.tryEmplace(type.getImpl());
  if (inserted) *slot = TypeAttr(impl.makeAttr<TypeAttrStorage>(ctx, type));
  return TypeAttr(slot->getImpl());
}
Type TypeAttr::getValue() const { return storage<TypeAttrStorage>(*this)->type; }

// The context keeps a single unit attribute, made on the first request. It carries no data, so the
// base storage with its kind is enough.
UnitAttr UnitAttr::get(Context *ctx) {
  auto &impl = detail::getContextImpl(ctx);
  if (!impl.unit) impl.unit = Attribute(impl.makeAttr<AttributeStorage>(AttrKind::Unit, ctx));
  return UnitAttr(impl.unit.getImpl());
}

namespace {
// The product of the dimensions: 2x3 gives 6. An empty shape, which is also what a type that is
// neither tensor nor vector leaves here, gives 1, and a negative dimension gives 0.
int64_t countElements(Type shaped) {
  ArrayRef<int64_t> shape;
  if (auto t = dyn_cast<RankedTensorType>(shaped))
    shape = t.getShape();
  else if (auto v = dyn_cast<VectorType>(shaped))
    shape = v.getShape();
  int64_t n = 1;
  for (int64_t d : shape) {
    if (d < 0) return 0;
    // Saturates instead of overflowing: with n = 2^62 and d = 4 the limit is 2^61 - 1, so the
    // result is INT64_MAX. The zero test comes first to keep the division defined.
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

namespace {
// The element width that the packing uses: the element type's, or for an
// element type without one (a builder's mistake) that of the first value.
unsigned denseBitWidth(Type element, unsigned valueWidth) {
  if (auto t = dyn_cast<IntegerType>(element)) return t.getWidth();
  if (isa<IndexType>(element)) return 64;
  if (auto f = dyn_cast<FloatType>(element)) return f.getWidth();
  return valueWidth;
}

uint64_t loadBits(const uint8_t *p, size_t byteWidth) {
  return DenseElementsAttr::loadElementBits(p, byteWidth);
}

// Packs value at width bits (extended or truncated to it).
void packValue(uint8_t *p, unsigned bitWidth, const APInt &value) {
  // A value of another width is zero-extended, not sign-extended: an 8-bit -1 packed into a 32-bit
  // element reads back as 255.
  size_t byteWidth = DenseElementsAttr::getStorageBytes(bitWidth);
  DenseElementsAttr::storeElementValue(
      p, byteWidth, value.getBitWidth() == bitWidth ? value : value.zextOrTrunc(bitWidth));
}

APInt unpackValue(const DenseElementsStorage &s, size_t i) {
  const uint8_t *p = s.element(i);
  // Elements of up to 8 bytes load as one integer. Larger ones are copied as whole words, in the
  // order storeElementValue wrote them, so their byte width must be a multiple of 8: 16 bytes make
  // two words.
  if (s.byteWidth <= 8) return APInt(s.bitWidth, loadBits(p, s.byteWidth));
  std::vector<uint64_t> words(s.byteWidth / 8);
  std::memcpy(words.data(), p, s.byteWidth);
  return APInt(s.bitWidth, std::move(words));
}

// The element count comes from the shape, not from the data, and the two may differ: a splat
// stores one element for any shape. The assertion only rules out a trailing partial element.
const DenseElementsStorage *makeDense(AttrKind kind, Type shapedType, unsigned width,
                                      orvan::FloatSemantics sem, std::vector<uint8_t> data) {
  Context *ctx = shapedType.getContext();
  assert(data.size() % DenseElementsAttr::getStorageBytes(width) == 0 && "partial dense element");
  return detail::getContextImpl(ctx).makeAttr<DenseElementsStorage>(
      kind, ctx, shapedType, countElements(shapedType), width, sem, std::move(data));
}

size_t storedIndex(const DenseElementsStorage &s, int64_t i) {
  // With one stored element every index reads slot 0, so index 5 of a splat is answered without a
  // range check. Otherwise the index must be below the stored count.
  if (s.numStored() == 1) return 0;
  assert(i >= 0 && static_cast<size_t>(i) < s.numStored() && "dense element out of range");
  return static_cast<size_t>(i);
}

// An attribute whose element type names no float format: that of its
// first value, else double.
orvan::FloatSemantics denseSemantics(Type element, const std::vector<APFloat> &values) {
  if (auto f = dyn_cast<FloatType>(element)) return f.getSemantics();
  return values.empty() ? orvan::FloatSemantics::Double : values[0].getSemantics();
}
}  // namespace

void DenseElementsAttr::storeElementValue(uint8_t *p, size_t byteWidth, const APInt &value) {
  if (byteWidth <= 8) return storeElementBits(p, byteWidth, value.getZExtValue());
  const std::vector<uint64_t> &words = value.getWords();
  for (size_t w = 0; w < byteWidth / 8; ++w) {
    // Words the value lacks are written as zero, so that all bytes of the element are set. The
    // copy goes through memcpy because p is a plain byte address with no promise of alignment.
    uint64_t word = w < words.size() ? words[w] : 0;
    std::memcpy(p + 8 * w, &word, 8);
  }
}

Type DenseElementsAttr::getType() const { return storage<DenseElementsStorage>(*this)->type; }
Type DenseElementsAttr::getElementType() const { return elementTypeOf(getType()); }
int64_t DenseElementsAttr::getNumElements() const {
  return storage<DenseElementsStorage>(*this)->numElements;
}
// Decided by the number of stored elements, without comparing values: a one-element tensor counts
// as a splat, while four equal values passed to get are stored as four.
bool DenseElementsAttr::isSplat() const {
  return storage<DenseElementsStorage>(*this)->numStored() == 1;
}
unsigned DenseElementsAttr::getElementBitWidth() const {
  return storage<DenseElementsStorage>(*this)->bitWidth;
}
size_t DenseElementsAttr::getElementByteWidth() const {
  return storage<DenseElementsStorage>(*this)->byteWidth;
}
size_t DenseElementsAttr::getNumStoredElements() const {
  return storage<DenseElementsStorage>(*this)->numStored();
}
ArrayRef<uint8_t> DenseElementsAttr::getRawData() const {
  return storage<DenseElementsStorage>(*this)->data;
}
// Meant for elements of at most 8 bytes, the limit unpackValue also keeps for loadBits; wider ones
// are read with getValue.
uint64_t DenseElementsAttr::getElementBits(int64_t i) const {
  auto *s = storage<DenseElementsStorage>(*this);
  return loadBits(s->element(storedIndex(*s, i)), s->byteWidth);
}

// Packs the values at the element type's width. Passing a single value for a larger shape makes a
// splat; the number of values is not compared with the shape here.
DenseIntElementsAttr DenseIntElementsAttr::get(Type shapedType, std::vector<APInt> values) {
  unsigned width =
      denseBitWidth(elementTypeOf(shapedType), values.empty() ? 64 : values[0].getBitWidth());
  size_t bytes = getStorageBytes(width);
  std::vector<uint8_t> data(values.size() * bytes);
  for (size_t i = 0; i < values.size(); ++i) packValue(data.data() + i * bytes, width, values[i]);
  // The float format is only a filler for integer elements; the integer accessors do not read it.
  return DenseIntElementsAttr(makeDense(AttrKind::DenseInt, shapedType, width,
                                        orvan::FloatSemantics::Double, std::move(data)));
}
// The bytes must already have the layout packValue produces, getStorageBytes(width) for each
// element; they are stored as they come. One element's worth of bytes makes a splat.
DenseIntElementsAttr DenseIntElementsAttr::getFromRawData(Type shapedType,
                                                          std::vector<uint8_t> data) {
  unsigned width = denseBitWidth(elementTypeOf(shapedType), 64);
  return DenseIntElementsAttr(makeDense(AttrKind::DenseInt, shapedType, width,
                                        orvan::FloatSemantics::Double, std::move(data)));
}
APInt DenseIntElementsAttr::getValue(int64_t i) const {
  auto *s = storage<DenseElementsStorage>(*this);
  return unpackValue(*s, storedIndex(*s, i));
}
ArrayRef<APInt> DenseIntElementsAttr::getRawValues() const {
  auto *s = storage<DenseElementsStorage>(*this);
  // The first call unpacks the elements into a list kept in the storage, and call_once makes
  // concurrent first calls wait for it. The list has one entry per stored element, so a splat
  // yields one, not getNumElements().
  std::call_once(s->expandOnce, [s] {
    s->expandedInts.reserve(s->numStored());
    for (size_t i = 0; i < s->numStored(); ++i) s->expandedInts.push_back(unpackValue(*s, i));
  });
  return s->expandedInts;
}

DenseFPElementsAttr DenseFPElementsAttr::get(Type shapedType, std::vector<APFloat> values) {
  // One format holds for all elements, and the width follows from it rather than from
  // denseBitWidth, so the bits packed below fit exactly.
  orvan::FloatSemantics sem = denseSemantics(elementTypeOf(shapedType), values);
  unsigned width = orvan::getSemanticsWidth(sem);
  size_t bytes = getStorageBytes(width);
  std::vector<uint8_t> data(values.size() * bytes);
  for (size_t i = 0; i < values.size(); ++i) {
    // Values of another format are converted numerically before their bits are taken: doubles
    // given for a 32-bit float type are stored as 32-bit floats.
    APFloat v = values[i].getSemantics() == sem ? values[i] : values[i].convert(sem);
    packValue(data.data() + i * bytes, width, v.bitcastToAPInt());
  }
  return DenseFPElementsAttr(
      makeDense(AttrKind::DenseFloat, shapedType, width, sem, std::move(data)));
}
DenseFPElementsAttr DenseFPElementsAttr::getFromRawData(Type shapedType,
                                                        std::vector<uint8_t> data) {
  // There are no values to take a format from, so an element type that names none is read as
  // double.
  orvan::FloatSemantics sem = denseSemantics(elementTypeOf(shapedType), {});
  return DenseFPElementsAttr(makeDense(AttrKind::DenseFloat, shapedType,
                                       orvan::getSemanticsWidth(sem), sem, std::move(data)));
}
APFloat DenseFPElementsAttr::getValue(int64_t i) const {
  auto *s = storage<DenseElementsStorage>(*this);
  // The stored bits are reinterpreted in the stored format, with no numeric conversion; this
  // undoes the bitcast in get.
  return APFloat::fromBits(s->semantics, unpackValue(*s, storedIndex(*s, i)));
}
orvan::FloatSemantics DenseFPElementsAttr::getSemantics() const {
  return storage<DenseElementsStorage>(*this)->semantics;
}
ArrayRef<APFloat> DenseFPElementsAttr::getRawValues() const {
  auto *s = storage<DenseElementsStorage>(*this);
  std::call_once(s->expandOnce, [s] {
    s->expandedFloats.reserve(s->numStored());
    for (size_t i = 0; i < s->numStored(); ++i)
      s->expandedFloats.push_back(APFloat::fromBits(s->semantics, unpackValue(*s, i)));
  });
  return s->expandedFloats;
}
orvan::FailureOr<std::vector<APFloat>> DenseFPElementsAttr::tryGetFloatValues() const {
  auto *s = storage<DenseElementsStorage>(*this);
  size_t stored = s->numStored();
  // Accepts a splat or exactly one stored element per shape element. For a shape of four, one
  // stored value comes back four times and three stored values fail, before getValue could be
  // asked for an index out of range.
  if (stored != 1 && stored != static_cast<size_t>(s->numElements)) return orvan::failure();
  std::vector<APFloat> out;
  out.reserve(static_cast<size_t>(s->numElements));
  for (int64_t i = 0; i < s->numElements; ++i) out.push_back(getValue(i));
  return out;
}

namespace emitc {
// Shares the storage struct of StringAttr but has its own kind and bypasses the strings table, so
// it is never the same attribute as a StringAttr of equal text.
OpaqueAttr OpaqueAttr::get(Context *ctx, StringRef value) {
  return OpaqueAttr(detail::getContextImpl(ctx).makeAttr<StringAttrStorage>(
      AttrKind::EmitCOpaque, ctx, std::string(value)));
}
StringRef OpaqueAttr::getValue() const { return storage<StringAttrStorage>(*this)->value; }
}  // namespace emitc

}  // namespace vexil
