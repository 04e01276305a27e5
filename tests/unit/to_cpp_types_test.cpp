// The C/C++ text of every kind of type, and the types that have none.
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

using TypesTest = EmitterTest;

// `ir` is parsed by the fixture's `type()`, and `cpp` is the whole text the emitter must leave,
// compared exactly, blanks included.
struct TypeCase {
  const char *ir;
  const char *cpp;
};

TEST_F(TypesTest, WritesEveryTypeWithACForm) {
  // Signless and `si` integers share one signed C type, and width 1 is `bool` whatever the sign. A
  // tensor puts its element type before the extents, so `2x3xf32` gives `Tensor<float, 2, 3>`, and
  // an extent of 0 is still written. An lvalue adds nothing of its own to the text.
  const TypeCase cases[] = {
      {"i1", "bool"},
      {"si1", "bool"},
      {"ui1", "bool"},
      {"i8", "int8_t"},
      {"si16", "int16_t"},
      {"i32", "int32_t"},
      {"si64", "int64_t"},
      {"ui8", "uint8_t"},
      {"ui16", "uint16_t"},
      {"ui32", "uint32_t"},
      {"ui64", "uint64_t"},
      {"f16", "_Float16"},
      {"bf16", "__bf16"},
      {"f32", "float"},
      {"f64", "double"},
      {"index", "size_t"},
      {"!emitc.size_t", "size_t"},
      {"!emitc.ssize_t", "ssize_t"},
      {"!emitc.ptrdiff_t", "ptrdiff_t"},
      {"tensor<2x3xf32>", "Tensor<float, 2, 3>"},
      {"tensor<i16>", "Tensor<int16_t>"},
      {"tensor<0x!emitc.ptr<i8>>", "Tensor<int8_t*, 0>"},
      {"tuple<i32, f64>", "std::tuple<int32_t, double>"},
      {"tuple<>", "std::tuple<>"},
      {"tuple<tuple<i1>, index>", "std::tuple<std::tuple<bool>, size_t>"},
      {"!emitc.array<2x3xui8>", "uint8_t[2][3]"},
      // One C array, outer extents first: the same type as array<2x3xi32>.
      {"!emitc.array<2x!emitc.array<3xi32>>", "int32_t[2][3]"},
      {"!emitc.ptr<!emitc.ptr<f32>>", "float**"},
      {"!emitc.ptr<!emitc.lvalue<i32>>", "int32_t*"},
      {"!emitc.lvalue<!emitc.ptr<i8>>", "int8_t*"},
      {"!emitc.lvalue<!emitc.size_t>", "size_t"},
      {"!emitc.opaque<\"struct node *\">", "struct node *"},
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.ir);
    Type t = type(c.ir);
    // `run` clears `text` and `diagnostics` and builds a new emitter, so no case sees output or
    // kept type texts from the one before.
    EXPECT_TRUE(run([&](CppEmitter &e) { return e.emitType(loc(), t); }));
    EXPECT_EQ(text, c.cpp);
    EXPECT_TRUE(diagnostics.empty());
  }
}

// `message` names the innermost type that was rejected: a tuple holding a pointer to an array
// reports the pointer, not the tuple.
struct TypeErrorCase {
  const char *ir;
  const char *message;
  const char *partialText;  // what stays written before the failure
};

// One emitter keeps the texts of the types it wrote last: writing many types
// in turn, more than it keeps and each several times, as a declaration
// (with its blank) or alone, every text stays that of its own type.
TEST_F(TypesTest, KeptTypeTextsStayWithTheirType) {
  std::vector<std::pair<Type, std::string>> types;
  for (int i = 0; i < 100; ++i) {
    std::string name = "t" + std::to_string(i);
    types.emplace_back(type("!emitc.opaque<\"" + name + "\">"), name);
  }
  // These three must stay last: the loop below reaches them as `types.size() - 3 + i % 3`, that is
  // indices 100, 101 and 102.
  types.emplace_back(type("ui32"), "uint32_t");
  types.emplace_back(type("si32"), "int32_t");
  types.emplace_back(type("i1"), "bool");
  std::string expected;
  // All rounds share this one `run`, because a second call would start with a new emitter that has
  // kept nothing.
  EXPECT_TRUE(run([&](CppEmitter &e) {
    for (int round = 0; round < 3; ++round)
      for (size_t i = 0; i < types.size(); ++i) {
        // The three integer types between every other type, in turn.
        for (size_t k : {types.size() - 3 + i % 3, i}) {
          // The round flips the form of each type: `t0` is written with its blank in round 0,
          // alone in round 1 and with it again in round 2. The output starts `uint32_t |t0
          // |int32_t|t1|bool |t2 |`.
          bool declaration = (round + k) % 2 == 0;
          expected += types[k].second + (declaration ? " " : "") + "|";
          if (failed(declaration ? e.emitTypeAndBlank(loc(), types[k].first)
                                 : e.emitType(loc(), types[k].first)))
            return failure();
          // The bar closes each text, so a missing or doubled blank shows up at the type that
          // caused it.
          e.ostream() << "|";
        }
      }
    return success();
  }));
  EXPECT_EQ(text, expected);
}

