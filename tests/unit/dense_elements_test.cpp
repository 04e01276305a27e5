// Dense attributes hold their elements packed at the element type's width
// and are read and written from those bits: the values, the IR text and the
// C text must be exactly those of the scalar attributes of the same values,
// which go through APInt and APFloat.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

using orvan::FloatSemantics;

class DenseElementsTest : public EmitterTest {
 public:
  // The C text of an attribute, or "<error: message>".
  std::string emit(Attribute a, Type initialised = Type()) {
    bool ok = run([&](CppEmitter &e) { return e.emitAttribute(loc(), a, initialised); });
    if (!ok) return "<error: " + (diagnostics.empty() ? std::string() : diagnostics[0]) + ">";
    return text;
  }
  // Joins the texts of the elements as a brace list does.
  static std::string braces(const std::vector<std::string> &elements) {
    std::string out = "{";
    for (size_t i = 0; i < elements.size(); ++i) out += (i ? ", " : "") + elements[i];
    return out + "}";
  }
  // The IR text of a scalar attribute without its " : type".
  static std::string scalarText(Attribute a) {
    std::string s = a.str();
    size_t colon = s.rfind(" : ");
    return colon == std::string::npos ? s : s.substr(0, colon);
  }
};

TEST_F(DenseElementsTest, StoresElementsPackedAtTheirWidth) {
  struct Case {
    const char *ir;
    unsigned bitWidth;
    size_t byteWidth, stored;
    std::vector<uint64_t> bits;
  } cases[] = {
      {"dense<[true, false, true]> : tensor<3xi1>", 1, 1, 3, {1, 0, 1}},
      {"dense<[-1, 127, -128]> : tensor<3xi8>", 8, 1, 3, {0xFF, 0x7F, 0x80}},
      {"dense<[255, 0]> : tensor<2xui8>", 8, 1, 2, {0xFF, 0}},
      {"dense<[-4, 3]> : tensor<2xsi3>", 3, 1, 2, {4, 3}},
      {"dense<[-1, 0x1234]> : tensor<2xi16>", 16, 2, 2, {0xFFFF, 0x1234}},
      {"dense<[[1, -2], [3, -4]]> : tensor<2x2xi32>", 32, 4, 4, {1, 0xFFFFFFFE, 3, 0xFFFFFFFC}},
      {"dense<[-1, 5]> : tensor<2xindex>", 64, 8, 2, {~uint64_t(0), 5}},
      {"dense<[-1]> : tensor<1xi17>", 17, 4, 1, {0x1FFFF}},
      {"dense<[1.0, -0.0]> : tensor<2xf32>", 32, 4, 2, {0x3F800000, 0x80000000}},
      {"dense<[0x7FC00001, -inf]> : tensor<2xf32>", 32, 4, 2, {0x7FC00001, 0xFF800000}},
      {"dense<[2.5]> : tensor<1xf64>", 64, 8, 1, {0x4004000000000000}},
      {"dense<[1.0, -2.0]> : tensor<2xf16>", 16, 2, 2, {0x3C00, 0xC000}},
      {"dense<[1.0]> : tensor<1xbf16>", 16, 2, 1, {0x3F80}},
      // A splat stays one value whatever the shape's size.
      {"dense<7> : tensor<1000000xi32>", 32, 4, 1, {7}},
      {"dense<-1.5> : tensor<100000x1000xf64>", 64, 8, 1, {0xBFF8000000000000}},
      {"dense<[]> : tensor<0xi8>", 8, 1, 0, {}},
      // A '>' in a comment misleads the look at the type ahead of the list;
      // the type after the list decides.
      {"dense<[1, // > : tensor<9xf32>\n 2]> : tensor<2xi32>", 32, 4, 2, {1, 2}},
      {"dense<[300, // > : tensor<2xi8>\n 2]> : tensor<2xi16>", 16, 2, 2, {300, 2}},
      {"dense<[1.5, // > : tensor<1xf32>\n 2.5]> : tensor<2xf64>",
       64,
       8,
       2,
       {0x3FF8000000000000, 0x4004000000000000}},
  };
  for (const Case &c : cases) {
    auto dense = dyn_cast_or_null<DenseElementsAttr>(attr(c.ir));
    ASSERT_TRUE(dense) << c.ir;
    EXPECT_EQ(dense.getElementBitWidth(), c.bitWidth) << c.ir;
    EXPECT_EQ(dense.getElementByteWidth(), c.byteWidth) << c.ir;
    EXPECT_EQ(dense.getNumStoredElements(), c.stored) << c.ir;
    EXPECT_EQ(dense.getRawData().size(), c.stored * c.byteWidth) << c.ir;
    EXPECT_EQ(dense.isSplat(), c.stored == 1) << c.ir;
    for (size_t i = 0; i < c.bits.size(); ++i)
      EXPECT_EQ(dense.getElementBits(int64_t(i)), c.bits[i]) << c.ir << " element " << i;
  }
  // Wider than 64 bits: 64-bit words from the least significant.
  auto wide = cast<DenseIntElementsAttr>(attr("dense<[-2, 0x10000000000000001]> : tensor<2xi128>"));
  ASSERT_EQ(wide.getElementByteWidth(), 16u);
  uint64_t words[4];
  std::memcpy(words, wide.getRawData().data(), sizeof(words));
  EXPECT_EQ(words[0], ~uint64_t(1));
  EXPECT_EQ(words[1], ~uint64_t(0));
  EXPECT_EQ(words[2], 1u);
  EXPECT_EQ(words[3], 1u);
  EXPECT_EQ(wide.getValue(1), APInt(128, std::vector<uint64_t>{1, 1}));
}

