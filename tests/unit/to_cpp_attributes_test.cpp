// Constant attributes as C/C++ literals, the floats a C compiler reads back
// exactly, and the attributes that have no literal.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

using orvan::FloatSemantics;

class AttributesTest : public EmitterTest {
 public:
  std::string emit(Attribute a) {
    if (!a) return "<no attribute>";
    EXPECT_TRUE(run([&](CppEmitter &e) { return e.emitAttribute(loc(), a); })) << a.str();
    EXPECT_TRUE(diagnostics.empty()) << a.str();
    return text;
  }
};

struct AttrCase {
  const char *ir;
  const char *cpp;
};

TEST_F(AttributesTest, WritesIntegersByWidthAndSignedness) {
  const AttrCase cases[] = {
      {"true", "true"},
      {"false", "false"},
      {"-1 : si1", "true"},
      {"1 : ui1", "true"},
      {"0 : ui1", "false"},
      {"42 : i32", "42"},
      {"-7 : si16", "-7"},
      // One bit pattern, read as the signedness says.
      {"0xFF : i8", "-1"},
      {"-1 : si8", "-1"},
      {"0xFF : ui8", "255"},
      {"0xFFFFFFFFFFFFFFFF : index", "-1"},
      // Literals that fit no signed type: the smallest value as an
      // expression, an unsigned value of 2^63 or more with its "u".
      {"-9223372036854775808 : si64", "(-9223372036854775807 - 1)"},
      {"-9223372036854775807 : si64", "-9223372036854775807"},
      {"18446744073709551615 : ui64", "18446744073709551615u"},
      {"9223372036854775807 : ui64", "9223372036854775807"},
      {"-1 : i128", "-1"},
      // Values that are not negative in their width are spelled as digits
      // directly; the sign bit set sends the rest to the general path.
      {"0 : i32", "0"},
      {"99 : ui8", "99"},
      {"100 : si16", "100"},
      {"2147483647 : si32", "2147483647"},
      {"0xFFFFFFFF : ui32", "4294967295"},
      {"0x80000000 : i32", "-2147483648"},
      {"12345 : index", "12345"},
      {"9223372036854775807 : si64", "9223372036854775807"},
      {"5 : i128", "5"},
      {"18446744073709551616 : i128", "18446744073709551616"},
      {"dense<[1, 2, 3, 4]> : tensor<2x2xi32>", "{1, 2, 3, 4}"},
      {"dense<[[1, 2], [3, 4]]> : tensor<2x2xsi8>", "{1, 2, 3, 4}"},
      {"dense<7> : tensor<3xi32>", "{7, 7, 7}"},
      {"dense<[]> : tensor<0xi32>", "{}"},
      {"dense<[255, 0]> : tensor<2xui8>", "{255, 0}"},
      {"dense<[-1, 0]> : tensor<2xi8>", "{-1, 0}"},
      // In a brace list C++ rejects narrowing constants: a negative index
      // and the negation of 9223372036854775808 would not compile there.
      {"dense<[-1, 5]> : tensor<2xindex>", "{18446744073709551615u, 5}"},
      // An unsigned 64-bit value above the largest signed one has no type
      // as a bare literal; with long of 32 bits GCC reads it as negative.
      {"dense<[18446744073709551615, 1]> : tensor<2xui64>", "{18446744073709551615u, 1}"},
      {"dense<[-9223372036854775808, 1]> : tensor<2xi64>", "{(-9223372036854775807 - 1), 1}"},
      {"dense<[true, false]> : tensor<2xi1>", "{true, false}"},
  };
  for (const AttrCase &c : cases) {
    SCOPED_TRACE(c.ir);
    EXPECT_EQ(emit(attr(c.ir)), c.cpp);
  }
}