TEST_F(TypesTest, ReportsTypesWithoutACForm) {
  // The partial text shows when a check happens. An array directly in a tuple is found before
  // anything is written, while a pointer to an array is found only on reaching that element, after
  // `std::tuple<int32_t, `.
  const TypeErrorCase cases[] = {
      {"i0", "cannot emit integer type i0", ""},
      {"i7", "cannot emit integer type i7", ""},
      {"si24", "cannot emit integer type si24", ""},
      {"ui128", "cannot emit integer type ui128", ""},
      {"f8E4M3", "cannot emit float type f8E4M3", ""},
      {"f8E5M2", "cannot emit float type f8E5M2", ""},
      {"f80", "cannot emit float type f80", ""},
      {"f128", "cannot emit float type f128", ""},
      {"tensor<*xf32>", "cannot emit unranked tensor type", ""},
      {"tensor<?x3xi8>", "cannot emit tensor type with non static shape", ""},
      {"tensor<2x!emitc.array<3xi32>>",
       "cannot emit tensor of array type tensor<2x!emitc.array<3xi32>>", "Tensor<"},
      {"tensor<2xi7>", "cannot emit integer type i7", "Tensor<"},
      {"!emitc.ptr<!emitc.array<2xi32>>",
       "cannot emit pointer to array type !emitc.ptr<!emitc.array<2xi32>>", ""},
      {"!emitc.ptr<!emitc.ptr<!emitc.array<2xi32>>>",
       "cannot emit pointer to array type !emitc.ptr<!emitc.array<2xi32>>", ""},
      {"tuple<i32, !emitc.array<2xi32>>", "cannot emit tuple of array type", ""},
      {"tuple<i32, !emitc.ptr<!emitc.array<2xi32>>>",
       "cannot emit pointer to array type !emitc.ptr<!emitc.array<2xi32>>", "std::tuple<int32_t, "},
      {"!emitc.array<2xi7>", "cannot emit integer type i7", ""},
      {"!emitc.lvalue<f80>", "cannot emit float type f80", ""},
      {"(i32) -> i64", "cannot emit type (i32) -> i64", ""},
      {"vector<4xf32>", "cannot emit type vector<4xf32>", ""},
      {"complex<f32>", "cannot emit type complex<f32>", ""},
      {"none", "cannot emit type none", ""},
  };
  for (const TypeErrorCase &c : cases) {
    SCOPED_TRACE(c.ir);
    Type t = type(c.ir);
    EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitType(loc(7), t); }));
    EXPECT_EQ(text, c.partialText);
    // Exactly one: an enclosing type must not report its element's failure again. The assertion
    // also guards the indexing below, and when it fails it ends the whole test, skipping the
    // remaining cases.
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], c.message);
    EXPECT_EQ(diagnosticLocations[0], loc(7));
  }
}

TEST_F(TypesTest, TypeListsBecomeOneReturnType) {
  struct ListCase {
    std::vector<const char *> ir;
    const char *cpp;
  };
  // No types give `void`, one is written as it is, and two or more are wrapped in `std::tuple`. A
  // single `tuple<i32>` therefore gets no second tuple around it.
  const ListCase cases[] = {
      {{}, "void"},
      {{"i32"}, "int32_t"},
      {{"tuple<i32>"}, "std::tuple<int32_t>"},
      {{"i32", "!emitc.ptr<f32>"}, "std::tuple<int32_t, float*>"},
  };
  for (const ListCase &c : cases) {
    std::vector<Type> types;
    for (const char *ir : c.ir) types.push_back(type(ir));
    EXPECT_TRUE(run([&](CppEmitter &e) { return e.emitTypeList(loc(), types); }));
    EXPECT_EQ(text, c.cpp);
  }

  // The array comes second, yet no text may remain: the list is checked for arrays before
  // `std::tuple<int32_t, ` would be written.
  std::vector<Type> withArray = {type("i32"), type("!emitc.array<2xi32>")};
  EXPECT_FALSE(run([&](CppEmitter &e) { return e.emitTypeList(loc(), withArray); }));
  EXPECT_EQ(text, "");
  EXPECT_EQ(diagnostics, std::vector<std::string>{"cannot emit tuple of array type"});
}

}  // namespace
}  // namespace vexil::emitc::testing
