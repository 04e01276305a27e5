// Attributes: the constant data that operations carry. Attributes are owned
// by the context and live as long as it does; they compare by identity.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvan/ap_float.h"
#include "orvan/ap_int.h"
#include "orvan/logical_result.h"
#include "vexil/ir/types.h"

namespace vexil {

using orvan::APFloat;
using orvan::APInt;

enum class AttrKind : uint8_t {
  Integer,
  Float,
  String,
  Array,
  SymbolRef,
  Type,
  Unit,
  DenseInt,
  DenseFloat,
  EmitCOpaque,
};

namespace detail {
struct AttributeStorage {
  AttributeStorage(AttrKind attrKind, Context *ctx) : kind(attrKind), context(ctx) {}
  virtual ~AttributeStorage() = default;
  AttrKind kind;
  Context *context;
};
}  // namespace detail

class Attribute {
 public:
  Attribute() = default;
  explicit Attribute(const detail::AttributeStorage *impl) : impl_(impl) {}

  explicit operator bool() const { return impl_ != nullptr; }
  bool operator==(Attribute o) const { return impl_ == o.impl_; }
  bool operator!=(Attribute o) const { return impl_ != o.impl_; }
  AttrKind getKind() const { return impl_->kind; }
  Context *getContext() const { return impl_->context; }
  const detail::AttributeStorage *getImpl() const { return impl_; }
  static bool classof(Attribute) { return true; }

  // Writes the attribute in the textual form's notation.
  void print(raw_ostream &os) const;
  std::string str() const;

 protected:
  const detail::AttributeStorage *impl_ = nullptr;
};

inline raw_ostream &operator<<(raw_ostream &os, Attribute a) {
  a.print(os);
  return os;
}

class IntegerAttr : public Attribute {
 public:
  using Attribute::Attribute;
  // The value's width must be the type's width (64 for index).
  static IntegerAttr get(Type type, const APInt &value);
  static IntegerAttr get(Type type, int64_t value);
  Type getType() const;
  const APInt &getValue() const;
  int64_t getInt() const { return getValue().getSExtValue(); }
  uint64_t getUInt() const { return getValue().getZExtValue(); }
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Integer; }
};

class FloatAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static FloatAttr get(Type type, const APFloat &value);
  static FloatAttr get(Type type, double value);
  Type getType() const;
  const APFloat &getValue() const;
  double getValueAsDouble() const { return getValue().convertToDouble(); }
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Float; }
};

class StringAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static StringAttr get(Context *ctx, StringRef value);
  StringRef getValue() const;
  static bool classof(Attribute a) { return a.getKind() == AttrKind::String; }
};

class ArrayAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static ArrayAttr get(Context *ctx, ArrayRef<Attribute> elements);
  ArrayRef<Attribute> getValue() const;
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  Attribute operator[](size_t i) const { return getValue()[i]; }
  auto begin() const { return getValue().begin(); }
  auto end() const { return getValue().end(); }
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Array; }
};

// @root or @root::@a::@b.
class SymbolRefAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static SymbolRefAttr get(Context *ctx, StringRef root, ArrayRef<StringRef> nested = {});
  StringAttr getRootReference() const;
  ArrayRef<StringAttr> getNestedReferences() const;
  // The last name of the reference.
  StringAttr getLeafReference() const;
  static bool classof(Attribute a) { return a.getKind() == AttrKind::SymbolRef; }
};

class TypeAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static TypeAttr get(Type type);
  Type getValue() const;
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Type; }
};

class UnitAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static UnitAttr get(Context *ctx);
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Unit; }
};

// Dense integer or float elements of a shaped type (a ranked tensor or a
// vector). A splat holds one value that stands for every element.
//
// The elements are stored packed, getElementByteWidth() bytes each, in
// row-major order: an element of up to 64 bits as an unsigned integer of 1,
// 2, 4 or 8 bytes in the host's byte order, a wider one as 64-bit words from
// the least significant (each in the host's byte order). Bits above the
// element's width are zero. Floats are stored as their bit patterns.
class DenseElementsAttr : public Attribute {
 public:
  using Attribute::Attribute;
  Type getType() const;
  Type getElementType() const;
  // The product of the shape's extents.
  int64_t getNumElements() const;
  bool isSplat() const;