TEST_F(AttributesTest, WritesFloatsWithTheirSuffix) {
  const AttrCase cases[] = {
      {"1.5 : f32", "1.500000000e+00f"},
      {"1.5 : f64", "1.50000000000000000e+00"},
      {"1.5 : f16", "1.50000e+00f16"},
      {"1.5 : bf16", "1.5000e+00bf16"},
      {"-2.0e-3 : f64", "-2.00000000000000004e-03"},
      {"0.0 : f32", "0.000000000e+00f"},
      {"-0.0 : f16", "-0.00000e+00f16"},
      {"1e10 : f32", "1.000000000e+10f"},
      {"nan : f32", "NAN"},
      {"nan : f16", "NAN"},
      {"0xFFF8000000000000 : f64", "NAN"},
      {"inf : f32", "INFINITY"},
      {"-inf : f64", "-INFINITY"},
      {"-inf : bf16", "-INFINITY"},
      {"dense<[1.0, 2.5]> : tensor<2xf16>", "{1.00000e+00f16, 2.50000e+00f16}"},
      {"dense<0.5> : tensor<2xf32>", "{5.000000000e-01f, 5.000000000e-01f}"},
      {"dense<[]> : tensor<0xf64>", "{}"},
      {"dense<[nan, -inf]> : tensor<2xbf16>", "{NAN, -INFINITY}"},
  };
  for (const AttrCase &c : cases) {
    SCOPED_TRACE(c.ir);
    EXPECT_EQ(emit(attr(c.ir)), c.cpp);
  }
}

TEST_F(AttributesTest, WritesVerbatimTextSymbolsAndTypes) {
  const AttrCase cases[] = {
      {"#emitc.opaque<\"NULL\">", "NULL"},
      {"#emitc.opaque<\"\\\"a\\\\n\\\"\">", "\"a\\n\""},
      {"#emitc.opaque<\"\">", ""},
      {"@callee", "callee"},
      {"@outer::@inner", "outer"},
      {"i32", "int32_t"},
      {"!emitc.ptr<!emitc.opaque<\"FILE\">>", "FILE*"},
  };
  for (const AttrCase &c : cases) {
    SCOPED_TRACE(c.ir);
    EXPECT_EQ(emit(attr(c.ir)), c.cpp);
  }
}

TEST_F(AttributesTest, ReportsAttributesWithoutALiteral) {
  struct ErrorCase {
    const char *ir;
    const char *message;
  };
  const ErrorCase cases[] = {
      {"1.5 : f80", "expected floating point attribute to be f16, bf16, f32 or f64"},
      {"1.5 : f128", "expected floating point attribute to be f16, bf16, f32 or f64"},
      {"1.5 : f8E4M3", "expected floating point attribute to be f16, bf16, f32 or f64"},
      {"dense<[1.0]> : tensor<1xf80>",
       "expected floating point attribute to be f16, bf16, f32 or f64"},
      {"@a::@b::@c", "attribute has more than 1 nested reference"},
      {"\"text\"", "cannot emit attribute: \"text\""},
      {"[1 : i32]", "cannot emit attribute: [1 : i32]"},
      {"unit", "cannot emit attribute: unit"},
      {"vector<4xf32>", "cannot emit type vector<4xf32>"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.ir);
    Attribute a = attr(c.ir);
    EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitAttribute(loc(5), a); }));
    EXPECT_EQ(text, "");
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], c.message);
    EXPECT_EQ(diagnosticLocations[0], loc(5));
  }

  // Only integer and index types make an integer literal.
  Attribute sizeT = IntegerAttr::get(SizeTType::get(&ctx), APInt(64, 3));
  EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitAttribute(loc(), sizeT); }));
  EXPECT_EQ(diagnostics, std::vector<std::string>{"cannot emit attribute: " + sizeT.str()});

  // A type attribute keeps the text written before its failure.
  Attribute tensorOfArrays = attr("tensor<2x!emitc.array<3xi32>>");
  EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitAttribute(loc(), tensorOfArrays); }));
  EXPECT_EQ(text, "Tensor<");
}

// The literal without its suffix, which the checks below read back.
std::string stripSuffix(std::string literal, FloatSemantics semantics) {
  size_t suffix = semantics == FloatSemantics::Half     ? 3
                  : semantics == FloatSemantics::BFloat ? 4
                  : semantics == FloatSemantics::Single ? 1
                                                        : 0;
  return literal.substr(0, literal.size() - suffix);
}

