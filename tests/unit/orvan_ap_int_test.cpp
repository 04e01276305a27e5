// APInt: text at the width boundaries, literal range checks, and the word
// arithmetic the float code builds on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "orvan/ap_int.h"

namespace orvan {
// Failures show the value rather than the object's bytes.
static void PrintTo(const APInt &v, std::ostream *os) {
  *os << "i" << v.getBitWidth() << " 0x" << v.toString(16, false);
}
}  // namespace orvan

using orvan::APInt;
using orvan::IntRange;

namespace {

// Gives 2^bit, which spares the tests from spelling out several words. The bit index has to be
// below the width.
APInt pow2(unsigned width, unsigned bit) { return APInt::getOneBitSet(width, bit); }

TEST(APIntText, Boundaries) {
  struct Case {
    APInt value;
    unsigned radix;
    bool isSigned;
    const char *text;
  };
  // Signed text treats the top bit as the sign in any radix, so 64 one bits print as "-1" in radix
  // 16. The minimum is the hard case: negating 0x80 in 8 bits gives 0x80 again, so the magnitude
  // 128 has to be read as unsigned. In the last row 2^64 is 2 * 8^21, and its top octal digit
  // covers bits 63 to 65, across a word boundary.
  const Case cases[] = {
      {APInt(), 10, true, "0"},
      {APInt(1, 1), 10, true, "-1"},
      {APInt(1, 1), 10, false, "1"},
      {APInt(1, 0), 10, true, "0"},
      {APInt(8, 0xFF), 10, true, "-1"},
      {APInt(8, 0xFF), 10, false, "255"},
      {APInt(8, 0xFF), 16, false, "FF"},
      {APInt(8, 0x80), 10, true, "-128"},
      {APInt(8, 0x7F), 10, true, "127"},
      {APInt(64, uint64_t(1) << 63), 10, true, "-9223372036854775808"},
      {APInt(64, uint64_t(1) << 63), 10, false, "9223372036854775808"},
      {APInt(64, UINT64_MAX), 10, false, "18446744073709551615"},
      {APInt(64, UINT64_MAX), 16, true, "-1"},
      // Whole 9-digit chunks of zeros must not be dropped.
      {APInt(64, 1000000000), 10, false, "1000000000"},
      {APInt(128, 10000000000000000000ull), 10, false, "10000000000000000000"},
      {pow2(128, 127), 10, true, "-170141183460469231731687303715884105728"},
      {pow2(128, 127), 10, false, "170141183460469231731687303715884105728"},
      {pow2(128, 127), 16, false, "80000000000000000000000000000000"},
      {APInt::getSignedMaxValue(128), 10, true, "170141183460469231731687303715884105727"},
      {APInt(128, uint64_t(-1), true), 10, true, "-1"},
      {APInt(128, uint64_t(-1), true), 10, false, "340282366920938463463374607431768211455"},
      {APInt(65, 0x1ABCull), 2, false, "1101010111100"},
      {pow2(65, 64), 8, false, "2000000000000000000000"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.value.toString(c.radix, c.isSigned), c.text)
        << "width " << c.value.getBitWidth() << " radix " << c.radix << " signed " << c.isSigned;
  // The two shorthands print in radix 10, and the round trips further down build on them.
  EXPECT_EQ(APInt(8, 0xFF).toStringSigned(), "-1");
  EXPECT_EQ(APInt(8, 0xFF).toStringUnsigned(), "255");
}

TEST(APIntParse, RangeTable) {
  struct Case {
    const char *literal;
    unsigned width;
    IntRange range;
    std::optional<uint64_t> bits;
  };
  // Marks a literal that must be refused. In the other rows, bits is the two's complement pattern,
  // so -1 in 8 bits is 0xFF.
  const std::optional<uint64_t> none;
  // For a width w above zero, Signed takes -2^(w-1) to 2^(w-1)-1, Unsigned takes 0 to 2^w-1, and
  // Either spans both: -128 to 255 at 8 bits. A hex literal is judged as a number and not as a bit
  // pattern, so 0xFF is refused as Signed 8. Width 0 holds nothing but zero. A leading plus is
  // refused, though APFloat::fromString accepts one.
  const Case cases[] = {
      {"300", 8, IntRange::Either, none},
      {"300", 8, IntRange::Unsigned, none},
      {"300", 8, IntRange::Signed, none},
      {"-129", 8, IntRange::Signed, none},
      {"-129", 8, IntRange::Either, none},
      {"-129", 8, IntRange::Unsigned, none},
      {"-128", 8, IntRange::Signed, 0x80},
      {"-128", 8, IntRange::Either, 0x80},
      {"-128", 8, IntRange::Unsigned, none},
      {"127", 8, IntRange::Signed, 0x7F},
      {"128", 8, IntRange::Signed, none},
      {"255", 8, IntRange::Signed, none},
      {"255", 8, IntRange::Unsigned, 0xFF},
      {"255", 8, IntRange::Either, 0xFF},
      {"-1", 8, IntRange::Either, 0xFF},
      {"-1", 8, IntRange::Unsigned, none},
      {"256", 8, IntRange::Either, none},
      {"256", 8, IntRange::Unsigned, none},
      {"0xFF", 8, IntRange::Unsigned, 0xFF},
      {"0xff", 8, IntRange::Either, 0xFF},
      {"0xFF", 8, IntRange::Signed, none},
      {"0x100", 8, IntRange::Either, none},
      {"-0x80", 8, IntRange::Signed, 0x80},
      {"0", 0, IntRange::Signed, 0},
      {"0", 0, IntRange::Unsigned, 0},
      {"-0", 0, IntRange::Either, 0},
      {"0x0", 0, IntRange::Either, 0},
      {"1", 0, IntRange::Either, none},
      {"-1", 0, IntRange::Signed, none},
      {"1", 1, IntRange::Unsigned, 1},
      {"1", 1, IntRange::Signed, none},
      {"-1", 1, IntRange::Signed, 1},
      {"-1", 1, IntRange::Either, 1},
      {"-2", 1, IntRange::Either, none},
      {"9223372036854775807", 64, IntRange::Signed, 0x7FFFFFFFFFFFFFFF},
      {"9223372036854775808", 64, IntRange::Signed, none},
      {"-9223372036854775808", 64, IntRange::Signed, 0x8000000000000000},
      {"-9223372036854775809", 64, IntRange::Either, none},
      {"18446744073709551615", 64, IntRange::Unsigned, UINT64_MAX},
      {"18446744073709551616", 64, IntRange::Either, none},
      {"0xFFFFFFFFFFFFFFFF", 64, IntRange::Unsigned, UINT64_MAX},
      {"0x10000000000000000", 64, IntRange::Unsigned, none},
      // Leading zeros count for nothing, however many.
      {"00000000000000000000000000000000000000000000000001", 8, IntRange::Signed, 1},
      {"0x0000000000000000000000000000000000000000000000FF", 8, IntRange::Unsigned, 0xFF},
      {"", 8, IntRange::Either, none},
      {"-", 8, IntRange::Either, none},
      {"0x", 8, IntRange::Either, none},
      {"-0x", 8, IntRange::Either, none},
      {"12a", 32, IntRange::Either, none},
      {"0xG", 32, IntRange::Either, none},
      {"--1", 32, IntRange::Either, none},
      {"+1", 32, IntRange::Either, none},
      {" 1", 32, IntRange::Either, none},
  };
  for (const Case &c : cases) {
    std::optional<APInt> v = APInt::parseInteger(c.literal, c.width, c.range);
    SCOPED_TRACE(std::string(c.literal) + " in " + std::to_string(c.width) + " bits, range " +
                 std::to_string(static_cast<int>(c.range)));
    // Fatal, so that the code below never dereferences an empty c.bits when a literal is wrongly
    // accepted.
    ASSERT_EQ(v.has_value(), c.bits.has_value());
    if (!v) continue;
    EXPECT_EQ(v->getBitWidth(), c.width);
    // One 64-bit word is enough because the table stays at widths of 64 or less; wider results are
    // compared as whole APInts in the next test.
    EXPECT_EQ(v->getZExtValue(), *c.bits);
  }
}

TEST(APIntParse, WideValues) {
  const char *max = "170141183460469231731687303715884105727";
  const char *min = "-170141183460469231731687303715884105728";
  const char *pow127 = "170141183460469231731687303715884105728";
  // An optional equals a plain APInt when it holds a value and that value matches, width included,
  // so a refused literal fails here as well.
  EXPECT_EQ(APInt::parseInteger(max, 128, IntRange::Signed), APInt::getSignedMaxValue(128));
  EXPECT_EQ(APInt::parseInteger(min, 128, IntRange::Signed), APInt::getSignedMinValue(128));
  // 2^127 is one above the signed maximum. The same digits pass with a minus sign as the minimum,
  // and without one as Unsigned.
  EXPECT_EQ(APInt::parseInteger(pow127, 128, IntRange::Signed), std::nullopt);
  EXPECT_EQ(APInt::parseInteger(pow127, 128, IntRange::Unsigned), pow2(128, 127));
  EXPECT_EQ(APInt::parseInteger("0x80000000000000000000000000000000", 128, IntRange::Either),
            pow2(128, 127));
}

// Text and parsing must agree on values spanning many words, in both radices,
// which catches carries and chunk boundaries lost in either direction.
TEST(APIntParse, RoundTripsLongValues) {
  std::mt19937_64 rng(42);
  // The widths lie just past a word boundary, just below one, on one, and far beyond, with 1000
  // leaving its top word partly used.
  for (unsigned width : {65u, 127u, 128u, 1000u, 4096u}) {
    for (int trial = 0; trial < 8; ++trial) {
      // Rounds up to whole words: 65 bits need 2 and 1000 bits need 16.
      std::vector<uint64_t> words((width + 63) / 64);
      for (uint64_t &w : words) w = rng();
      // Random words fill the top word completely, so the bits beyond the width, 63 of them at
      // width 65, have to be dropped here.
      APInt value(width, words);
      SCOPED_TRACE("width " + std::to_string(width));
      EXPECT_EQ(APInt::parseInteger(value.toStringUnsigned(), width, IntRange::Unsigned), value);
      // With the top bit set this text starts with a minus sign, and parsing must still return the
      // same pattern.
      EXPECT_EQ(APInt::parseInteger(value.toStringSigned(), width, IntRange::Signed), value);
      // toString adds no radix prefix, so it is put in front by hand. Either is used because the
      // top bit may be set, which Signed would refuse for an unsigned hex literal.
      EXPECT_EQ(APInt::parseInteger("0x" + value.toString(16, false), width, IntRange::Either),
                value);
    }
  }
}

TEST(APIntParse, HugeLiteralsStayFast) {
  // 19700 nines are just below 2^65443: the widest integers take them.
  std::string nines(19700, '9');
  std::optional<APInt> v = APInt::parseInteger(nines, APInt::kMaxBitWidth, IntRange::Unsigned);
  // Fatal because the next line dereferences v.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->toStringUnsigned(), nines);
  // Far too long for any width: rejected before any arithmetic.
  EXPECT_EQ(
      APInt::parseInteger("1" + std::string(1000000, '0'), APInt::kMaxBitWidth, IntRange::Either),
      std::nullopt);
  // Zeros after the leading 1 count, unlike the leading zeros in RangeTable, so this literal needs
  // 4000001 bits and can't fit in 64.
  EXPECT_EQ(APInt::parseInteger("0x1" + std::string(1000000, '0'), 64, IntRange::Either),
            std::nullopt);
}

TEST(APIntValue, Accessors) {
  EXPECT_EQ(APInt(8, 0x1FF).getZExtValue(), 0xFFu);  // truncated to the width
  EXPECT_EQ(APInt(8, 0xFF).getSExtValue(), -1);
  EXPECT_EQ(APInt(8, 0x7F).getSExtValue(), 127);
  EXPECT_EQ(APInt(1, 1).getSExtValue(), -1);
  EXPECT_EQ(APInt(64, uint64_t(1) << 63).getSExtValue(), INT64_MIN);
  // With width 0 there are no bits to keep, so the 5 is dropped and both readings give zero.
  EXPECT_EQ(APInt(0, 5).getZExtValue(), 0u);
  EXPECT_EQ(APInt(0, 5).getSExtValue(), 0);
  // 100 bits are one full word and 36 bits of a second. Sign extension fills those 36, nine hex
  // digits of F, and the unused bits above them stay zero.
  EXPECT_EQ(APInt(100, uint64_t(-2), true).getWords(),
            (std::vector<uint64_t>{~uint64_t(1), 0xFFFFFFFFFu}));
  EXPECT_EQ(APInt(100, uint64_t(-2), false).getWords(), (std::vector<uint64_t>{~uint64_t(1), 0}));

  EXPECT_TRUE(APInt().isZero());
  EXPECT_FALSE(APInt().isNegative());
  EXPECT_TRUE(APInt(8, 0x80).isNegative());
  EXPECT_FALSE(APInt(8, 0x7F).isNegative());
  // All ones is judged against the 70 bits of the width, not the 128 bits of storage.
  EXPECT_TRUE(APInt(70, uint64_t(-1), true).isAllOnes());
  EXPECT_FALSE(APInt(70, uint64_t(-1), false).isAllOnes());

  EXPECT_NE(APInt(8, 1), APInt(16, 1));  // width is part of the value
  // 0x101 is cut to 8 bits on construction, which leaves 1.
  EXPECT_EQ(APInt(8, 1), APInt(8, 0x101));
  EXPECT_EQ(APInt(130, 7).hash(), APInt(130, 7).hash());
}

TEST(APIntValue, BitCounts) {
  // Zero has no set bit to stop at, so both counts give the width, 130, and not the 192 bits of
  // storage.
  EXPECT_EQ(APInt(130, 0).countLeadingZeros(), 130u);
  EXPECT_EQ(APInt(130, 0).countTrailingZeros(), 130u);
  // Bit 129 is bit 1 of the third word, so the 62 unused bits above it must not be counted.
  EXPECT_EQ(pow2(130, 129).countLeadingZeros(), 0u);
  EXPECT_EQ(pow2(130, 64).countTrailingZeros(), 64u);
  EXPECT_EQ(pow2(130, 64).getActiveBits(), 65u);
  EXPECT_EQ(APInt(130, uint64_t(-1), true).popcount(), 130u);
  // Counts the bits a signed reading needs. -1 needs one and -128 needs eight, while 64 needs
  // seven for its value and one more for the sign.
  EXPECT_EQ(APInt(8, 0xFF).getSignificantBits(), 1u);  // -1
  EXPECT_EQ(APInt(8, 0x80).getSignificantBits(), 8u);
  EXPECT_EQ(APInt(8, 0x40).getSignificantBits(), 8u);
  // -5 fits 64 signed bits although its 128-bit pattern is nearly all ones, whereas 2^64 needs 65
  // unsigned bits.
  EXPECT_TRUE(APInt(128, uint64_t(-5), true).isSignedIntN(64));
  EXPECT_FALSE(pow2(128, 64).isIntN(64));
}

TEST(APIntValue, ShiftsAndResizes) {
  // Bits 63 and 0 are set, so even a shift by one crosses a word boundary: bit 63 becomes bit 64,
  // the lowest of the second word.
  APInt v(130, 0x8000000000000001ull);
  EXPECT_EQ(v.shl(1).getWords(), (std::vector<uint64_t>{2, 1, 0}));
  EXPECT_EQ(v.shl(65).getWords(), (std::vector<uint64_t>{0, 2, 1}));
  // Shifting by the whole width is defined and gives zero, unlike the built-in operators.
  EXPECT_EQ(v.shl(130), APInt(130, 0));
  EXPECT_EQ(v.shl(65).lshr(65), v);
  EXPECT_EQ(pow2(130, 129).lshr(129), APInt(130, 1));
  // Bit 129 is the sign, so this is -2^129 divided by 2^128, which is -2. A shift far past the
  // width leaves copies of the sign.
  EXPECT_EQ(pow2(130, 129).ashr(128), APInt(130, uint64_t(-2), true));
  EXPECT_EQ(pow2(130, 129).ashr(500), APInt::getAllOnes(130));

  EXPECT_EQ(APInt(8, 0x80).sext(130), APInt(130, uint64_t(-128), true));
  EXPECT_EQ(APInt(70, 0, false).getWords().size(), 2u);
  // The extension starts in the middle of the second word, so the rest of that word has to be
  // filled as well as the new ones.
  EXPECT_EQ(APInt::getAllOnes(70).sext(200), APInt::getAllOnes(200));
  EXPECT_EQ(APInt(8, 0x80).zext(130), APInt(130, 0x80));
  EXPECT_EQ(APInt(130, uint64_t(-1), true).trunc(8), APInt(8, 0xFF));
  // The arguments are the number of bits, then the position: 8 bits from bit 4 of 0xABCD are 0xBC.
  // The next case takes bits 60 to 123, which come from two words.
  EXPECT_EQ(APInt(64, 0xABCD).extractBitsAsZExtValue(8, 4), 0xBCu);
  EXPECT_EQ(APInt(130, uint64_t(-1), true).extractBitsAsZExtValue(64, 60), UINT64_MAX);

  APInt bits(16, 0);
  // Changes the object in place: four ones at bit 6 fill bits 6 to 9, or 0x3C0.
  bits.insertBits(APInt(4, 0xF), 6);
  EXPECT_EQ(bits.getZExtValue(), 0x3C0u);
}

TEST(APIntValue, Arithmetic) {
  APInt low = APInt(130, UINT64_MAX);
  EXPECT_EQ(low + APInt(130, 1), pow2(130, 64));  // carry into the next word
  EXPECT_EQ(pow2(130, 64) - APInt(130, 1), low);
  // The carry out of bit 129 lands in the unused part of the third word and has to be cleared, or
  // the result would not equal zero.
  EXPECT_EQ(APInt::getAllOnes(130) + APInt(130, 1), APInt(130, 0));  // wraps
  EXPECT_EQ(-APInt(8, 1), APInt(8, 0xFF));
  // Inverting a word also flips its unused bits, 58 of them here, and they have to be zero again
  // for the comparison to hold.
  EXPECT_EQ(~APInt(70, 0), APInt::getAllOnes(70));
  EXPECT_EQ(APInt(8, 0xF0) & APInt(8, 0x3C), APInt(8, 0x30));
  EXPECT_EQ(APInt(8, 0xF0) | APInt(8, 0x0C), APInt(8, 0xFC));
  EXPECT_EQ(APInt(8, 0xF0) ^ APInt(8, 0xFF), APInt(8, 0x0F));

  // The same pattern orders differently by reading: 0xFF is 255 unsigned, above 1, and -1 signed,
  // below it.
  EXPECT_TRUE(APInt(8, 0xFF).ugt(APInt(8, 1)));
  EXPECT_TRUE(APInt(8, 0xFF).slt(APInt(8, 1)));
  EXPECT_TRUE(APInt(8, 0x80).slt(APInt(8, 0xFF)));
  // The higher words decide first, although the low word of 2^100 is zero and that of the other
  // operand is all ones.
  EXPECT_TRUE(pow2(130, 100).ugt(APInt(130, UINT64_MAX)));
  EXPECT_EQ(APInt(130, 3).compareSigned(APInt(130, 3)), 0);
}

}  // namespace
