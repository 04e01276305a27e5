// The byte comparison of the parser's caches: every length up to past the
// widest load, a difference at every position, and views into one buffer
// that overlap.
#include <gtest/gtest.h>

#include <string>

#include "text/lexer.h"

namespace vexil::text {
namespace {

TEST(SameSpelling, AgreesWithStringCompareAtEveryLengthAndPosition) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
    std::string b = a;
    EXPECT_TRUE(sameSpelling(a, b)) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string c = a;
      c[i] = static_cast<char>(c[i] ^ 0x80);
      EXPECT_FALSE(sameSpelling(a, c)) << n << " " << i;
      EXPECT_FALSE(sameSpelling(c, a)) << n << " " << i;
    }
    if (n > 0) {
      EXPECT_FALSE(sameSpelling(StringRef(a).substr(0, n - 1), a)) << n;
      EXPECT_FALSE(sameSpelling(a, StringRef(a).substr(1))) << n;
    }
  }
}

TEST(SameSpelling, EmptyAndNullViewsAndOverlap) {
  EXPECT_TRUE(sameSpelling(StringRef(), StringRef("")));
  EXPECT_FALSE(sameSpelling(StringRef(), StringRef("x")));
  // Parts of one buffer, as spellings of tokens are.
  std::string text = "aaaaaaaaaaaaaaaaaaaaab";
  StringRef all(text);
  EXPECT_TRUE(sameSpelling(all.substr(0, 12), all.substr(3, 12)));
  EXPECT_FALSE(sameSpelling(all.substr(0, 12), all.substr(10, 12)));
  EXPECT_TRUE(sameSpelling(all.substr(0, 20), all.substr(1, 20)));
  EXPECT_FALSE(sameSpelling(all.substr(0, 20), all.substr(2, 20)));
}

}  // namespace
}  // namespace vexil::text