TEST_F(DenseElementsTest, BuildersAndAccessorsAgree) {
  Type i32 = type("i32");
  Type tensor = type("tensor<3xi32>");
  auto fromValues = DenseIntElementsAttr::get(
      tensor, {APInt(32, 1), APInt(32, uint64_t(-2), true), APInt(32, 0x7FFFFFFF)});
  std::vector<uint8_t> raw(12);
  int32_t packed[3] = {1, -2, 0x7FFFFFFF};
  std::memcpy(raw.data(), packed, sizeof(packed));
  auto fromRaw = DenseIntElementsAttr::getFromRawData(tensor, raw);
  for (auto a : {fromValues, fromRaw}) {
    ASSERT_EQ(a.getNumElements(), 3);
    EXPECT_EQ(std::vector<uint8_t>(a.getRawData().begin(), a.getRawData().end()), raw);
    EXPECT_EQ(a.getValue(1), APInt(32, uint64_t(-2), true));
    ArrayRef<APInt> values = a.getRawValues();
    ASSERT_EQ(values.size(), 3u);
    for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(values[size_t(i)], a.getValue(i));
    EXPECT_EQ(a.str(), "dense<[1, -2, 2147483647]> : tensor<3xi32>");
  }
  // A builder's values of another width are stored at the element's.
  auto extended = DenseIntElementsAttr::get(tensor, {APInt(8, 0xFF)});
  EXPECT_EQ(extended.getValue(0), APInt(32, 0xFF));
  EXPECT_EQ(IntegerAttr::get(i32, extended.getValue(0)).getInt(), 255);

  Type floats = type("tensor<2xf32>");
  auto fp = DenseFPElementsAttr::get(floats, {APFloat(1.5f), APFloat(-0.0f)});
  EXPECT_EQ(fp.getSemantics(), FloatSemantics::Single);
  EXPECT_TRUE(fp.getValue(1).bitwiseIsEqual(APFloat(-0.0f)));
  ArrayRef<APFloat> fpValues = fp.getRawValues();
  ASSERT_EQ(fpValues.size(), 2u);
  EXPECT_TRUE(fpValues[0].bitwiseIsEqual(APFloat(1.5f)));
  auto expanded = cast<DenseFPElementsAttr>(attr("dense<2.0> : tensor<3xf32>")).tryGetFloatValues();
  ASSERT_TRUE(succeeded(expanded));
  EXPECT_EQ(expanded->size(), 3u);
}

// A builder may give another number of values than the shape has elements:
// there is no value for some elements, which the emitter reports instead of
// reading past the stored ones.
TEST_F(DenseElementsTest, ElementsMissingFromABuilderAreReported) {
  Type ints = type("tensor<4xi32>");
  Type floats = type("tensor<4xf32>");
  struct Case {
    Attribute a;
    const char *cpp;
  } cases[] = {
      {DenseIntElementsAttr::get(ints, {APInt(32, 1), APInt(32, 2), APInt(32, 3)}),
       "<error: cannot emit attribute: dense<[1, 2, 3]> : tensor<4xi32>>"},
      {DenseIntElementsAttr::get(ints, {}),
       "<error: cannot emit attribute: dense<[]> : tensor<4xi32>>"},
      {DenseFPElementsAttr::get(floats, {APFloat(1.0f), APFloat(2.0f)}),
       "<error: cannot emit attribute: dense<[1.0, 2.0]> : tensor<4xf32>>"},
      {DenseFPElementsAttr::get(floats, {}),
       "<error: cannot emit attribute: dense<[]> : tensor<4xf32>>"},
      {DenseIntElementsAttr::get(ints, {APInt(32, 9)}), "{9, 9, 9, 9}"},
  };
  for (const Case &c : cases) EXPECT_EQ(emit(c.a), c.cpp) << c.a.str();
  EXPECT_TRUE(failed(cast<DenseFPElementsAttr>(cases[2].a).tryGetFloatValues()));
}

