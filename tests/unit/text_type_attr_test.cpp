// Types and attributes read and written in the notation of docs/textual-form.md
// sections 3 and 4: each text reads and prints back unchanged, and bad texts
// give one diagnostic.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "text_test_util.h"

namespace vexil {
namespace {

using testing::formatDiagnostic;

// Parses text as a type and returns its printed form, or the diagnostic.
std::string roundTripType(Context &ctx, StringRef text) {
  // The handler holds a reference to diags, so diags is declared first and outlives it.
  std::vector<std::string> diags;
  ScopedDiagnosticHandler h(&ctx, [&](const Diagnostic &d) {
    // Notes after the error are tested with the tool.
    if (d.severity != DiagnosticSeverity::Note) diags.push_back(formatDiagnostic(d));
  });
  // A type that does not parse comes back null, and then the sole diagnostic becomes the result.
  // With none or several of them the fixed text is returned, which equals no expected string, so
  // the callers check "exactly one error" with one comparison. When the parse succeeds diags is
  // not looked at: a warning given beside a good type would pass unseen.
  Type t = parseType(text, &ctx);
  if (!t) return diags.size() == 1 ? diags[0] : "wrong diagnostic count";
  return t.str();
}

// The counterpart of roundTripType for attributes, with the same contract: the printed form, the
// single diagnostic, or a fixed text that matches no expectation. A change to how one of the two
// counts or filters diagnostics belongs in the other as well.
std::string roundTripAttr(Context &ctx, StringRef text) {
  std::vector<std::string> diags;
  ScopedDiagnosticHandler h(&ctx, [&](const Diagnostic &d) {
    // Notes after the error are tested with the tool.
    if (d.severity != DiagnosticSeverity::Note) diags.push_back(formatDiagnostic(d));
  });
  Attribute a = parseAttribute(text, &ctx);
  if (!a) return diags.size() == 1 ? diags[0] : "wrong diagnostic count";
  return a.str();
}

// The texts must be in the printer's own spelling, since each serves as input and as expected
// output. A text that is valid but spaced or written in another way belongs in SpacingIsFree.
TEST(TextTypes, EveryTypeReadsAndPrintsBack) {
  Context ctx;
  const char *types[] = {"i1",
                         "i8",
                         "i32",
                         "i0",
                         "i65535",
                         "si8",
                         "ui16",
                         "si64",
                         "index",
                         "f16",
                         "bf16",
                         "f32",
                         "f64",
                         "f80",
                         "f128",
                         "f8E4M3",
                         "f8E5M2",
                         "none",
                         "tensor<2x3xf32>",
                         "tensor<?x3xi8>",
                         "tensor<*xf32>",
                         "tensor<f32>",
                         "tensor<0x3xf32>",
                         "tensor<1x?x?xindex>",
                         "vector<4xf32>",
                         "vector<2x2xi1>",
                         "complex<f32>",
                         "tuple<i32, f64>",
                         "tuple<>",
                         "tuple<tuple<i1>>",
                         "(i32, f32) -> i64",
                         "() -> ()",
                         "(i32) -> (i32, f32)",
                         "(i32) -> ((i32) -> i32)",
                         "((i32) -> i32) -> ()",
                         "!emitc.opaque<\"int\">",
                         "!emitc.opaque<\"a\\\"b\\n\">",
                         "!emitc.ptr<i32>",
                         "!emitc.ptr<!emitc.ptr<!emitc.opaque<\"char\">>>",
                         "!emitc.array<2x3xi32>",
                         "!emitc.array<4x!emitc.ptr<f32>>",
                         "!emitc.lvalue<i32>",
                         "!emitc.lvalue<!emitc.array<3xf64>>",
                         "!emitc.size_t",
                         "!emitc.ssize_t",
                         "!emitc.ptrdiff_t",
                         "tensor<2x!emitc.opaque<\"T\">>"};
  // The left side is a std::string, so this compares characters, not pointers. A type that fails
  // to parse shows up as its diagnostic in the failure message.
  for (const char *t : types) EXPECT_EQ(roundTripType(ctx, t), t);
}

// Compares the types themselves, not their printed forms: within one context, equal texts must
// lead to equal types.
TEST(TextTypes, TypesAreUniqued) {
  Context ctx;
  EXPECT_EQ(parseType("tensor<2x3xf32>", &ctx), parseType("tensor<2x3xf32>", &ctx));
  // A type read from text must equal the one built through the C++ interface, so code that
  // compares types need not care where they came from.
  EXPECT_EQ(parseType("!emitc.ptr<i32>", &ctx),
            emitc::PointerType::get(IntegerType::get(&ctx, 32)));
  // The sign is part of an integer type: si32 and i32 have the same width but differ.
  EXPECT_NE(parseType("si32", &ctx), parseType("i32", &ctx));
}

TEST(TextTypes, SpacingIsFree) {
  Context ctx;
  // Spaces are accepted around the parts and after the opening bracket, but the printed form does
  // not keep them. In the second case the parentheses go too: a single result that is not itself a
  // function type prints without them, so ( f32 ) becomes f32.
  EXPECT_EQ(roundTripType(ctx, "tuple< i32 ,f64 >"), "tuple<i32, f64>");
  EXPECT_EQ(roundTripType(ctx, "( i32 )->( f32 )"), "(i32) -> f32");
  EXPECT_EQ(roundTripType(ctx, "tensor< 2x3xf32 >"), "tensor<2x3xf32>");
}

// Columns count from 1 and point at the token at fault: in tensor<2x3> the 3 is the tenth
// character. A text that ends too early is reported one past its last character, so (i32 gives
// column 5. For types that start with an exclamation mark, an error about the whole type is placed
// at column 2, on the name after the mark.
TEST(TextTypes, BadTypesGiveOneDiagnostic) {
  Context ctx;
  // The two entries with long runs of nines hold numbers beyond 64 bits: they must be refused as
  // too large, not wrap round to a small width or extent.
  struct Case {
    const char *text, *diag;
  } cases[] = {
      {"i32x", "<string>:1:1: error: unknown type 'i32x'"},
      {"foo", "<string>:1:1: error: unknown type 'foo'"},
      {"i65536", "<string>:1:1: error: integer width of 'i65536' exceeds 65535"},
      {"i99999999999999999999999",
       "<string>:1:1: error: integer width of 'i99999999999999999999999' exceeds 65535"},
      {"!emitc.foo", "<string>:1:2: error: unknown type '!emitc.foo'"},
      {"!emitc.array<?xi32>", "<string>:1:2: error: !emitc.array types need static extents"},
      {"!emitc.array<i32>", "<string>:1:2: error: !emitc.array types need at least one extent"},
      {"vector<*xi32>", "<string>:1:1: error: vector types need static extents"},
      {"tensor<2x3>", "<string>:1:10: error: expected type, found '3'"},
      {"tensor<2x3xf32",
       "<string>:1:15: error: expected '>' to end tensor type, found end of file"},
      {"tensor<99999999999999999999x3xf32>", "<string>:1:8: error: dimension too large"},
      {"(i32", "<string>:1:5: error: expected ')' to end function inputs, found end of file"},
      {"(i32)", "<string>:1:6: error: expected '->' in function type, found end of file"},
      {"i32 i32", "<string>:1:5: error: expected end of input after type, found 'i32'"},
      {"", "<string>:1:1: error: expected type, found end of file"},
      {"!emitc.opaque<int>",
       "<string>:1:15: error: expected string in '!emitc.opaque', found 'int'"},
  };
  // The cases share one context, so an error in one must not affect how the next is read.
  for (const Case &c : cases) EXPECT_EQ(roundTripType(ctx, c.text), c.diag) << c.text;
}

// As with the types, these texts are already in the printer's spelling. Some pin down less obvious
// choices: a one-bit signed integer holds 0 and -1; i8 prints as signed, so its byte of ones is
// -1; and a NaN whose bits are not those of plain nan, such as 0x7FC00001, prints as its bit
// pattern, because nan would read back as 0x7FC00000.
TEST(TextAttributes, EveryAttributeReadsAndPrintsBack) {
  Context ctx;
  const char *attrs[] = {"42 : i32",
                         "-1 : si8",
                         "255 : ui8",
                         "-1 : i8",
                         "7 : index",
                         "42 : i64",
                         "true",
                         "false",
                         "0 : si1",
                         "-1 : si1",
                         "1 : ui1",
                         "1.5 : f32",
                         "-0.0 : f16",
                         "nan : f32",
                         "inf : f64",
                         "-inf : bf16",
                         "2.0 : f64",
                         "0.1 : f64",
                         "1e+10 : f64",
                         "0.5 : f8E4M3",
                         "1.5 : f80",
                         "0x7FC00001 : f32",
                         "\"text\"",
                         "\"\"",
                         "\"a\\\\b\\\"c\\nd\\te\\01\\7F\"",
                         "[]",
                         "[1 : i32, \"s\", [unit]]",
                         "dense<[1, 2, 3, 4]> : tensor<2x2xi32>",
                         "dense<1.5> : tensor<3xf32>",
                         "dense<[]> : tensor<0xi32>",
                         "dense<[true, false]> : tensor<2xi1>",
                         "dense<[1, 255]> : tensor<2xui8>",
                         "dense<[-1, 127]> : tensor<2xsi8>",
                         "dense<[-1, 127]> : tensor<2xi8>",
                         "dense<[1.5, -inf, nan]> : vector<3xf64>",
                         "dense<7> : tensor<index>",
                         "@f",
                         "@\"a b\"",
                         "@\"\"",
                         "@root::@inner",
                         "@a::@\"b c\"::@d",
                         "@a.b-c$d",
                         "i32",
                         "!emitc.ptr<f32>",
                         "(i32) -> i32",
                         "tensor<*xf32>",
                         "unit",
                         "#emitc.opaque<\"NULL\">",
                         "#emitc.opaque<\"\">",
                         "123456789012345678901234567890 : i128",
                         "-170141183460469231731687303715884105728 : si128"};
  for (const char *a : attrs) EXPECT_EQ(roundTripAttr(ctx, a), a);
}

// The elements of a dense attribute are spelled apart from scalars: every
// count of digits, both sides of 2^32 (where the spelling leaves 32-bit
// arithmetic) and the limits of each width print back as written, and as
// the same value does when it is a scalar.
TEST(TextAttributes, DenseIntegerElementsPrintEveryDigitCount) {
  Context ctx;
  struct Case {
    // isSigned says whether the type prints negative numbers, not whether its name has an s: i8,
    // i16, i32 and i64 are marked signed because their elements print that way. Were i8 marked
    // unsigned, 255 would join the list and could not print back as written.
    const char *type;
    bool isSigned;
    unsigned width;
  };
  const Case cases[] = {{"i8", true, 8},     {"ui8", false, 8}, {"i16", true, 16},
                        {"ui16", false, 16}, {"i32", true, 32}, {"ui32", false, 32},
                        {"si32", true, 32},  {"i64", true, 64}, {"ui64", false, 64}};
  for (const Case &c : cases) {
    // The largest value that prints as itself: 127 for i8, from (1 << 7) - 1, and 255 for ui8.
    // Width 64 is handled apart because shifting a 64-bit one by 64 places is undefined.
    uint64_t max = c.width == 64 ? (c.isSigned ? uint64_t{INT64_MAX} : UINT64_MAX)
                                 : (uint64_t{1} << (c.width - (c.isSigned ? 1 : 0))) - 1;
    std::vector<std::string> values;
    // Each power of ten brings the numbers on both sides of a change in digit count: 1 gives 0, 1,
    // 2; 10 gives 9, 10, 11; 100 gives 99, 100, 101. Those above max are dropped.
    for (uint64_t power = 1;; power *= 10) {
      for (uint64_t v : {power - 1, power, power + 1})
        if (v <= max) values.push_back(std::to_string(v));
      // Dividing max instead of multiplying power keeps the test free of overflow. For ui8 max /
      // 10 is 25, so the loop ends after power 100. For ui64 it ends after 10^19, the last power
      // of ten that 64 bits can hold.
      if (power > max / 10) break;
    }
    // The limits of the type and both sides of 2^32; narrow types drop the latter. For ui32,
    // 4294967295 is also max and enters twice, which does no harm in a list of elements.
    for (uint64_t v : {max - 1, max, uint64_t{4294967295u}, uint64_t{4294967296u}})
      if (v <= max) values.push_back(std::to_string(v));
    if (c.isSigned) {
      // The count is taken before the loop because the loop appends to the same vector; reading
      // size() in the condition would make it run on over its own negatives. Zero is left out: an
      // integer has no negative zero, so -0 could not print back as written.
      size_t positives = values.size();
      for (size_t i = 0; i < positives; ++i)
        if (values[i] != "0") values.push_back("-" + values[i]);
      // The lowest value is one further from zero than max, so negating the positives does not
      // reach it: for i8 they stop at -127 and this adds -128.
      values.push_back(c.width == 64 ? "-9223372036854775808"
                                     : "-" + std::to_string(uint64_t{1} << (c.width - 1)));
    }
    // The separator must be the printer's own, comma and space, as the whole text is compared. The
    // extent in the type is the number of values, since a count that differs is an error.
    std::string list;
    for (const std::string &v : values) list += (list.empty() ? "" : ", ") + v;
    std::string text =
        "dense<[" + list + "]> : tensor<" + std::to_string(values.size()) + "x" + c.type + ">";
    EXPECT_EQ(roundTripAttr(ctx, text), text);
    // The same values again as scalars, so that a spelling that differs between the two printing
    // routes fails in one of the two comparisons.
    for (const std::string &v : values) {
      std::string scalar = v + " : " + c.type;
      EXPECT_EQ(roundTripAttr(ctx, scalar), scalar);
    }
  }
}

// Here input and output differ on purpose. A number without a type becomes i64 or f64. Hexadecimal
// gives the bits, so 0xFF is 255 in ui8 but -1 in i8, and 0x3FC00000 is the f32 1.5. Nested dense
// lists are flattened, with the shape left to the type, and an escape or quotes that are not
// needed vanish.
TEST(TextAttributes, OtherSpellingsPrintCanonically) {
  Context ctx;
  struct Case {
    const char *text, *printed;
  } cases[] = {
      {"42", "42 : i64"},
      {"2.0", "2.0 : f64"},
      {"1e10", "1e+10 : f64"},
      {"0xFF : ui8", "255 : ui8"},
      {"0xFF : i8", "-1 : i8"},
      {"1 : i1", "true"},
      {"0x7FC00000 : f32", "nan : f32"},
      {"0x3FC00000 : f32", "1.5 : f32"},
      {"3 : f32", "3.0 : f32"},
      {"-inf", "-inf : f64"},
      {"dense<[[1, 2], [3, 4]]> : tensor<2x2xi32>", "dense<[1, 2, 3, 4]> : tensor<2x2xi32>"},
      {"dense<[[]]> : tensor<1x0xi32>", "dense<[]> : tensor<1x0xi32>"},
      {"dense<[0x3F800000]> : tensor<1xf32>", "dense<1.0> : tensor<1xf32>"},
      {"\"\\41\"", "\"A\""},
      {"@\"plain\"", "@plain"},
  };
  for (const Case &c : cases) EXPECT_EQ(roundTripAttr(ctx, c.text), c.printed) << c.text;
}

// Looks at the stored values through their accessors, which the round trips cannot do: a reader
// and a printer that were wrong in matching ways would still print back the right text.
TEST(TextAttributes, ValuesAreStoredAsWritten) {
  Context ctx;
  auto i = dyn_cast<IntegerAttr>(parseAttribute("-1 : si8", &ctx));
  ASSERT_TRUE(i);
  EXPECT_EQ(i.getInt(), -1);
  EXPECT_EQ(i.getType(), IntegerType::get(&ctx, 8, IntegerType::Signed));
  auto u = dyn_cast<IntegerAttr>(parseAttribute("0xFF : ui8", &ctx));
  ASSERT_TRUE(u);
  // The same bits read as signed would be -1, so the unsigned accessor is the one that shows 255.
  EXPECT_EQ(u.getUInt(), 255u);
  auto f = dyn_cast<FloatAttr>(parseAttribute("1.5 : f32", &ctx));
  ASSERT_TRUE(f);
  EXPECT_EQ(f.getValueAsDouble(), 1.5);
  auto s = dyn_cast<SymbolRefAttr>(parseAttribute("@root::@inner", &ctx));
  ASSERT_TRUE(s);
  EXPECT_EQ(s.getRootReference().getValue(), "root");
  // The nested references leave out the root: @root::@inner has one, and it is also the leaf.
  ASSERT_EQ(s.getNestedReferences().size(), 1u);
  EXPECT_EQ(s.getLeafReference().getValue(), "inner");
  auto d =
      dyn_cast<DenseIntElementsAttr>(parseAttribute("dense<[1, 2, 3, 4]> : tensor<2x2xi32>", &ctx));
  ASSERT_TRUE(d);
  EXPECT_EQ(d.getNumElements(), 4);
  // Index 3 is the last element of the 2x2 shape; elements are numbered in the order they are
  // written.
  EXPECT_EQ(d.getValue(3).getZExtValue(), 4u);
  auto str = dyn_cast<StringAttr>(parseAttribute("\"a\\n\\00b\"", &ctx));
  ASSERT_TRUE(str);
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after two characters. In the source, \00 takes exactly two hexadecimal digits, so the b after
  // it is a character of its own.
  EXPECT_EQ(str.getValue(), StringRef("a\n\0b", 4));
}

// The position is that of the part at fault, not of the whole attribute: in dense<[1, 2.5]> it is
// column 11, where 2.5 starts, while a wrong number of elements is reported at column 1. An
// unterminated string is reported at its opening quote, also when a line break cuts it short.
TEST(TextAttributes, BadAttributesGiveOneDiagnostic) {
  Context ctx;
  struct Case {
    const char *text, *diag;
  } cases[] = {
      {"300 : i8", "<string>:1:1: error: integer 300 does not fit in i8"},
      {"-1 : ui8", "<string>:1:1: error: integer -1 does not fit in ui8"},
      {"128 : si8", "<string>:1:1: error: integer 128 does not fit in si8"},
      {"256 : i8", "<string>:1:1: error: integer 256 does not fit in i8"},
      {"1 : i0", "<string>:1:1: error: integer 1 does not fit in i0"},
      {"1.5 : i32", "<string>:1:1: error: expected integer literal for i32, found '1.5'"},
      {"0x1FFFFFFFF : f32", "<string>:1:1: error: bit pattern 0x1FFFFFFFF does not fit in f32"},
      {"1 : tensor<2xi32>",
       "<string>:1:5: error: expected integer, index or float type for literal, found "
       "tensor<2xi32>"},
      {"dense<[1, 2, 3]> : tensor<2x2xi32>",
       "<string>:1:1: error: expected 4 dense elements for tensor<2x2xi32>, found 3"},
      {"dense<[1, 2]> : tensor<?xi32>",
       "<string>:1:17: error: expected a tensor or vector type of static shape for dense elements, "
       "found tensor<?xi32>"},
      {"dense<[1]> : tensor<1xcomplex<f32>>",
       "<string>:1:14: error: dense elements of type complex<f32> are not supported"},
      {"dense<[1, 2.5]> : tensor<2xi32>",
       "<string>:1:11: error: expected integer literal for i32, found '2.5'"},
      {"dense<[1, 300]> : tensor<2xi8>", "<string>:1:11: error: integer 300 does not fit in i8"},
      {"dense<[1, 2]>",
       "<string>:1:14: error: expected ':' and a type after dense elements, found end of file"},
      {"\"abc", "<string>:1:1: error: unterminated string"},
      {"\"ab\ncd\"", "<string>:1:1: error: unterminated string"},
      {"\"a\\qb\"", "<string>:1:3: error: invalid escape sequence '\\q' in string"},
      {"[1, 2", "<string>:1:6: error: expected ']' to end array, found end of file"},
      {"@a::b", "<string>:1:5: error: expected symbol name after '::', found 'b'"},
      {"#emitc.foo<\"x\">", "<string>:1:2: error: unknown attribute '#emitc.foo'"},
      {"- 1", "<string>:1:3: error: expected 'inf' or 'nan' after '-', found '1'"},
      {"}", "<string>:1:1: error: expected attribute, found '}'"},
      {"\x01", "<string>:1:1: error: unexpected character '\\x01'"},
      {"%", "<string>:1:1: error: expected value name after '%', found end of file"},
  };
  // Equality with the one expected message also proves that no second error followed it, because
  // roundTripAttr returns a different text in that case.
  for (const Case &c : cases) EXPECT_EQ(roundTripAttr(ctx, c.text), c.diag) << c.text;
}

// Short decimal literals into at most 64 bits are read by a path of their
// own; at the edges of every range it must agree with the general reading
// of APInt, value for value and in what does not fit.
TEST(TextAttributes, ShortDecimalsReadAsTheGeneralReaderDoes) {
  Context ctx;
  // Zero with a sign, leading zeros, and the step from 18 digits to 19, which are tried at every
  // width below.
  std::vector<std::string> literals = {"0",
                                       "-0",
                                       "1",
                                       "-1",
                                       "007",
                                       "-007",
                                       "999999999999999999",
                                       "-999999999999999999",
                                       "1000000000000000000"};
  // The widths sit around byte, 32-bit and 64-bit borders. 59 and 60 are there for the digit
  // count: 2^59 has 18 digits and 2^60 has 19.
  for (unsigned width : {1u, 2u, 7u, 8u, 16u, 31u, 32u, 33u, 59u, 60u, 63u, 64u}) {
    std::vector<std::string> edges = literals;
    // A signed range ends at 2^(width-1) and an unsigned one at 2^width, so both are tried with
    // their neighbours: for width 8 these are 127, 128, 129 and 255, 256, 257, each also negated.
    for (unsigned bits : {width - 1, width}) {
      // Width 1 would give 2^0, whose neighbourhood the fixed literals mostly cover, and width 64
      // would need a shift by 64, which is undefined.
      if (bits == 0 || bits > 63) continue;
      uint64_t p = uint64_t(1) << bits;
      for (uint64_t v : {p - 1, p, p + 1}) {
        edges.push_back(std::to_string(v));
        edges.push_back("-" + std::to_string(v));
      }
    }
    // Pairs a type's prefix with the range APInt must apply for it. A plain i type takes numbers
    // of either reading: -1 and 0xFF are both good for i8.
    struct Kind {
      const char *prefix;
      orvan::IntRange range;
    } kinds[] = {{"i", orvan::IntRange::Either},
                 {"si", orvan::IntRange::Signed},
                 {"ui", orvan::IntRange::Unsigned}};
    for (const Kind &kind : kinds) {
      std::string type = kind.prefix + std::to_string(width);
      for (const std::string &literal : edges) {
        std::string text = literal + " : " + type;
        // The expected outcome comes from APInt directly, without the attribute parser; no value
        // means that the literal does not fit.
        std::optional<APInt> expected = APInt::parseInteger(literal, width, kind.range);
        // List and handler are made anew for each literal, so the count below belongs to that
        // literal alone. Unlike in roundTripAttr, notes are counted too.
        std::vector<std::string> diags;
        ScopedDiagnosticHandler h(
            &ctx, [&](const Diagnostic &d) { diags.push_back(formatDiagnostic(d)); });
        // Null is a normal outcome here, for literals that do not fit, so the cast has to accept
        // it.
        auto a = dyn_cast_or_null<IntegerAttr>(parseAttribute(text, &ctx));
        if (!expected) {
          EXPECT_FALSE(a) << text;
          ASSERT_EQ(diags.size(), 1u) << text;
          // The message must repeat the literal as written, not as a number: 007 for ui2 is
          // reported as 007, not 7.
          EXPECT_EQ(diags[0],
                    "<string>:1:1: error: integer " + literal + " does not fit in " + type)
              << text;
          // There is no value to compare after a refusal.
          continue;
        }
        ASSERT_TRUE(a) << text;
        EXPECT_TRUE(diags.empty()) << text;
        EXPECT_EQ(a.getValue(), *expected) << text;
      }
    }
  }
}

// The escapes of a string spelled one byte at a time: what the printer's
// faster paths must write.
std::string escapedByteByByte(StringRef s) {
  // Upper-case digits, two for each byte: 0x7F becomes \7F.
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative, and the shift below would index
    // before the start of digits.
    auto c = static_cast<unsigned char>(ch);
    // The order matters for newline and tab: both are below 0x20 and would come out as \0A and \09
    // if the range test came first. Bytes from 0x7F up are escaped one by one, so a UTF-8
    // character of two bytes gives two escapes.
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c >= 0x7F)
      out += {'\\', digits[c >> 4], digits[c & 15]};
    else
      out += ch;
  }
  return out + "\"";
}

