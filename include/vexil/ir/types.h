// Types of the IR: builtin integers, floats, index, tensors, tuples and
// functions, and the C types of the emitc dialect. Types are uniqued by the
// context, so two equal types are the same object and compare by pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvan/ap_float.h"
#include "orvan/casting.h"
#include "orvan/raw_ostream.h"
#include "orvan/string_ref.h"

namespace vexil {

using orvan::ArrayRef;
using orvan::cast;
using orvan::dyn_cast;
using orvan::dyn_cast_or_null;
using orvan::isa;
using orvan::isa_and_nonnull;
using orvan::raw_ostream;
using orvan::StringRef;
class Context;

// The tag by which the `classof` functions below tell types apart. It need not match a class one
// to one: every float format shares `Float`, and `TensorType` covers two kinds.
enum class TypeKind : uint8_t {
  Integer,
  Index,
  Float,
  None,
  RankedTensor,
  UnrankedTensor,
  Vector,
  Complex,
  Tuple,
  Function,
  EmitCOpaque,
  EmitCPointer,
  EmitCArray,
  EmitCLValue,
  EmitCSizeT,
  EmitCSignedSizeT,
  EmitCPtrDiffT,
};

namespace detail {
// Common head of the storage that type handles point at. `kind` identifies the type at run time,
// `context` lets a handle find its context without being passed one, and the virtual destructor
// allows destruction through this base.
struct TypeStorage {
  TypeStorage(TypeKind typeKind, Context *ctx) : kind(typeKind), context(ctx) {}
  virtual ~TypeStorage() = default;
  TypeKind kind;
  Context *context;
};
}  // namespace detail

// A handle of one pointer, cheap to pass by value. The classes derived from it here add no fields,
// so converting one to a plain `Type` loses nothing, and `cast` can recover the derived class from
// the kind.
class Type {
 public:
  Type() = default;
  // Does not check that the storage's kind fits the class, and derived classes inherit it as it
  // is. Go through `cast` or `dyn_cast` when the kind is not already known.
  explicit Type(const detail::TypeStorage *impl) : impl_(impl) {}

  explicit operator bool() const { return impl_ != nullptr; }
  // Handles of different static classes compare equal when they share storage, and two null
  // handles are equal.
  bool operator==(Type o) const { return impl_ == o.impl_; }
  bool operator!=(Type o) const { return impl_ != o.impl_; }
  // Reads the storage unchecked, so the type must not be null. The `classof` functions that call
  // it carry the same precondition.
  TypeKind getKind() const { return impl_->kind; }
  Context *getContext() const { return impl_->context; }
  const detail::TypeStorage *getImpl() const { return impl_; }
  static bool classof(Type) { return true; }

  // Unlike `getKind`, this and `isInteger()` accept a null type and answer false.
  bool isIndex() const { return impl_ && impl_->kind == TypeKind::Index; }
  bool isInteger() const { return impl_ && impl_->kind == TypeKind::Integer; }
  // A signless, signed or unsigned integer of this width.
  bool isInteger(unsigned width) const;
  bool isSignlessInteger(unsigned width) const;
  bool isF32() const;
  bool isF64() const;

  // Writes the type in the textual form's notation.
  void print(raw_ostream &os) const;
  std::string str() const;

