// APFloat: both text forms must read back to the exact bits, parsing rounds
// once and to nearest even, and the classifications follow each layout.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "orvan/ap_float.h"

namespace orvan {
// Failures show the semantics and bits rather than the object's bytes.
static void PrintTo(const APFloat &v, std::ostream *os) {
  *os << "semantics " << static_cast<int>(v.getSemantics()) << " bits 0x"
      << v.bitcastToAPInt().toString(16, false);
}
}  // namespace orvan

using orvan::APFloat;
using orvan::APInt;
using orvan::FloatSemantics;

namespace {

// readLikeCompiler can take text back to exact bits for these semantics. Its default branch goes
// through a float, so a wider one such as X87Extended added here would lose bits on the way.
constexpr FloatSemantics kEmitted[] = {FloatSemantics::Half, FloatSemantics::BFloat,
                                       FloatSemantics::Single, FloatSemantics::Double};
// At 16 bits or fewer, a loop over all patterns stays small: 65536 for Half and BFloat, 256 for
// the 8-bit semantics. Their finite values also fit a float and a double exactly, which the
// widening test depends on.
constexpr FloatSemantics kSmall[] = {FloatSemantics::Half, FloatSemantics::BFloat,
                                     FloatSemantics::Float8E4M3, FloatSemantics::Float8E5M2};

// A named function lets EXPECT_PRED2 print both operands through PrintTo on failure. Comparing
// bits keeps 0.0 apart from -0.0 and lets a NaN match itself, which a numeric comparison would
// not.
bool sameBits(const APFloat &a, const APFloat &b) { return a.bitwiseIsEqual(b); }

// The pattern arrives as a 64-bit integer and fromBits fits it to the semantics, so Half takes the
// low 16 bits. X87Extended and Quad need wideBits instead.
APFloat bits(FloatSemantics semantics, uint64_t pattern) {
  return APFloat::fromBits(semantics, APInt(64, pattern));
}

// APInt takes its words least significant first, hence low before high. For X87Extended, high
// holds the sign and exponent in its low 16 bits and low is the whole mantissa with its explicit
// integer bit, so 0x3FFF with 0xC000000000000000 is 1.5. For Quad, high also carries the top 48
// fraction bits, so 1.5 is 0x3FFF800000000000 with 0.
APFloat wideBits(FloatSemantics semantics, uint64_t high, uint64_t low) {
  return APFloat::fromBits(semantics, APInt(orvan::getSemanticsWidth(semantics), {low, high}));
}

// What a C compiler does with the emitter's text: half and bfloat literals are
// float literals converted to the 16-bit type.
APFloat readLikeCompiler(FloatSemantics semantics, const std::string &text) {
  switch (semantics) {
    case FloatSemantics::Double:
      return APFloat(std::strtod(text.c_str(), nullptr));
    case FloatSemantics::Single:
      return APFloat(std::strtof(text.c_str(), nullptr));
    default:
      // Text for the 16-bit types is rounded twice, to float and then by convert, and must land on
      // the starting value after both. 5.96046e-08 becomes the nearest float, which convert rounds
      // to Half's smallest subnormal, 2^-24.
      return APFloat(std::strtof(text.c_str(), nullptr)).convert(semantics);
  }
}

// The named values whose text is most likely to go wrong.
std::vector<APFloat> edgeValues(FloatSemantics s) {
  // Every significand bit below the leading one, with a zero exponent field.
  APFloat largestSubnormal = APFloat::fromBits(
      s, APInt::getAllOnes(orvan::getSemanticsPrecision(s) - 1).zext(orvan::getSemanticsWidth(s)));
  // The entries are all finite; a NaN would fail expectShortestReadsBack, which takes this list
  // too. 0.1 and -1/3 have no exact binary form, so they are rounded on entry, and the rest sit at
  // the ends of the subnormal and normal ranges. For Half, precision 11 makes largestSubnormal ten
  // one bits, 0x03FF, directly below the smallest normal, 0x0400.
  return {APFloat::getZero(s),
          APFloat::getZero(s, true),
          APFloat::fromDouble(s, 1.5),
          APFloat::fromDouble(s, 0.1),
          APFloat::fromDouble(s, -1.0 / 3.0),
          APFloat::getSmallest(s),
          APFloat::getSmallest(s, true),
          largestSubnormal,
          APFloat::getSmallestNormalized(s),
          APFloat::getLargest(s),
          APFloat::getLargest(s, true)};
}

TEST(APFloatSemantics, WidthsAndPrecisions) {
  struct Case {
    FloatSemantics semantics;
    unsigned width, precision;
  };
  // Precision counts the leading significand bit whether or not it is stored: Half keeps 10
  // fraction bits and reports 11, while X87Extended stores its integer bit and reports 64.
  // edgeValues subtracts that one bit to build the largest subnormal.
  const Case cases[] = {{FloatSemantics::Half, 16, 11},        {FloatSemantics::BFloat, 16, 8},
                        {FloatSemantics::Single, 32, 24},      {FloatSemantics::Double, 64, 53},
                        {FloatSemantics::X87Extended, 80, 64}, {FloatSemantics::Quad, 128, 113},
                        {FloatSemantics::Float8E4M3, 8, 4},    {FloatSemantics::Float8E5M2, 8, 3}};
  for (const Case &c : cases) {
    EXPECT_EQ(orvan::getSemanticsWidth(c.semantics), c.width);
    EXPECT_EQ(orvan::getSemanticsPrecision(c.semantics), c.precision);
    // wideBits sizes its pattern by getSemanticsWidth, so the object itself has to hold exactly
    // that many bits.
    EXPECT_EQ(APFloat::getZero(c.semantics).bitcastToAPInt().getBitWidth(), c.width);
  }
}

TEST(APFloatEmitterText, ExactStrings) {
  struct Case {
    APFloat value;
    const char *text;
  };
  // The number of digits after the point is fixed by the semantics, not by the value: 17 for
  // Double, 9 for Single, 5 for Half and 4 for BFloat. That is why Half's largest value, 65504,
  // keeps a trailing zero in 6.55040e+04.
  const Case cases[] = {
      {APFloat(1.5f), "1.500000000e+00"},
      {APFloat(0.0f), "0.000000000e+00"},
      {APFloat(0.1), "1.00000000000000006e-01"},
      {APFloat(-0.0), "-0.00000000000000000e+00"},
      {APFloat::fromDouble(FloatSemantics::Half, 1.0), "1.00000e+00"},
      {APFloat::fromDouble(FloatSemantics::BFloat, 1.0), "1.0000e+00"},
      {APFloat::getLargest(FloatSemantics::Half), "6.55040e+04"},
      {APFloat::getSmallest(FloatSemantics::Half), "5.96046e-08"},
      {APFloat::getLargest(FloatSemantics::BFloat), "3.3895e+38"},
      {APFloat::getSmallest(FloatSemantics::Single), "1.401298464e-45"},
      {APFloat::getLargest(FloatSemantics::Double), "1.79769313486231571e+308"},
      {APFloat::getNaN(FloatSemantics::Single), "nan"},
      {APFloat::getInf(FloatSemantics::Double), "inf"},
      {APFloat::getInf(FloatSemantics::Half, true), "-inf"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.value.toString(), c.text);
}

TEST(APFloatEmitterText, ReadsBackEdgeValues) {
  for (FloatSemantics s : kEmitted) {
    for (const APFloat &v : edgeValues(s)) {
      std::string text = v.toString();
      EXPECT_PRED2(sameBits, readLikeCompiler(s, text), v) << text;
    }
  }
}

TEST(APFloatEmitterText, ReadsBackEvery16BitPattern) {
  for (FloatSemantics s : {FloatSemantics::Half, FloatSemantics::BFloat}) {
    // The loop counter is wider than 16 bits so that it can reach 0x10000 and end.
    for (uint64_t pattern = 0; pattern < 0x10000; ++pattern) {
      APFloat v = bits(s, pattern);
      // NaN text carries no payload, so most NaN patterns could not come back bit for bit. The
      // skip drops the patterns with an all-ones exponent: 2048 for Half and 256 for BFloat.
      if (!v.isFinite()) continue;
      std::string text = v.toString();
      // The fatal form ends the test at the first bad pattern instead of reporting thousands of
      // them.
      ASSERT_TRUE(readLikeCompiler(s, text).bitwiseIsEqual(v))
          << text << " for pattern " << pattern;
    }
  }
}

TEST(APFloatEmitterText, ReadsBackSampledSingleAndDouble) {
  // The fixed seed and the standard's exact definition of this generator give the same samples on
  // each run and platform, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // The two draws stand in separate statements, which fixes their order and with it the whole
    // sequence of samples.
    APFloat single = bits(FloatSemantics::Single, rng() & 0xFFFFFFFF);
    APFloat dbl = bits(FloatSemantics::Double, rng());
    for (const APFloat &v : {single, dbl}) {
      if (!v.isFinite()) continue;
      ASSERT_TRUE(readLikeCompiler(v.getSemantics(), v.toString()).bitwiseIsEqual(v))
          << v.toString();
    }
  }
}

TEST(APFloatShortestText, ExactStrings) {
  struct Case {
    APFloat value;
    const char *text;
  };
  // Unlike toString, the digit count follows the value: it must be enough to read back in the same
  // semantics. Half's largest value is 65504 with a spacing of 32 below it, so 6.55e+04, or 65500,
  // is within 16 and still reads as 65504. Single's smallest value is about 1.4e-45, and 1e-45 is
  // nearer to it than to zero. Whole numbers such as 2.0 keep a point so that they don't look like
  // integers.
  const Case cases[] = {
      {APFloat(1.5), "1.5"},
      {APFloat(2.0), "2.0"},
      {APFloat(100.0), "100.0"},
      {APFloat(1e10), "1e+10"},
      {APFloat(-0.0), "-0.0"},
      {APFloat(0.0f), "0.0"},
      {APFloat(0.1f), "0.1"},
      {APFloat::getSmallest(FloatSemantics::Single), "1e-45"},
      {APFloat::getSmallest(FloatSemantics::Double), "5e-324"},
      {APFloat::fromDouble(FloatSemantics::Half, 1.0), "1.0"},
      {APFloat::fromDouble(FloatSemantics::Half, 0.1), "0.1"},
      {APFloat::getLargest(FloatSemantics::Half), "6.55e+04"},
      {APFloat::getLargest(FloatSemantics::Float8E4M3), "2.4e+02"},
      {APFloat::fromDouble(FloatSemantics::X87Extended, 1.5), "1.5"},
      {APFloat::fromDouble(FloatSemantics::Quad, -0.25), "-0.25"},
      {APFloat::getNaN(FloatSemantics::Half), "nan"},
      {APFloat::getInf(FloatSemantics::Single), "inf"},
      {APFloat::getInf(FloatSemantics::BFloat, true), "-inf"},
      // Everything else falls back to the bit pattern.
      {APFloat::getNaN(FloatSemantics::Single, true), ""},
      {bits(FloatSemantics::Single, 0x7FC00001), ""},
      {bits(FloatSemantics::Single, 0x7F800001), ""},
      {bits(FloatSemantics::Double, 0x7FF0000000000001), ""},
      {wideBits(FloatSemantics::Quad, 0x3FFF000000000000, 1), ""},  // 1 + 2^-112
  };
  for (const Case &c : cases) EXPECT_EQ(c.value.toShortestString(), c.text);
}

// Prints v and parses the text in v's own semantics, so the printer and fromString are tested
// together. Callers must skip NaNs, since "nan" fails the lexing check below. The fatal assertions
// leave just this helper, so a calling loop has to test HasFatalFailure to stop.
void expectShortestReadsBack(const APFloat &v) {
  std::string text = v.toShortestString();
  ASSERT_FALSE(text.empty()) << "pattern 0x" << v.bitcastToAPInt().toString(16, false);
  // A finite value needs a point or an exponent, or its text would read as an integer: "2" fails
  // here and "2.0" passes. The infinities contain neither character and are let through by name.
  bool lexesAsFloat =
      text.find_first_of(".e") != std::string::npos || text == "inf" || text == "-inf";
  ASSERT_TRUE(lexesAsFloat) << text;
  std::optional<APFloat> back = APFloat::fromString(v.getSemantics(), text);
  ASSERT_TRUE(back) << text;
  // Comparing bits also catches a lost sign on zero.
  ASSERT_TRUE(back->bitwiseIsEqual(v))
      << text << " for pattern 0x" << v.bitcastToAPInt().toString(16, false);
}

TEST(APFloatShortestText, ReadsBackEverySmallPattern) {
  for (FloatSemantics s : kSmall) {
    // The shift is done in 64 bits and gives the number of patterns, so it holds for widths below
    // 64.
    uint64_t count = uint64_t(1) << orvan::getSemanticsWidth(s);
    for (uint64_t pattern = 0; pattern < count; ++pattern) {
      APFloat v = bits(s, pattern);
      // Infinities stay in, unlike in the emitter loops, because their text names one pattern per
      // sign.
      if (v.isNaN()) continue;
      expectShortestReadsBack(v);
      // An assertion that fails inside the helper returns from the helper alone; without this
      // check the loop would go on through the remaining patterns.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(APFloatShortestText, ReadsBackSampledWidePatterns) {
  std::mt19937_64 rng(11);
  for (FloatSemantics s : {FloatSemantics::Single, FloatSemantics::Double})
    for (const APFloat &v : edgeValues(s)) expectShortestReadsBack(v);
  for (int i = 0; i < 20000; ++i) {
    // A braced list evaluates its elements from left to right, so the Single draw comes before the
    // Double draw and the sample sequence stays fixed.
    for (const APFloat &v :
         {bits(FloatSemantics::Single, rng() & 0xFFFFFFFF), bits(FloatSemantics::Double, rng())}) {
      if (v.isNaN()) continue;
      expectShortestReadsBack(v);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(APFloatShortestText, ReadsBackX87Patterns) {
  // A host whose long double has 64 or more significant bits runs the test, which covers both the
  // x87 type and a 113-bit quad. One that equals double, with 53, skips it.
  if (std::numeric_limits<long double>::digits < 64)
    GTEST_SKIP() << "long double narrower than x87";
  for (const APFloat &v : edgeValues(FloatSemantics::X87Extended)) expectShortestReadsBack(v);
  std::mt19937_64 rng(13);
  for (int i = 0; i < 2000; ++i) {
    // The remainder lies between 0 and 0x7FFE, so the all-ones exponent of infinities and NaNs
    // can't come up.
    uint64_t exponent = rng() % 0x7FFF;  // finite
    // The explicit integer bit has to agree with the exponent: the shift clears bit 63 for
    // subnormals and the OR sets it for normals. A nonzero exponent with that bit clear is an
    // invalid x87 encoding, not a second spelling of a number.
    uint64_t mantissa = exponent == 0 ? rng() >> 1 : rng() | (uint64_t(1) << 63);
    // Bit 15 of the high word is the sign, drawn separately from the exponent.
    expectShortestReadsBack(
        wideBits(FloatSemantics::X87Extended, exponent | (rng() & 0x8000), mantissa));
    if (HasFatalFailure()) return;
  }
}

TEST(APFloatParse, Table) {
  struct Case {
    FloatSemantics semantics;
    const char *text;
    std::optional<APFloat> value;
  };
  using S = FloatSemantics;
  // An empty optional marks text that fromString must refuse. Values out of range are not refused:
  // they become infinity or zero and keep their sign.
  const std::optional<APFloat> malformed;
  // Several rows sit on either side of a rounding midpoint. Half's largest value is 65504 and the
  // next step would be 65536, so 65519 rounds down and 65520 is the tie. Half the smallest Single
  // is about 7.006e-46, so 1e-46 gives zero and 7.1e-46 the smallest subnormal. The very long
  // exponents don't fit 32 bits, and a zero significand must stay zero whatever its exponent. The
  // grammar is narrower than strtod's, which takes "0x10", "NaN", "infinity" and a leading space.
  const Case cases[] = {
      {S::Double, "1.5", APFloat(1.5)},
      {S::Double, "-2.0e-3", APFloat(-2.0e-3)},
      {S::Double, "1e10", APFloat(1e10)},
      {S::Double, "1E+2", APFloat(100.0)},
      {S::Double, ".5", APFloat(0.5)},
      {S::Double, "5.", APFloat(5.0)},
      {S::Double, "+1", APFloat(1.0)},
      {S::Double, "-0.0", APFloat(-0.0)},
      {S::Double, "1e400", APFloat::getInf(S::Double)},
      {S::Double, "-1e400", APFloat::getInf(S::Double, true)},
      {S::Double, "1e-400", APFloat(0.0)},
      {S::Double, "-1e-400", APFloat(-0.0)},
      {S::Double, "0.0000000000000000000000000000001e-99999999999999", APFloat(0.0)},
      {S::Double, "0e99999999999", APFloat(0.0)},
      {S::Double, "nan", APFloat::getNaN(S::Double)},
      {S::Double, "-nan", APFloat::getNaN(S::Double, true)},
      {S::Double, "inf", APFloat::getInf(S::Double)},
      {S::Double, "-inf", APFloat::getInf(S::Double, true)},
      // Read straight into a float: through a double this would tie and
      // round down to 1.0.
      {S::Single, "1.0000000596046447753906250001", bits(S::Single, 0x3F800001)},
      {S::Single, "1e39", APFloat::getInf(S::Single)},
      {S::Single, "1e-46", APFloat(0.0f)},
      {S::Single, "7.1e-46", APFloat::getSmallest(S::Single)},
      {S::Half, "65519", bits(S::Half, 0x7BFF)},
      {S::Half, "65520", bits(S::Half, 0x7C00)},  // the tie goes to even: infinity
      {S::Half, "70000", bits(S::Half, 0x7C00)},
      {S::Half, "-0.0", bits(S::Half, 0x8000)},
      {S::Half, "2.9e-8", bits(S::Half, 0x0000)},
      {S::Half, "3e-8", bits(S::Half, 0x0001)},
      {S::Half, "-inf", bits(S::Half, 0xFC00)},
      {S::Half, "nan", bits(S::Half, 0x7E00)},
      {S::BFloat, "1.0", bits(S::BFloat, 0x3F80)},
      {S::BFloat, "3.39e38", bits(S::BFloat, 0x7F7F)},
      {S::BFloat, "3.4e38", bits(S::BFloat, 0x7F80)},
      {S::BFloat, "nan", bits(S::BFloat, 0x7FC0)},
      {S::Float8E4M3, "240", bits(S::Float8E4M3, 0x77)},
      {S::Float8E4M3, "248", bits(S::Float8E4M3, 0x78)},
      {S::Float8E4M3, "0.001953125", bits(S::Float8E4M3, 0x01)},
      {S::Float8E4M3, "-inf", bits(S::Float8E4M3, 0xF8)},
      {S::Float8E4M3, "nan", bits(S::Float8E4M3, 0x7C)},
      {S::Float8E5M2, "57344", bits(S::Float8E5M2, 0x7B)},
      {S::Float8E5M2, "1.5", bits(S::Float8E5M2, 0x3E)},
      {S::Float8E5M2, "nan", bits(S::Float8E5M2, 0x7E)},
      {S::X87Extended, "1.5", wideBits(S::X87Extended, 0x3FFF, 0xC000000000000000)},
      {S::X87Extended, "-inf", wideBits(S::X87Extended, 0xFFFF, 0x8000000000000000)},
      {S::X87Extended, "1e5000", wideBits(S::X87Extended, 0x7FFF, 0x8000000000000000)},
      {S::X87Extended, "1e-4950", wideBits(S::X87Extended, 0, 3)},  // subnormal: 2.74 * 2^-16445
      {S::X87Extended, "3.6e-4951", wideBits(S::X87Extended, 0, 1)},
      {S::X87Extended, "1e-5000", wideBits(S::X87Extended, 0, 0)},
      {S::Quad, "1.5", wideBits(S::Quad, 0x3FFF800000000000, 0)},
      {S::Quad, "nan", wideBits(S::Quad, 0x7FFF800000000000, 0)},
      {S::Double, "", malformed},
      {S::Double, "1.2.3", malformed},
      {S::Double, "e5", malformed},
      {S::Double, "1e", malformed},
      {S::Double, "1e+", malformed},
      {S::Double, ".", malformed},
      {S::Double, "+", malformed},
      {S::Double, "--1", malformed},
      {S::Double, "0x10", malformed},
      {S::Double, "1,5", malformed},
      {S::Double, "abc", malformed},
      {S::Double, "NaN", malformed},
      {S::Double, "nan(1)", malformed},
      {S::Double, "infinity", malformed},
      {S::Double, " 1", malformed},
      {S::Double, "1 ", malformed},
      {S::Half, "1e", malformed},
      {S::Quad, "1..0", malformed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<APFloat> v = APFloat::fromString(c.semantics, c.text);
    // This has to be fatal: past it, v holding a value implies that c.value does too, so the
    // dereference below is defined.
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_PRED2(sameBits, *v, *c.value);
    }
  }
}

TEST(APFloatConvert, RoundsToNearestEven) {
  struct Case {
    FloatSemantics semantics;
    double value;
    uint64_t bits;
  };
  // Half steps by 2^-10 just above 1.0, so 1 + 2^-11 is a tie. The row with an extra 2^-30 shows
  // that rounding happens once: going through a float would drop that bit, restore the tie and
  // give 0x3C00. 0x1.ffcp-15 is 1023.5 steps of 2^-24, a tie between 0x03FF and the even 0x0400,
  // so the carry moves into the exponent field.
  const Case cases[] = {
      {FloatSemantics::Half, 1.0 + 0x1p-11, 0x3C00},  // tie, stays even
      {FloatSemantics::Half, 1.0 + 0x1p-11 + 0x1p-30, 0x3C01},
      {FloatSemantics::Half, 1.0 + 3 * 0x1p-11, 0x3C02},  // tie, goes up to even
      {FloatSemantics::Half, 0x1p-25, 0x0000},            // half the smallest subnormal
      {FloatSemantics::Half, 0x1.0001p-25, 0x0001},
      {FloatSemantics::Half, 0x1.8p-24, 0x0002},
      {FloatSemantics::Half, 0x1.ffcp-15,
       0x0400},  // rounds up from subnormal to the smallest normal
      {FloatSemantics::Half, 1e300, 0x7C00},
      {FloatSemantics::Half, -1e-300, 0x8000},
      {FloatSemantics::BFloat, 1.0 + 0x1p-8, 0x3F80},
      {FloatSemantics::BFloat, 1.0 + 0x1.8p-7, 0x3F82},
      {FloatSemantics::Single, 0x1.fffffffp127, 0x7F800000},
      {FloatSemantics::Float8E4M3, 0.5, 0x30},
      {FloatSemantics::Float8E5M2, -2.0, 0xC0},
      {FloatSemantics::Double, 0.1, std::bit_cast<uint64_t>(0.1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // getZExtValue yields one 64-bit word, so this table suits semantics of at most 64 bits.
    EXPECT_EQ(APFloat::fromDouble(c.semantics, c.value).bitcastToAPInt().getZExtValue(), c.bits);
  }
}

TEST(APFloatConvert, WidenExactlyAndNarrowWithRounding) {
  for (FloatSemantics s : kSmall) {
    for (const APFloat &v : edgeValues(s)) {
      // Widening to double, float or Quad is exact for kSmall, so the way back has nothing to
      // round and must restore the same bits, including the sign of zero.
      EXPECT_PRED2(sameBits, APFloat::fromDouble(s, v.convertToDouble()), v);
      EXPECT_PRED2(sameBits, APFloat(v.convertToFloat()).convert(s), v);
      EXPECT_PRED2(sameBits, v.convert(FloatSemantics::Quad).convert(s), v);
    }
  }
  EXPECT_EQ(APFloat::fromDouble(FloatSemantics::Half, 65504.0).convertToDouble(), 65504.0);
  // The smallest X87Extended value, 2^-16445, is far below half of Double's smallest, 2^-1074, so
  // it rounds to zero.
  EXPECT_EQ(APFloat::getSmallest(FloatSemantics::X87Extended).convertToDouble(), 0.0);
  EXPECT_PRED2(sameBits, APFloat::fromLongDouble(FloatSemantics::Quad, 1.5L),
               wideBits(FloatSemantics::Quad, 0x3FFF800000000000, 0));
  // 1.0 shows the explicit integer bit: the mantissa is 0x8000000000000000, where Quad would store
  // a zero fraction.
  EXPECT_PRED2(sameBits, APFloat::fromDouble(FloatSemantics::X87Extended, 1.0),
               wideBits(FloatSemantics::X87Extended, 0x3FFF, 0x8000000000000000));
  // 1 + 2^-53 is a tie between two doubles; any bit below breaks it upwards.
  EXPECT_EQ(wideBits(FloatSemantics::Quad, 0x3FFF000000000000, uint64_t(1) << 59).convertToDouble(),
            1.0);
  // Quad has 112 fraction bits, so bit 59 of the low word weighs 2^-53 and bit 0 weighs 2^-112.
  // Dropping bit 0 before rounding would turn this back into the tie above and give 1.0.
  EXPECT_EQ(
      wideBits(FloatSemantics::Quad, 0x3FFF000000000000, (uint64_t(1) << 59) | 1).convertToDouble(),
      1.0 + 0x1p-52);
  EXPECT_EQ(APFloat::getLargest(FloatSemantics::Quad).convertToDouble(),
            std::numeric_limits<double>::infinity());
}

TEST(APFloatConvert, NaNsStayNaNsOfTheSameSign) {
  // This is a quiet NaN with the sign bit set. The payload may change in a conversion, so the
  // checks ask just for a NaN of the same sign.
  APFloat negativeNaN = bits(FloatSemantics::Single, 0xFFC00000);
  for (FloatSemantics s : {FloatSemantics::Half, FloatSemantics::Double,
                           FloatSemantics::X87Extended, FloatSemantics::Float8E5M2}) {
    APFloat converted = negativeNaN.convert(s);
    EXPECT_TRUE(converted.isNaN());
    EXPECT_TRUE(converted.isNegative());
  }
  EXPECT_TRUE(std::isnan(negativeNaN.convertToDouble()));
  EXPECT_TRUE(
      APFloat::fromDouble(FloatSemantics::Half, std::numeric_limits<double>::quiet_NaN()).isNaN());
  // A payload only in the low bits must not narrow into an infinity.
  EXPECT_TRUE(
      bits(FloatSemantics::Double, 0x7FF0000000000001).convert(FloatSemantics::Half).isNaN());
}

TEST(APFloatClassify, Table) {
  struct Case {
    APFloat value;
    bool nan, infinity, negative, zero, denormal;
  };
  using S = FloatSemantics;
  // Float8E4M3 keeps its all-ones exponent for special values, as the IEEE layouts do: 0x78 is
  // infinity, 0x79 is a NaN and 0x77, or 240, is the largest finite value. Zero does not count as
  // denormal although its exponent field is zero too, and a negative zero is both negative and
  // zero.
  const Case cases[] = {
      {APFloat(1.0), false, false, false, false, false},
      {APFloat(-0.0f), false, false, true, true, false},
      {APFloat::getSmallest(S::Half), false, false, false, false, true},
      {APFloat::getSmallestNormalized(S::Half), false, false, false, false, false},
      {APFloat::getInf(S::BFloat, true), false, true, true, false, false},
      {APFloat::getNaN(S::Float8E4M3), true, false, false, false, false},
      {bits(S::Float8E4M3, 0x78), false, true, false, false, false},
      {bits(S::Float8E4M3, 0x79), true, false, false, false, false},
      {bits(S::Single, 0xFF800001), true, false, true, false, false},
      {wideBits(S::X87Extended, 0x7FFF, 0x8000000000000000), false, true, false, false, false},
      // Pseudo-infinity: no integer bit, which x87 hardware treats as NaN.
      {wideBits(S::X87Extended, 0x7FFF, 0), true, false, false, false, false},
      {wideBits(S::X87Extended, 0, 1), false, false, false, false, true},
      {wideBits(S::Quad, 0x8000000000000000, 0), false, false, true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value.bitcastToAPInt().toString(16, false));
    EXPECT_EQ(c.value.isNaN(), c.nan);
    EXPECT_EQ(c.value.isInfinity(), c.infinity);
    EXPECT_EQ(c.value.isNegative(), c.negative);
    EXPECT_EQ(c.value.isZero(), c.zero);
    // Finite has no column of its own because it must be exactly what is neither NaN nor infinity.
    EXPECT_EQ(c.value.isFinite(), !c.nan && !c.infinity);
    EXPECT_EQ(c.value.isDenormal(), c.denormal);
  }
}

TEST(APFloatIdentity, BitwiseEqualityAndHash) {
  EXPECT_TRUE(APFloat(0.0).bitwiseIsEqual(APFloat(0.0)));
  EXPECT_FALSE(APFloat(0.0).bitwiseIsEqual(APFloat(-0.0)));
  // Identity differs from numeric equality here, where a NaN never equals itself.
  EXPECT_TRUE(APFloat::getNaN(FloatSemantics::Double)
                  .bitwiseIsEqual(APFloat::getNaN(FloatSemantics::Double)));
  // Equal bits under different semantics are different values.
  EXPECT_FALSE(
      bits(FloatSemantics::Half, 0x3C00).bitwiseIsEqual(bits(FloatSemantics::BFloat, 0x3C00)));
  // Equal values must hash alike however they were built, or lookups in a hashed container would
  // miss.
  EXPECT_EQ(APFloat(2.5).hash(), APFloat::fromDouble(FloatSemantics::Double, 2.5).hash());
  // A pattern of the wrong width is fitted to the semantics.
  EXPECT_EQ(APFloat::fromBits(FloatSemantics::Half, APInt(32, 0x13C00)).bitcastToAPInt(),
            APInt(16, 0x3C00));
}

}  // namespace