// Random bit patterns of every class (NaNs with any payload and sign,
// infinities, subnormals, zeros of both signs, normals), written as a dense
// attribute's C text and IR text, against the scalar attributes' texts.
template <typename Bits>
std::vector<Bits> floatPatterns(unsigned exponentBits, unsigned fractionBits, size_t count) {
  std::mt19937_64 rng(12345 + exponentBits);
  Bits expMask = Bits((Bits(1) << exponentBits) - 1) << fractionBits;
  Bits fracMask = Bits((Bits(1) << fractionBits) - 1);
  Bits sign = Bits(1) << (exponentBits + fractionBits);
  std::vector<Bits> out = {0,
                           sign,
                           expMask,
                           Bits(expMask | sign),
                           1,
                           Bits(sign | 1),
                           fracMask,
                           Bits(expMask | (Bits(1) << (fractionBits - 1))),
                           Bits(expMask | sign | (Bits(1) << (fractionBits - 1))),
                           Bits(expMask | 1),
                           Bits(expMask - 1),
                           Bits(Bits(1) << fractionBits)};
  while (out.size() < count) {
    Bits r = Bits(rng());
    switch (rng() % 4) {
      case 0:
        out.push_back(r);  // mostly normals
        break;
      case 1:
        out.push_back(Bits(r & (sign | fracMask)));  // subnormals and zeros
        break;
      case 2:
        out.push_back(Bits(r | expMask));  // NaNs and infinities
        break;
      default:
        // Values near powers of ten, with few significant digits.
        out.push_back(Bits((r & (sign | expMask)) | (r & Bits(0xF) << (fractionBits - 4))));
        break;
    }
  }
  return out;
}