// Finite values of every width, random bit patterns and the extremes.
std::vector<APFloat> finiteSamples(FloatSemantics semantics) {
  unsigned width = orvan::getSemanticsWidth(semantics);
  std::vector<APFloat> samples = {
      APFloat::getZero(semantics),
      APFloat::getZero(semantics, true),
      APFloat::getLargest(semantics),
      APFloat::getLargest(semantics, true),
      APFloat::getSmallest(semantics),
      APFloat::getSmallest(semantics, true),
      APFloat::getSmallestNormalized(semantics),
      APFloat::fromDouble(semantics, 0.1),
      APFloat::fromDouble(semantics, 1.0 / 3.0),
      APFloat::fromDouble(semantics, 65504.0),
  };
  std::mt19937_64 random(width);
  while (samples.size() < 2000) {
    APFloat value = APFloat::fromBits(semantics, APInt(width, random()));
    if (value.isFinite()) samples.push_back(value);
  }
  return samples;
}

TEST_F(AttributesTest, FloatTextReadsBackToTheSameBits) {
  for (FloatSemantics semantics : {FloatSemantics::Half, FloatSemantics::BFloat,
                                   FloatSemantics::Single, FloatSemantics::Double}) {
    Type floatType = FloatType::get(&ctx, semantics);
    for (const APFloat &value : finiteSamples(semantics)) {
      std::string literal = stripSuffix(emit(FloatAttr::get(floatType, value)), semantics);
      APFloat back;
      if (semantics == FloatSemantics::Single) {
        back = APFloat(std::strtof(literal.c_str(), nullptr));
      } else {
        // strtod rounds the decimal once; the 16-bit formats round the
        // double again, which cannot cross a midpoint since the text lies
        // far closer to the value than any midpoint does.
        back = APFloat::fromDouble(semantics, std::strtod(literal.c_str(), nullptr));
      }
      EXPECT_TRUE(back.bitwiseIsEqual(value))
          << literal << " from bits " << value.bitcastToAPInt().toString(16, false);
    }
  }
}

// The C compiler itself reads the literals, suffixes included, into the
// types the emitter declares.
TEST_F(AttributesTest, CCompilerReadsBackTheLiterals) {
  if (std::system("gcc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
  struct Format {
    FloatSemantics semantics;
    const char *cType;
    const char *bitsType;
  };
  const Format formats[] = {{FloatSemantics::Half, "_Float16", "unsigned short"},
                            {FloatSemantics::Single, "float", "unsigned int"},
                            {FloatSemantics::Double, "double", "unsigned long long"}};
  std::string program =
      "#include <stdio.h>\n#include <string.h>\n#include <math.h>\nint main(void) {\n  int bad = "
      "0;\n";
  int index = 0;
  for (const Format &f : formats) {
    Type floatType = FloatType::get(&ctx, f.semantics);
    std::vector<APFloat> samples = finiteSamples(f.semantics);
    samples.resize(200);
    samples.push_back(APFloat::getInf(f.semantics, true));
    for (const APFloat &value : samples) {
      std::string literal = emit(FloatAttr::get(floatType, value));
      std::string bits = value.bitcastToAPInt().toString(10, false);
      std::string name = "x" + std::to_string(index++);
      program += "  { " + std::string(f.cType) + " " + name + " = " + literal + "; " + f.bitsType +
                 " b; memcpy(&b, &" + name + ", sizeof b); if (b != " + bits +
                 "ull) { bad = 1; printf(\"" + literal + "\\n\"); } }\n";
    }
  }
  program += "  return bad;\n}\n";
  std::string dir = ::testing::TempDir();
  std::string source = dir + "vexil_float_literals.c", binary = dir + "vexil_float_literals";
  std::ofstream(source) << program;
  ASSERT_EQ(std::system(("gcc -std=c11 -o " + binary + " " + source).c_str()), 0);
  EXPECT_EQ(std::system(binary.c_str()), 0);
  std::remove(source.c_str());
  std::remove(binary.c_str());
}

}  // namespace
}  // namespace vexil::emitc::testing