// Prints through a stream with or without a buffer, since the printer may take a different route
// when it can write into buffer space.
std::string printed(Attribute a, bool buffered) {
  std::string out;
  {
    // The inner scope ends the stream before out is returned: with a buffer, text may still be
    // waiting in the stream until it is flushed.
    orvan::raw_string_ostream os(out);
    if (buffered) os.SetBuffered();
    a.print(os);
  }
  return out;
}

TEST(TextAttributes, StringsAndSymbolNamesEscapeEveryByteAtEveryPosition) {
  Context ctx;
  // Each byte alone, first, last and in the middle of a plain text, in
  // pieces shorter and longer than a stride of sixteen.
  std::vector<std::string> texts = {"", "a", "plain_text", std::string(40, 'x')};
  // The longer surrounding text has 19 bytes, so the byte under test also lands at index 19, past
  // the first sixteen, with more text behind it. With "ab" around it the whole stays at five bytes
  // or fewer.
  for (int c = 0; c < 256; ++c) {
    // Built from a count and a character so that the zero byte is kept as a string of length one.
    std::string b(1, static_cast<char>(c));
    for (const char *around : {"", "ab", "0123456789abcdefXYZ"}) {
      texts.push_back(b + around);
      texts.push_back(around + b);
      texts.push_back(around + b + around);
    }
  }
  // Restates which names print without quotes after the @. The empty name does not, as nothing
  // would be left to read back. The cast is needed because isalnum is undefined for negative
  // values.
  auto isBare = [](StringRef s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' ||
            c == '-'))
        return false;
    return true;
  };
  for (const std::string &t : texts)
    for (bool buffered : {false, true}) {
      // The strings are passed with their length, so a zero byte inside one is compared like the
      // others.
      EXPECT_EQ(printed(StringAttr::get(&ctx, t), buffered), escapedByteByByte(t)) << t;
      // A name that is not bare is quoted with the same escapes as a string attribute, so one
      // reference function serves both.
      EXPECT_EQ(printed(SymbolRefAttr::get(&ctx, t), buffered),
                "@" + (isBare(t) ? t : escapedByteByByte(t)))
          << t;
    }
}

TEST(TextAttributes, HugeLiteralsDoNotHang) {
  Context ctx;
  // A million digits need over three million bits, far beyond the widest integer type. The message
  // quotes the first 40 digits and then dots, so it stays short however long the literal is.
  std::string digits(1000000, '9');
  EXPECT_EQ(roundTripAttr(ctx, digits + " : i65535"),
            "<string>:1:1: error: integer " + std::string(40, '9') + "... does not fit in i65535");
  // Leading zeros do not count towards the width: a million of them before the 1 still fit in i8.
  std::string zeros = "0x" + std::string(1000000, '0') + "1 : i8";
  EXPECT_EQ(roundTripAttr(ctx, zeros), "1 : i8");
  // 10^19000 needs 63117 bits and so fits in i65535. This one has to be converted in full in both
  // directions, from decimal to bits and back.
  std::string big = "1" + std::string(19000, '0') + " : i65535";
  Attribute a = parseAttribute(big, &ctx);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.str(), big);
}

}  // namespace
}  // namespace vexil