TEST_F(DenseElementsTest, FloatTextIsThatOfTheScalarWriters) {
  constexpr size_t kCount = 20000;
  struct Format {
    const char *name;
    FloatSemantics semantics;
    unsigned exponentBits, fractionBits;
  } formats[] = {
      {"f32", FloatSemantics::Single, 8, 23},
      {"f64", FloatSemantics::Double, 11, 52},
      {"f16", FloatSemantics::Half, 5, 10},
      {"bf16", FloatSemantics::BFloat, 8, 7},
  };
  for (const Format &f : formats) {
    unsigned width = 1 + f.exponentBits + f.fractionBits;
    std::vector<uint64_t> patterns;
    if (width == 64) {
      patterns = floatPatterns<uint64_t>(f.exponentBits, f.fractionBits, kCount);
    } else {
      for (uint32_t p : floatPatterns<uint32_t>(f.exponentBits, f.fractionBits, kCount))
        patterns.push_back(p & ((uint64_t(1) << width) - 1));
    }
    Type element = type(f.name);
    std::vector<APFloat> values;
    std::vector<std::string> cpp, ir;
    for (uint64_t p : patterns) {
      APFloat v = APFloat::fromBits(f.semantics, APInt(width, p));
      values.push_back(v);
      FloatAttr scalar = FloatAttr::get(element, v);
      ASSERT_EQ(emit(scalar).substr(0, 7) == "<error:", false);
      cpp.push_back(emit(scalar));
      ir.push_back(scalarText(scalar));
    }
    Type shaped = type("tensor<" + std::to_string(values.size()) + "x" + f.name + ">");
    auto dense = DenseFPElementsAttr::get(shaped, values);
    EXPECT_EQ(emit(dense), braces(cpp)) << f.name;
    std::string irList = "[";
    for (size_t i = 0; i < ir.size(); ++i) irList += (i ? ", " : "") + ir[i];
    std::string printed = dense.str();
    EXPECT_EQ(printed, "dense<" + irList + "]> : " + shaped.str()) << f.name;
    // The printed text reads back to the very same bits.
    auto back = dyn_cast_or_null<DenseFPElementsAttr>(parseAttribute(printed, &ctx));
    ASSERT_TRUE(back) << f.name;
    ASSERT_EQ(back.getNumStoredElements(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      // A NaN other than the default one is printed as its bit pattern;
      // the default one as "nan".
      EXPECT_EQ(back.getElementBits(int64_t(i)), patterns[i])
          << f.name << " element " << i << " '" << ir[i] << "'";
    }
  }
}

// Values whose decimal expansion ends exactly half-way between two texts of
// the writer's precision round to the even one, as printf and to_chars do;
// the others to the nearer. Also the smallest subnormal and the largest
// values, whose scaled value does not fit 128 bits.
TEST_F(DenseElementsTest, FloatTextRoundsHalfWayToEven) {
  struct Case {
    const char *ir, *cpp;
  } cases[] = {
      {"dense<[3.0517578125e-05, 4.57763671875e-05, 7.62939453125e-06, 1.220703125e-04, "
       "1.00006103515625]> : tensor<5xf32>",
       "{3.051757812e-05f, 4.577636719e-05f, 7.629394531e-06f, 1.220703125e-04f, "
       "1.000061035e+00f}"},
      {"dense<[1.000003814697265625, 1.000011444091796875, 9223372036854775808.0, 123456789.0, "
       "1e-05]> : tensor<5xf64>",
       "{1.00000381469726562e+00, 1.00001144409179688e+00, 9.22337203685477581e+18, "
       "1.23456789000000000e+08, 1.00000000000000008e-05}"},
      {"dense<[0x00000001, 0x7F7FFFFF, 0x80000000, 0xFF7FFFFF]> : tensor<4xf32>",
       "{1.401298464e-45f, 3.402823466e+38f, -0.000000000e+00f, -3.402823466e+38f}"},
      {"dense<[0x0000000000000001, 0x7FEFFFFFFFFFFFFF, 0x0]> : tensor<3xf64>",
       "{4.94065645841246544e-324, 1.79769313486231571e+308, 0.00000000000000000e+00}"},
  };
  for (const Case &c : cases) EXPECT_EQ(emit(attr(c.ir)), c.cpp) << c.ir;
}

// Decimal texts of every kind (the writers' own, short and long digit
// strings, underflowing ones, hex bit patterns, nan/inf), read as dense
// elements, against the same texts read as scalar attributes.
TEST_F(DenseElementsTest, FloatElementsReadAsScalarsRead) {
  std::mt19937_64 rng(99);
  std::vector<std::string> texts = {"0.0",
                                    "-0.0",
                                    "1",
                                    "-1",
                                    "1.5e3",
                                    "1E-3",
                                    "3.4028234e38",
                                    "1e-45",
                                    "1e-46",
                                    "-1e-50",
                                    "4.9e-324",
                                    "2e-324",
                                    "1.7976931348623157e308",
                                    "0x7F800001",
                                    "0xFFC00000",
                                    "0x0",
                                    "nan",
                                    "-nan",
                                    "inf",
                                    "-inf",
                                    "123456789012345678901234567890",
                                    "0.000000000000000000000000000000000000001175494",
                                    "1.00000000000000000000000000000000000000000000001"};
  for (int i = 0; i < 3000; ++i) {
    char buf[64];
    double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    switch (i % 3) {
      case 0:
        std::snprintf(buf, sizeof(buf), "%.17g", d);
        break;
      case 1:
        std::snprintf(buf, sizeof(buf), "%.9e", double(float(d)));
        break;
      default:
        std::snprintf(buf, sizeof(buf), "%lld.%llde%d", (long long)(rng() % 100000),
                      (long long)(rng() % 1000), int(rng() % 90) - 45);
        break;
    }
    texts.push_back(buf);
  }
  for (const char *name : {"f32", "f64", "f16", "bf16"}) {
    (void)type(name);
    std::vector<std::string> accepted;
    std::vector<uint64_t> expected;
    for (const std::string &t : texts) {
      diagnostics.clear();
      auto scalar = dyn_cast_or_null<FloatAttr>(parseAttribute(t + " : " + name, &ctx));
      if (!scalar) continue;  // does not fit: the dense case below reports it too
      accepted.push_back(t);
      expected.push_back(scalar.getValue().bitcastToAPInt().getZExtValue());
    }
    ASSERT_GT(accepted.size(), texts.size() / 2) << name;
    std::string list;
    for (size_t i = 0; i < accepted.size(); ++i) list += (i ? ",\n  " : "") + accepted[i];
    std::string ir =
        "dense<[" + list + "]> : tensor<" + std::to_string(accepted.size()) + "x" + name + ">";
    auto dense = dyn_cast_or_null<DenseFPElementsAttr>(parseAttribute(ir, &ctx));
    ASSERT_TRUE(dense) << name;
    for (size_t i = 0; i < accepted.size(); ++i)
      EXPECT_EQ(dense.getElementBits(int64_t(i)), expected[i])
          << name << " '" << accepted[i] << "'";
  }
}

// Decimal elements are converted while they are scanned, by one exact
// operation where that is correctly rounded and by std::from_chars
// otherwise. Spellings at every edge of those paths (digit counts around
// 8, 16 and 19, exponents around 22 and 27, midpoints of f32 and f64 and
// values a hair beside them, the largest and smallest values, overflow)
// must give the bits that the scalar reading (APFloat) and std::from_chars
// give.
TEST_F(DenseElementsTest, DecimalElementsRoundAsFromCharsAndTheScalarReading) {
  std::mt19937_64 rng(2026);
  std::vector<std::string> texts = {
      // 2^24 + 1 and 2^24 + 3: f32 midpoints, ties to even both ways.
      "16777217", "16777219", "16777217.0", "1.6777217e7", "16777217.000000001",
      "16777216.999999999", "1677721700000000001e-11", "1677721699999999999e-11",
      // 2^53 + 1 and 2^53 + 3: f64 midpoints.
      "9007199254740993", "9007199254740995", "9007199254740993.0", "9007199254740993.000001",
      "9007199254740992.999999", "900719925474099300e-2", "9007199254740993e0",
      // Midpoints below 1 and with many fraction digits.
      "0.500000000000000027755575615628913510590791702270507812500", "1.00000005960464477539062500",
      "1.0000000596046447753906249", "1.0000000596046447753906251",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      // Exponents at the edges of the exact powers of ten.
      "1e22", "1e23", "9007199254740991e22", "9007199254740991e-22", "1e27", "1e28", "1e-27",
      "1e-28", "18446744073709551615e27", "1844674407370955161e27", "1844674407370955161e-27",
      "1844674407370955161e28", "4.2e-22", "4.2e-23", "0e999999999", "0.0e-30", "00000.000001",
      // Near the largest and smallest of each format, and beyond.
      "3.4028234e38", "3.40282356e38", "3.4028236e38", "340282356779733661637539395458142568448",
      "1.17549435e-38", "1.4e-45", "7e-46", "1.7976931348623157e308", "1.7976931348623159e308",
      "2.2250738585072014e-308", "4.9406564584124654e-324", "2.4703282292062328e-324", "1e400",
      "1e-400", "1e0000000009", "1e+00000000000000000022", "1e-00000000000000000022",
      // Digit counts of 1 to 21 on both sides of the point.
  };
  for (int digits = 1; digits <= 21; ++digits) {
    for (int point = 0; point <= digits; ++point) {
      std::string d;
      for (int i = 0; i < digits; ++i) d += char('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
      std::string t = point == digits ? d
                      : point == 0    ? "0." + d
                                      : d.substr(0, size_t(point)) + "." + d.substr(size_t(point));
      texts.push_back(t);
      texts.push_back(t + "e" + std::to_string(int(rng() % 61) - 30));
    }
  }
  // Random significands of 1 to 20 digits with exponents that reach past
  // both fast paths; and f32 and f64 midpoints and their neighbours,
  // spelt exactly.
  for (int i = 0; i < 4000; ++i) {
    uint64_t m = rng() >> (rng() % 64);
    texts.push_back(std::to_string(m) + "e" + std::to_string(int(rng() % 71) - 35));
  }
  for (int i = 0; i < 400; ++i) {
    char buf[96];
    double below = double(std::bit_cast<float>(uint32_t(rng() % 0x7F000000u)));
    double mid = (below + double(std::nextafter(float(below), INFINITY))) / 2;
    for (double v : {mid, std::nextafter(mid, 0.0), std::nextafter(mid, INFINITY)}) {
      std::snprintf(buf, sizeof(buf), "%.17g", v);
      texts.push_back(buf);
      std::snprintf(buf, sizeof(buf), "%.19e", v);
      texts.push_back(buf);
    }
    double d = std::bit_cast<double>(rng() % 0x7FE0000000000000ull);
    std::snprintf(buf, sizeof(buf), "%.25g", d);  // a near-midpoint of f64 now and then
    texts.push_back(buf);
    std::snprintf(buf, sizeof(buf), "%.16g", d);
    texts.push_back(buf);
  }
  // The 19-digit spellings nearest to midpoints of f32 and f64 (odd
  // significands one bit wider than the format's): within half a unit of
  // a long double's 64 bits of a midpoint, so that the product or quotient
  // rounds onto it, while the value lies to one side of it.
  using Wide = unsigned __int128;
  auto power = [](int e) {
    Wide p = 1;
    for (int i = 0; i < e; ++i) p *= 10;
    return p;
  };
  for (int precision : {24, 53}) {
    for (int i = 0; i < 300; ++i) {
      Wide odd = (Wide(1) << precision) | Wide(rng() & ((uint64_t(1) << precision) - 1)) | 1;
      int e = 1 + int(rng() % (precision == 24 ? 27 : 19));
      Wide m = 0;
      if (i % 2 == 0 && e <= 19) {  // midpoint odd * 2^s, spelt m * 10^e
        Wide scaled = odd;
        while (scaled < power(18 + e)) scaled <<= 1;
        m = (scaled + power(e) / 2) / power(e);
        if (m * power(e) == scaled) continue;
      } else {  // midpoint odd / 2^s, spelt m * 10^-e
        Wide x = odd * power(e);
        if (x < power(18)) continue;
        int shift = 0;
        while ((x >> shift) >= power(19)) ++shift;
        if (shift == 0 || (x & ((Wide(1) << shift) - 1)) == 0) continue;
        m = (x + (Wide(1) << (shift - 1))) >> shift;
        e = -e;
      }
      texts.push_back(std::to_string(uint64_t(m)) + "e" + std::to_string(e));
    }
  }
  for (const char *name : {"f32", "f64"}) {
    bool single = std::string(name) == "f32";
    std::vector<std::string> accepted;
    std::vector<uint64_t> expected;
    for (const std::string &t : texts) {
      uint64_t fromChars = 0;
      bool fromCharsFits = false;
      if (single) {
        float f = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
        fromCharsFits = ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(f);
        fromChars = std::bit_cast<uint32_t>(f);
      } else {
        double f = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
        fromCharsFits = ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(f);
        fromChars = std::bit_cast<uint64_t>(f);
      }
      diagnostics.clear();
      auto scalar = dyn_cast_or_null<FloatAttr>(parseAttribute(t + " : " + name, &ctx));
      if (!scalar) {
        // Only a value beyond the format's largest is refused.
        EXPECT_FALSE(fromCharsFits && fromChars != 0) << name << " '" << t << "'";
        continue;
      }
      uint64_t bits = scalar.getValue().bitcastToAPInt().getZExtValue();
      if (fromCharsFits) {
        EXPECT_EQ(bits, fromChars) << name << " '" << t << "'";
      }
      accepted.push_back(t);
      expected.push_back(bits);
    }
    ASSERT_GT(accepted.size(), texts.size() / 2) << name;
    std::string list;
    for (size_t i = 0; i < accepted.size(); ++i)
      list += (i ? (i % 3 ? ", " : ",\n") : "") + std::string(i % 2 ? "-" : "") + accepted[i];
    std::string ir =
        "dense<[" + list + "]> : tensor<" + std::to_string(accepted.size()) + "x" + name + ">";
    auto dense = dyn_cast_or_null<DenseFPElementsAttr>(parseAttribute(ir, &ctx));
    ASSERT_TRUE(dense) << name;
    uint64_t sign = uint64_t(1) << (single ? 31 : 63);
    for (size_t i = 0; i < accepted.size(); ++i)
      EXPECT_EQ(dense.getElementBits(int64_t(i)), expected[i] | (i % 2 ? sign : 0))
          << name << " '" << accepted[i] << "'";
  }
}

// Every integer width up to 64 and a few above, in each signedness: values
// at and around the limits, random ones, hex, true/false; read as dense
// elements and as scalars, and written as dense C and IR text and as the
// scalars' text.
TEST_F(DenseElementsTest, IntegerElementsReadAndWriteAsScalars) {
  std::mt19937_64 rng(7);
  std::vector<unsigned> widths;
  for (unsigned w = 1; w <= 66; ++w) widths.push_back(w);
  widths.push_back(128);
  for (unsigned width : widths) {
    for (const char *prefix : {"i", "si", "ui"}) {
      std::string name = prefix + std::to_string(width);
      (void)type(name);
      std::vector<std::string> texts = {"0", "1", "-1", "true", "false", "0x0", "-0", "-0x1"};
      APInt one(width + 2, 1);
      for (int shift : {0, 1, 2}) {
        // 2^(w-1) and 2^w give the limits of every range, +-1 around them.
        for (int delta : {-1, 0, 1}) {
          unsigned bit = width - 1 + unsigned(shift == 2 ? 1 : 0);
          APInt limit = APInt::getOneBitSet(width + 2, bit);
          APInt v = delta < 0 ? limit - one : delta > 0 ? limit + one : limit;
          texts.push_back(v.toString(10, false));
          texts.push_back("-" + v.toString(10, false));
          if (shift == 1) texts.push_back("0x" + v.toString(16, false));
        }
      }
      for (int i = 0; i < 40; ++i) {
        APInt r(width, rng(), false);
        texts.push_back(r.toString(10, rng() % 2 == 0));
      }
      std::vector<std::string> accepted;
      std::vector<APInt> expected;
      std::vector<std::string> cpp, ir;
      for (const std::string &t : texts) {
        auto scalar = dyn_cast_or_null<IntegerAttr>(parseAttribute(t + " : " + name, &ctx));
        if (!scalar) continue;
        accepted.push_back(t);
        expected.push_back(scalar.getValue());
        cpp.push_back(emit(scalar));
        ir.push_back(scalarText(scalar));
      }
      std::string list;
      for (size_t i = 0; i < accepted.size(); ++i) list += (i ? ", " : "") + accepted[i];
      std::string text =
          "dense<[" + list + "]> : tensor<" + std::to_string(accepted.size()) + "x" + name + ">";
      auto dense = dyn_cast_or_null<DenseIntElementsAttr>(parseAttribute(text, &ctx));
      ASSERT_TRUE(dense) << text;
      for (size_t i = 0; i < accepted.size(); ++i)
        EXPECT_EQ(dense.getValue(int64_t(i)), expected[i]) << name << " '" << accepted[i] << "'";
      EXPECT_EQ(emit(dense), braces(cpp)) << name;
      std::string irList;
      for (size_t i = 0; i < ir.size(); ++i) irList += (i ? ", " : "") + ir[i];
      EXPECT_EQ(dense.str(), "dense<[" + irList + "]> : " + dense.getType().str()) << name;
    }
  }
}

// The 8-bit writer spells from a table of texts and the wider ones digit
// by digit from the count of digits: every 8-bit value, and every count of
// digits a 64-bit value can have (10^k - 1, 10^k and their negations),
// against the scalar writer.
TEST_F(DenseElementsTest, EveryByteAndEveryDigitCountWriteAsScalars) {
  struct Case {
    const char *name;
    std::vector<std::string> texts;
  };
  std::vector<Case> cases;
  for (const char *name : {"i8", "si8", "ui8"}) {
    Case c{name, {}};
    for (int v = 0; v < 256; ++v) c.texts.push_back(std::to_string(v - (name[0] == 'u' ? 0 : 128)));
    cases.push_back(c);
  }
  for (const char *name : {"i64", "ui64", "i32", "ui32", "i16", "ui16"}) {
    Case c{name, {}};
    std::string power = "1";
    for (int k = 0; k <= 20; ++k, power += "0") {
      std::string nines(power.size() - 1, '9');
      for (const std::string &v : {power, nines.empty() ? std::string("0") : nines}) {
        c.texts.push_back(v);
        c.texts.push_back("-" + v);
      }
    }
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    (void)type(c.name);
    std::vector<std::string> accepted, cpp;
    for (const std::string &t : c.texts) {
      auto scalar = dyn_cast_or_null<IntegerAttr>(parseAttribute(t + " : " + c.name, &ctx));
      if (!scalar) continue;  // out of the type's range
      accepted.push_back(t);
      cpp.push_back(emit(scalar));
    }
    std::string list;
    for (size_t i = 0; i < accepted.size(); ++i) list += (i ? ", " : "") + accepted[i];
    auto dense = dyn_cast_or_null<DenseIntElementsAttr>(parseAttribute(
        "dense<[" + list + "]> : tensor<" + std::to_string(accepted.size()) + "x" + c.name + ">",
        &ctx));
    ASSERT_TRUE(dense) << c.name;
    EXPECT_EQ(emit(dense), braces(cpp)) << c.name;
  }
}

// An index in a brace list takes the sign of the C element type it
// initialises, size_t (unsigned) when nothing says.
TEST_F(DenseElementsTest, IndexElementsFollowTheInitialisedType) {
  Attribute a = attr("dense<[-1, 5, -9223372036854775808, 9223372036854775807]> : tensor<4xindex>");
  EXPECT_EQ(emit(a), "{18446744073709551615u, 5, 9223372036854775808u, 9223372036854775807}");
  EXPECT_EQ(emit(a, type("!emitc.array<4x!emitc.ptrdiff_t>")),
            "{-1, 5, (-9223372036854775807 - 1), 9223372036854775807}");
  EXPECT_EQ(a.str(), "dense<[-1, 5, -9223372036854775808, 9223372036854775807]> : tensor<4xindex>");
}

// Elements that do not fit are reported at their own line and column, as
// the token-by-token reading reports them, whatever the list's layout.
TEST_F(DenseElementsTest, ElementsThatDoNotFitAreReportedWhereTheyStand) {
  struct Case {
    const char *ir, *message;
    uint32_t line, column;
  } cases[] = {
      {"dense<[1, 300]> : tensor<2xi8>", "integer 300 does not fit in i8", 1, 11},
      {"dense<[1,\n  // note\n    -129]> : tensor<2xsi8>", "integer -129 does not fit in si8", 3,
       5},
      {"dense<[[0], [-1]]> : tensor<2xui8>", "integer -1 does not fit in ui8", 1, 14},
      {"dense<[1.5, 2]> : tensor<2xi32>", "expected integer literal for i32, found '1.5'", 1, 8},
      {"dense<[nan]> : tensor<1xi32>", "expected integer literal for i32, found 'nan'", 1, 8},
      {"dense<[1.0, 1e40]> : tensor<2xf32>", "float 1e40 does not fit in f32", 1, 13},
      {"dense<[true]> : tensor<1xf64>", "expected float literal for f64, found 'true'", 1, 8},
      {"dense<[0x1FFFFFFFF]> : tensor<1xf32>", "bit pattern 0x1FFFFFFFF does not fit in f32", 1, 8},
      {"dense<[-0x1]> : tensor<1xf32>", "bit pattern -0x1 does not fit in f32", 1, 8},
      {"dense<[1, 2]> : tensor<3xi32>", "expected 3 dense elements for tensor<3xi32>, found 2", 1,
       1},
      {"dense<[1, 2,]> : tensor<3xi32>", "expected dense element, found ']'", 1, 13},
      {"dense<[1 2]> : tensor<2xi32>", "expected ']' to end dense elements, found '2'", 1, 10},
      {"dense<[- inf, 1x]> : tensor<2xf32>", "expected ']' to end dense elements, found 'x'", 1,
       16},
      {"dense<[inf.0]> : tensor<1xf32>", "expected dense element, found 'inf.0'", 1, 8},
      {"dense<[1, 2]> : tensor<2x!emitc.opaque<\"int\">>",
       "dense elements of type !emitc.opaque<\"int\"> are not supported", 1, 17},
  };
  for (const Case &c : cases) {
    diagnostics.clear();
    diagnosticLocations.clear();
    EXPECT_FALSE(parseAttribute(c.ir, &ctx)) << c.ir;
    ASSERT_EQ(diagnostics.size(), 1u) << c.ir;
    EXPECT_EQ(diagnostics[0], c.message) << c.ir;
    EXPECT_EQ(diagnosticLocations[0].getLine(), c.line) << c.ir;
    EXPECT_EQ(diagnosticLocations[0].getColumn(), c.column) << c.ir;
  }
  // The blank between '-' and 'inf' is read token by token, to the same value.
  auto spaced = dyn_cast_or_null<DenseFPElementsAttr>(
      parseAttribute("dense<[- inf, -inf, 1]> : tensor<3xf32>", &ctx));
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced.getElementBits(0), 0xFF800000u);
  EXPECT_EQ(spaced.getElementBits(1), 0xFF800000u);
}

// A flat list of numbers separated by commas and blanks is read by a
// tight loop that stops at anything else, and the general scan then reads
// the list from its start. Each list must read the same, values or error,
// as it does with a comment before its ']', which the loop never takes (a
// trailing ',' is left to the table above: the comment moves the ']').
TEST_F(DenseElementsTest, FlatListsReadAsTheGeneralScanReadsThem) {
  struct Case {
    const char *type, *list;
  } cases[] = {
      {"4xi8", "1, -2, 127, -128"},
      {"3xi8", "1,2,3"},
      {"3xi8", "1 ,\t 2\r\n  , 3  "},
      {"2xi8", "0x7F, 1"},
      {"2xi8", "1, 0x7F"},
      {"2xi8", "true, 1"},
      {"2xi8", "1, 300"},
      {"2xi8", "1, -129"},
      {"3xi8", "1, 2, 3, 4"},
      {"3xi8", "1, 2"},
      {"2xi8", "-0, 0"},
      {"2xi8", "00000000000000000001, 1"},
      {"2xi8", "1.5, 2"},
      {"2xi8", "1, 2e1"},
      {"2xi8", "1, 2x"},
      {"2xi8", "1, [2]"},
      {"2xi8", "1 2"},
      {"2xui8", "255, -1"},
      {"2xui8", "255, -0"},
      {"2xsi8", "-128, 127"},
      {"2xsi8", "128, 1"},
      {"3xi1", "1, 0, -1"},
      {"2xi1", "2, 0"},
      {"2xi16", "-32768, 65535"},
      {"2xi32", "2147483647, -2147483648"},
      {"2xi32", "4294967296, 1"},
      {"2xi64", "18446744073709551615, -9223372036854775808"},
      {"2xi64", "9999999999999999999, -9999999999999999999"},
      {"2xsi64", "9223372036854775807, 9223372036854775808"},
      {"2xindex", "-1, 18446744073709551615"},
      {"2xi7", "63, -64"},
      {"2xi33", "8589934591, -4294967296"},
      {"3xf32", "1.5, -2, 1e3"},
      {"2xf32", "1.0, 1e40"},
      {"2xf32", "1, 0x3F800000"},
      {"3xf32", "inf, -inf, nan"},
      {"2xf32", "16777217, 1.0"},
      {"2xf32", "1.0, 1."},
      {"2xf64", "0.1, -0.0"},
      {"2xf64", "1e309, 1"},
      {"2xf64", "4.9e-324, 123456789012345678901234567890"},
      {"2xf64", "1.0, 2.0, 3.0"},
  };
  for (const Case &c : cases) {
    auto read = [&](const std::string &list, std::vector<std::string> &found) {
      diagnostics.clear();
      diagnosticLocations.clear();
      Attribute a =
          parseAttribute("dense<[" + list + "]> : tensor<" + std::string(c.type) + ">", &ctx);
      for (size_t i = 0; i < diagnostics.size(); ++i)
        found.push_back(std::to_string(diagnosticLocations[i].getLine()) + ":" +
                        std::to_string(diagnosticLocations[i].getColumn()) + ": " + diagnostics[i]);
      return a;
    };
    std::vector<std::string> flatDiagnostics, generalDiagnostics;
    Attribute flat = read(c.list, flatDiagnostics);
    Attribute general = read(std::string(c.list) + " // ]\n", generalDiagnostics);
    EXPECT_EQ(bool(flat), bool(general)) << c.type << " " << c.list;
    EXPECT_EQ(flatDiagnostics, generalDiagnostics) << c.type << " " << c.list;
    if (flat && general) {
      EXPECT_EQ(flat.str(), general.str()) << c.type << " " << c.list;
    }
  }
}

// Near the nesting limit a dense list inside arrays is read as the token
// reading reads it: the same error at the same place. "- inf" (a blank
// after the '-') is always read token by token, "-inf " by the scanner.
TEST_F(DenseElementsTest, NestingLimitIsThatOfTheTokenReading) {
  for (int arrays = kMaxNestingDepth - 8; arrays <= int(kMaxNestingDepth); ++arrays) {
    for (const char *list : {"[X]", "[[X]]", "[1.0, [X]]"}) {
      auto text = [&](const char *element) {
        std::string l = list;
        l.replace(l.find('X'), 1, element);
        size_t elements = std::string(list).find(',') == std::string::npos ? 1 : 2;
        return std::string(size_t(arrays), '[') + "dense<" + l + "> : tensor<" +
               std::to_string(elements) + "xf32>" + std::string(size_t(arrays), ']');
      };
      auto read = [&](const char *element, std::vector<std::string> &found) {
        diagnostics.clear();
        diagnosticLocations.clear();
        Attribute a = parseAttribute(text(element), &ctx);
        for (size_t i = 0; i < diagnostics.size(); ++i)
          found.push_back(std::to_string(diagnosticLocations[i].getColumn()) + ": " +
                          diagnostics[i]);
        return a;
      };
      std::vector<std::string> scannedDiagnostics, tokenDiagnostics;
      Attribute scanned = read("-inf ", scannedDiagnostics);
      Attribute tokens = read("- inf", tokenDiagnostics);
      EXPECT_EQ(bool(scanned), bool(tokens)) << arrays << " " << list;
      EXPECT_EQ(scannedDiagnostics, tokenDiagnostics) << arrays << " " << list;
      if (scanned && tokens) {
        EXPECT_EQ(scanned.str(), tokens.str());
      }
    }
  }
}

}  // namespace
}  // namespace vexil::emitc::testing
