// Types and attributes in the notation of docs/textual-form.md (Types, Attributes); the
// diagnostics that append a type or an attribute use this text too.
#include "lexer.h"
#include "orvan/casting.h"
#include "printing.h"
#include "vexil/ir/attributes.h"
#include "vexil/ir/types.h"

namespace vexil {
namespace text {

void printEscapedString(raw_ostream &os, StringRef s) {
  static const char digits[] = "0123456789ABCDEF";
  os << '"';
  size_t run = 0;  // start of the bytes not yet written
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') continue;
    os.write(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '\\':
        os << "\\\\";
        break;
      case '"':
        os << "\\\"";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\t':
        os << "\\t";
        break;
      default:
        os << '\\' << digits[c >> 4] << digits[c & 15];
        break;
    }
  }
  os.write(s.data() + run, s.size() - run);
  os << '"';
}

void printSymbolName(raw_ostream &os, StringRef name) {
  os << '@';
  bool bare = !name.empty();
  for (char c : name)
    if (!isNameChar(c)) bare = false;
  if (bare)
    os << name;
  else
    printEscapedString(os, name);
}

void printAttributeName(raw_ostream &os, StringRef name) {
  if (isBareIdentifier(name))
    os << name;
  else
    printEscapedString(os, name);
}

void printFloatValue(raw_ostream &os, const orvan::APFloat &value) {
  std::string text = value.toShortestString();
  if (!text.empty()) {
    os << text;
    return;
  }
  unsigned width = orvan::getSemanticsWidth(value.getSemantics());
  std::string hex = value.bitcastToAPInt().toString(16, false);
  os << "0x";
  for (size_t i = hex.size(); i < (width + 3) / 4; ++i) os << '0';
  os << hex;
}

namespace {

void printShape(raw_ostream &os, ArrayRef<int64_t> shape) {
  for (int64_t d : shape) {
    if (d == kDynamic)
      os << '?';
    else
      os << d;
    os << 'x';
  }
}

void printTypeList(raw_ostream &os, ArrayRef<Type> types) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) os << ", ";
    types[i].print(os);
  }
}

StringRef floatKeyword(orvan::FloatSemantics s) {
  using orvan::FloatSemantics;
  switch (s) {
    case FloatSemantics::Half:
      return "f16";
    case FloatSemantics::BFloat:
      return "bf16";
    case FloatSemantics::Single:
      return "f32";
    case FloatSemantics::Double:
      return "f64";
    case FloatSemantics::X87Extended:
      return "f80";
    case FloatSemantics::Quad:
      return "f128";
    case FloatSemantics::Float8E4M3:
      return "f8E4M3";
    case FloatSemantics::Float8E5M2:
      return "f8E5M2";
  }
  return "f?";
}

}  // namespace

void printIntegerValue(raw_ostream &os, Type type, const APInt &value) {
  auto intType = dyn_cast<IntegerType>(type);
  if (type.isSignlessInteger(1)) {
    os << (value.isZero() ? "false" : "true");
    return;
  }
  bool isSigned = !(intType && intType.isUnsigned());
  value.printDecimal(os, isSigned);
}
}  // namespace text