 protected:
  const detail::TypeStorage *impl_ = nullptr;
};

inline raw_ostream &operator<<(raw_ostream &os, Type t) {
  t.print(os);
  return os;
}

class IntegerType : public Type {
 public:
  // Part of a type's identity: since types are uniqued, a signed and a signless integer of the
  // same width are different objects and compare unequal.
  enum Signedness : uint8_t { Signless, Signed, Unsigned };
  using Type::Type;
  static IntegerType get(Context *ctx, unsigned width, Signedness s = Signless);
  unsigned getWidth() const;
  Signedness getSignedness() const;
  bool isSignless() const { return getSignedness() == Signless; }
  bool isSigned() const { return getSignedness() == Signed; }
  bool isUnsigned() const { return getSignedness() == Unsigned; }
  static bool classof(Type t) { return t.getKind() == TypeKind::Integer; }
  // 2^16 - 1, so a width up to this limit fits in 16 unsigned bits.
  static constexpr unsigned kMaxWidth = 65535;
};

// Has a kind of its own and no width, so `isInteger()` is false for it.
class IndexType : public Type {
 public:
  using Type::Type;
  static IndexType get(Context *ctx);
  static bool classof(Type t) { return t.getKind() == TypeKind::Index; }
};

// A real, non-null type with storage, not to be confused with a default-constructed `Type`.
class NoneType : public Type {
 public:
  using Type::Type;
  static NoneType get(Context *ctx);
  static bool classof(Type t) { return t.getKind() == TypeKind::None; }
};

// Any float type.
class FloatType : public Type {
 public:
  using Type::Type;
  static FloatType get(Context *ctx, orvan::FloatSemantics semantics);
  orvan::FloatSemantics getSemantics() const;
  // The width does not identify the format: `Half` and `BFloat` are both 16 bits wide. Compare
  // semantics to tell such types apart.
  unsigned getWidth() const { return orvan::getSemanticsWidth(getSemantics()); }
  static bool classof(Type t) { return t.getKind() == TypeKind::Float; }
};

namespace detail {
bool isFloatOfSemantics(Type t, orvan::FloatSemantics s);
}

// A view of `FloatType` fixed to one format at compile time. It introduces no kind or storage of
// its own, so the same object can be handled as either class.
template <orvan::FloatSemantics S>
class SpecificFloatType : public FloatType {
 public:
  using FloatType::FloatType;
  // Hides `FloatType::get` to return the specific class. Delegating to it yields the same uniqued
  // object, so `Float32Type::get(ctx)` equals `FloatType::get(ctx, Single)`.
  static SpecificFloatType get(Context *ctx) {
    return SpecificFloatType(FloatType::get(ctx, S).getImpl());
  }
  // Has to look at the semantics: the inherited test accepts any `Float` kind, which would let an
  // f64 be cast to `Float32Type`.
  static bool classof(Type t) { return detail::isFloatOfSemantics(t, S); }
};
using Float16Type = SpecificFloatType<orvan::FloatSemantics::Half>;
using BFloat16Type = SpecificFloatType<orvan::FloatSemantics::BFloat>;
using Float32Type = SpecificFloatType<orvan::FloatSemantics::Single>;
using Float64Type = SpecificFloatType<orvan::FloatSemantics::Double>;
using Float80Type = SpecificFloatType<orvan::FloatSemantics::X87Extended>;
using Float128Type = SpecificFloatType<orvan::FloatSemantics::Quad>;
using Float8E4M3Type = SpecificFloatType<orvan::FloatSemantics::Float8E4M3>;
using Float8E5M2Type = SpecificFloatType<orvan::FloatSemantics::Float8E5M2>;

// Marks a dynamic extent of a tensor shape.
constexpr int64_t kDynamic = INT64_MIN;

// Ranked and unranked tensors.
class TensorType : public Type {
 public:
  using Type::Type;
  // Decided by kind and not by the shape, because a ranked tensor of rank 0 also has an empty
  // shape.
  bool hasRank() const { return getKind() == TypeKind::RankedTensor; }
  ArrayRef<int64_t> getShape() const;  // empty when unranked
  Type getElementType() const;
  bool hasStaticShape() const;
  static bool classof(Type t) {
    return t.getKind() == TypeKind::RankedTensor || t.getKind() == TypeKind::UnrankedTensor;
  }
};

class RankedTensorType : public TensorType {
 public:
  using TensorType::TensorType;
  // Takes no context, and `element` is the only argument that carries one, so it must not be null.
  static RankedTensorType get(ArrayRef<int64_t> shape, Type element);
  static bool classof(Type t) { return t.getKind() == TypeKind::RankedTensor; }
};

class UnrankedTensorType : public TensorType {
 public:
  using TensorType::TensorType;
  static UnrankedTensorType get(Type element);
  static bool classof(Type t) { return t.getKind() == TypeKind::UnrankedTensor; }
};

// Not a `TensorType`, although it offers the same shape and element accessors: code that tests for
// tensors does not see vectors.
class VectorType : public Type {
 public:
  using Type::Type;
  static VectorType get(ArrayRef<int64_t> shape, Type element);
  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  static bool classof(Type t) { return t.getKind() == TypeKind::Vector; }
};

class ComplexType : public Type {
 public:
  using Type::Type;
  static ComplexType get(Type element);
  Type getElementType() const;
  static bool classof(Type t) { return t.getKind() == TypeKind::Complex; }
};

class TupleType : public Type {
 public:
  using Type::Type;
  // The context is passed explicitly because an empty tuple has no element type to take it from.
  static TupleType get(Context *ctx, ArrayRef<Type> types);
  ArrayRef<Type> getTypes() const;
  size_t size() const { return getTypes().size(); }
  static bool classof(Type t) { return t.getKind() == TypeKind::Tuple; }
};

class FunctionType : public Type {
 public:
  using Type::Type;
  // Needs the context for the same reason as a tuple: both lists may be empty, as in a function
  // without inputs or results.
  static FunctionType get(Context *ctx, ArrayRef<Type> inputs, ArrayRef<Type> results);
  ArrayRef<Type> getInputs() const;
  ArrayRef<Type> getResults() const;
  unsigned getNumInputs() const { return static_cast<unsigned>(getInputs().size()); }
  unsigned getNumResults() const { return static_cast<unsigned>(getResults().size()); }
  static bool classof(Type t) { return t.getKind() == TypeKind::Function; }
};

// Types with a shape and an element type: ranked tensors, vectors, arrays.
bool hasShape(Type t);

namespace emitc {

// C type text carried verbatim.
class OpaqueType : public Type {
 public:
  using Type::Type;
  // Opaque text is never the same type as a structured one: an opaque `int*` has another kind than
  // a `PointerType` and compares unequal to it.
  static OpaqueType get(Context *ctx, StringRef value);
  StringRef getValue() const;
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCOpaque; }
};

class PointerType : public Type {
 public:
  using Type::Type;
  static PointerType get(Type pointee);
  Type getPointee() const;
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCPointer; }
};