  // The bits of one element: the element type's width (64 for index).
  unsigned getElementBitWidth() const;
  // The bytes one stored element takes in getRawData().
  size_t getElementByteWidth() const;
  // The elements stored: one for a splat.
  size_t getNumStoredElements() const;
  // The stored elements, packed.
  ArrayRef<uint8_t> getRawData() const;
  // The low 64 bits of element i's bit pattern, zero-extended; a splat
  // answers its one value for every i.
  uint64_t getElementBits(int64_t i) const;

  // Stores the low byteWidth bytes of bits at p, the inverse of
  // loadElementBits.
  static void storeElementBits(uint8_t *p, size_t byteWidth, uint64_t bits) {
    switch (byteWidth) {
      case 1:
        *p = static_cast<uint8_t>(bits);
        return;
      case 2: {
        auto v = static_cast<uint16_t>(bits);
        std::memcpy(p, &v, 2);
        return;
      }
      case 4: {
        auto v = static_cast<uint32_t>(bits);
        std::memcpy(p, &v, 4);
        return;
      }
      default:
        std::memcpy(p, &bits, 8);
        return;
    }
  }
  // Stores value, of the element's width, as byteWidth packed bytes (whole
  // 64-bit words beyond 8 bytes, the missing high words zero).
  static void storeElementValue(uint8_t *p, size_t byteWidth, const APInt &value);

  // The low 64 bits of the packed element at p, of byteWidth bytes.
  static uint64_t loadElementBits(const uint8_t *p, size_t byteWidth) {
    switch (byteWidth) {
      case 1:
        return *p;
      case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
      }
    }
  }
  // The bytes that an element of bitWidth bits takes when packed.
  static size_t getStorageBytes(unsigned bitWidth) {
    if (bitWidth <= 8) return 1;
    if (bitWidth <= 16) return 2;
    if (bitWidth <= 32) return 4;
    return 8 * ((size_t(bitWidth) + 63) / 64);
  }
  static bool classof(Attribute a) {
    return a.getKind() == AttrKind::DenseInt || a.getKind() == AttrKind::DenseFloat;
  }
};

class DenseIntElementsAttr : public DenseElementsAttr {
 public:
  using DenseElementsAttr::DenseElementsAttr;
  // values holds one element for a splat, else exactly getNumElements().
  // Each value is stored at the element type's width.
  static DenseIntElementsAttr get(Type shapedType, std::vector<APInt> values);
  // Takes elements already packed as getRawData() describes them: one for a
  // splat, else exactly getNumElements(). The bytes are kept, not copied.
  static DenseIntElementsAttr getFromRawData(Type shapedType, std::vector<uint8_t> data);
  // Element i in row-major order; a splat answers its one value.
  APInt getValue(int64_t i) const;
  // The stored values: one for a splat. Made from the packed elements at
  // the first call and kept as long as the attribute: getValue or
  // getRawData cost no memory of their own.
  ArrayRef<APInt> getRawValues() const;
  static bool classof(Attribute a) { return a.getKind() == AttrKind::DenseInt; }
};

class DenseFPElementsAttr : public DenseElementsAttr {
 public:
  using DenseElementsAttr::DenseElementsAttr;
  static DenseFPElementsAttr get(Type shapedType, std::vector<APFloat> values);
  // Takes the elements' bit patterns already packed; as for integers.
  static DenseFPElementsAttr getFromRawData(Type shapedType, std::vector<uint8_t> data);
  APFloat getValue(int64_t i) const;
  // The float format of the elements.
  orvan::FloatSemantics getSemantics() const;
  // As DenseIntElementsAttr::getRawValues.
  ArrayRef<APFloat> getRawValues() const;
  // Every element in order, a splat expanded.
  orvan::FailureOr<std::vector<APFloat>> tryGetFloatValues() const;
  static bool classof(Attribute a) { return a.getKind() == AttrKind::DenseFloat; }
};

namespace emitc {
// C text carried verbatim, such as NULL.
class OpaqueAttr : public Attribute {
 public:
  using Attribute::Attribute;
  static OpaqueAttr get(Context *ctx, StringRef value);
  StringRef getValue() const;
  static bool classof(Attribute a) { return a.getKind() == AttrKind::EmitCOpaque; }
};
}  // namespace emitc

// One entry of an operation's attribute dictionary. The name is interned in
// the context and outlives the entry.
struct NamedAttribute {
  StringRef name;
  Attribute value;
  StringRef getName() const { return name; }
  Attribute getValue() const { return value; }
};

}  // namespace vexil