void Type::print(raw_ostream &os) const {
  using namespace text;
  if (!impl_) {
    os << "<<null type>>";
    return;
  }
  switch (getKind()) {
    case TypeKind::Integer: {
      auto t = cast<IntegerType>(*this);
      os << (t.isSigned() ? "si" : t.isUnsigned() ? "ui" : "i") << t.getWidth();
      return;
    }
    case TypeKind::Index:
      os << "index";
      return;
    case TypeKind::Float:
      os << floatKeyword(cast<FloatType>(*this).getSemantics());
      return;
    case TypeKind::None:
      os << "none";
      return;
    case TypeKind::RankedTensor: {
      auto t = cast<RankedTensorType>(*this);
      os << "tensor<";
      printShape(os, t.getShape());
      os << t.getElementType() << '>';
      return;
    }
    case TypeKind::UnrankedTensor:
      os << "tensor<*x" << cast<UnrankedTensorType>(*this).getElementType() << '>';
      return;
    case TypeKind::Vector: {
      auto t = cast<VectorType>(*this);
      os << "vector<";
      printShape(os, t.getShape());
      os << t.getElementType() << '>';
      return;
    }
    case TypeKind::Complex:
      os << "complex<" << cast<ComplexType>(*this).getElementType() << '>';
      return;
    case TypeKind::Tuple:
      os << "tuple<";
      printTypeList(os, cast<TupleType>(*this).getTypes());
      os << '>';
      return;
    case TypeKind::Function: {
      auto t = cast<FunctionType>(*this);
      os << '(';
      printTypeList(os, t.getInputs());
      os << ") -> ";
      ArrayRef<Type> results = t.getResults();
      // A lone result goes bare unless it is itself a function type, whose
      // own arrow would otherwise be read as part of this one.
      if (results.size() == 1 && !isa<FunctionType>(results[0])) {
        results[0].print(os);
      } else {
        os << '(';
        printTypeList(os, results);
        os << ')';
      }
      return;
    }
    case TypeKind::EmitCOpaque:
      os << "!emitc.opaque<";
      printEscapedString(os, cast<emitc::OpaqueType>(*this).getValue());
      os << '>';
      return;
    case TypeKind::EmitCPointer:
      os << "!emitc.ptr<" << cast<emitc::PointerType>(*this).getPointee() << '>';
      return;
    case TypeKind::EmitCArray: {
      auto t = cast<emitc::ArrayType>(*this);
      os << "!emitc.array<";
      printShape(os, t.getShape());
      os << t.getElementType() << '>';
      return;
    }
    case TypeKind::EmitCLValue:
      os << "!emitc.lvalue<" << cast<emitc::LValueType>(*this).getValueType() << '>';
      return;
    case TypeKind::EmitCSizeT:
      os << "!emitc.size_t";
      return;
    case TypeKind::EmitCSignedSizeT:
      os << "!emitc.ssize_t";
      return;
    case TypeKind::EmitCPtrDiffT:
      os << "!emitc.ptrdiff_t";
      return;
  }
}

void Attribute::print(raw_ostream &os) const {
  using namespace text;
  if (!impl_) {
    os << "<<null attribute>>";
    return;
  }
  switch (getKind()) {
    case AttrKind::Integer: {
      auto a = cast<IntegerAttr>(*this);
      printIntegerValue(os, a.getType(), a.getValue());
      if (!a.getType().isSignlessInteger(1)) os << " : " << a.getType();
      return;
    }
    case AttrKind::Float: {
      auto a = cast<FloatAttr>(*this);
      printFloatValue(os, a.getValue());
      os << " : " << a.getType();
      return;
    }
    case AttrKind::String:
      printEscapedString(os, cast<StringAttr>(*this).getValue());
      return;
    case AttrKind::Array: {
      auto a = cast<ArrayAttr>(*this);
      os << '[';
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) os << ", ";
        a[i].print(os);
      }
      os << ']';
      return;
    }
    case AttrKind::SymbolRef: {
      auto a = cast<SymbolRefAttr>(*this);
      printSymbolName(os, a.getRootReference().getValue());
      for (StringAttr nested : a.getNestedReferences()) {
        os << "::";
        printSymbolName(os, nested.getValue());
      }
      return;
    }
    case AttrKind::Type:
      cast<TypeAttr>(*this).getValue().print(os);
      return;
    case AttrKind::Unit:
      os << "unit";
      return;
    case AttrKind::DenseInt: {
      // Flat element lists: they read back whatever the rank.
      auto a = cast<DenseIntElementsAttr>(*this);
      Type element = a.getElementType();
      ArrayRef<APInt> values = a.getRawValues();
      os << "dense<";
      if (a.isSplat()) {
        printIntegerValue(os, element, values[0]);
      } else {
        os << '[';
        for (size_t i = 0; i < values.size(); ++i) {
          if (i) os << ", ";
          printIntegerValue(os, element, values[i]);
        }
        os << ']';
      }
      os << "> : " << a.getType();
      return;
    }
    case AttrKind::DenseFloat: {
      auto a = cast<DenseFPElementsAttr>(*this);
      ArrayRef<APFloat> values = a.getRawValues();
      os << "dense<";
      if (a.isSplat()) {
        printFloatValue(os, values[0]);
      } else {
        os << '[';
        for (size_t i = 0; i < values.size(); ++i) {
          if (i) os << ", ";
          printFloatValue(os, values[i]);
        }
        os << ']';
      }
      os << "> : " << a.getType();
      return;
    }
    case AttrKind::EmitCOpaque:
      os << "#emitc.opaque<";
      printEscapedString(os, cast<emitc::OpaqueAttr>(*this).getValue());
      os << '>';
      return;
  }
}

}  // namespace vexil