// A C array with static extents.
class ArrayType : public Type {
 public:
  using Type::Type;
  static ArrayType get(ArrayRef<int64_t> shape, Type element);
  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCArray; }
};

// An assignable place holding a value of the given type.
class LValueType : public Type {
 public:
  using Type::Type;
  // The result is distinct from `valueType`: an lvalue of i32 answers false to `isInteger()`, so
  // unwrap it with `getValueType` before testing what it holds.
  static LValueType get(Type valueType);
  Type getValueType() const;
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCLValue; }
};

// Like the two types after it, it records no width or signedness and is neither an `IntegerType`
// nor an `IndexType`; code that handles integers has to name it separately.
class SizeTType : public Type {
 public:
  using Type::Type;
  static SizeTType get(Context *ctx);
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCSizeT; }
};

class SignedSizeTType : public Type {
 public:
  using Type::Type;
  static SignedSizeTType get(Context *ctx);
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCSignedSizeT; }
};

class PtrDiffTType : public Type {
 public:
  using Type::Type;
  static PtrDiffTType get(Context *ctx);
  static bool classof(Type t) { return t.getKind() == TypeKind::EmitCPtrDiffT; }
};

}  // namespace emitc
}  // namespace vexil

// Covers `Type` itself only. `std::hash` is not inherited through the key's base class, so a
// container keyed by, say, `IntegerType` needs its own specialization or `Type` as its key.
template <>
struct std::hash<vexil::Type> {
  // Agrees with `operator==`, which compares the same pointer. Addresses may differ between runs,
  // so output must not depend on the iteration order of a container hashed this way.
  size_t operator()(vexil::Type t) const { return std::hash<const void *>()(t.getImpl()); }
};
