// The small support pieces: streams, placeholder formatting, the scoped hash
// table and the inline vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvan/format.h"
#include "orvan/raw_ostream.h"
#include "orvan/scoped_hash_table.h"
#include "orvan/small_vector.h"

namespace {

// Records every piece the stream hands to its sink.
class RecordingStream : public orvan::raw_ostream {
 public:
  explicit RecordingStream(bool unbuffered) : raw_ostream(unbuffered) {}
  ~RecordingStream() override { flush(); }
  std::vector<std::string> pieces;

 private:
  void write_impl(const char *data, size_t size) override {
    pieces.emplace_back(data, size);
    pos_ += size;
  }
  uint64_t current_pos() const override { return pos_; }
  uint64_t pos_ = 0;
};

TEST(RawOstream, UnbufferedHandsOverEachWriteWhole) {
  RecordingStream os(/*unbuffered=*/true);
  os << "ab" << 'c' << 42 << std::string(20000, 'x');
  ASSERT_EQ(os.pieces.size(), 4u);
  EXPECT_EQ(os.pieces[0], "ab");
  EXPECT_EQ(os.pieces[1], "c");
  EXPECT_EQ(os.pieces[2], "42");
  EXPECT_EQ(os.pieces[3].size(), 20000u);
  EXPECT_EQ(os.tell(), 20005u);
}

TEST(RawOstream, BufferedHoldsWritesUntilFlush) {
  RecordingStream os(/*unbuffered=*/false);
  os << "ab" << 'c' << 42;
  EXPECT_TRUE(os.pieces.empty());
  EXPECT_EQ(os.tell(), 5u);  // counts the bytes still buffered
  os.flush();
  EXPECT_EQ(os.pieces, std::vector<std::string>{"abc42"});
  // A write larger than the buffer goes straight through after what is pending.
  os << "d" << std::string(20000, 'y');
  ASSERT_EQ(os.pieces.size(), 3u);
  EXPECT_EQ(os.pieces[1], "d");
  EXPECT_EQ(os.pieces[2].size(), 20000u);
  os << "tail";
  os.SetUnbuffered();  // flushes what was buffered
  EXPECT_EQ(os.pieces.back(), "tail");
}

TEST(RawOstream, Numbers) {
  struct Case {
    void (*write)(orvan::raw_ostream &);
    const char *text;
  };
  const Case cases[] = {
      {[](orvan::raw_ostream &os) { os << INT64_MIN; }, "-9223372036854775808"},
      {[](orvan::raw_ostream &os) { os << INT64_MAX; }, "9223372036854775807"},
      {[](orvan::raw_ostream &os) { os << UINT64_MAX; }, "18446744073709551615"},
      {[](orvan::raw_ostream &os) { os << 0; }, "0"},
      {[](orvan::raw_ostream &os) { os << -1; }, "-1"},
      {[](orvan::raw_ostream &os) { os << 4000000000u; }, "4000000000"},
      {[](orvan::raw_ostream &os) { os << size_t(7); }, "7"},
      {[](orvan::raw_ostream &os) { os << 1.5; }, "1.5"},
  };
  for (const Case &c : cases) {
    std::string s;
    orvan::raw_string_ostream os(s);
    c.write(os);
    EXPECT_EQ(s, c.text);
  }
}

// Prefixed numbers are spelled into the buffer when they fit and through a
// local copy when they do not: the text must not depend on where the buffer
// stands.
TEST(RawOstream, NumberedNamesAtEveryBufferPosition) {
  const size_t kBuffer = 16 * 1024;
  const uint64_t numbers[] = {0, 9, 10, 99, 100, 9999, 10000, 123456789, UINT64_MAX};
  for (size_t fill : {size_t(0), kBuffer - 25, kBuffer - 5, kBuffer - 1}) {
    for (uint64_t n : numbers) {
      std::string s;
      orvan::raw_string_ostream os(s);
      os.SetBuffered();
      os << std::string(fill, '.');
      os.writeNumbered("label", n);
      std::string expected = std::string(fill, '.') + "label" + std::to_string(n);
      EXPECT_EQ(os.str(), expected) << fill << " " << n;
    }
  }
}

// A name with the text after it ("v7 = ") is one piece when both are short
// and the buffer has room, and two writes otherwise: the text must be the
// same wherever the buffer stands, buffered or not.
TEST(RawOstream, NumberedNamesWithSuffixAtEveryBufferPosition) {
  const size_t kBuffer = 16 * 1024;
  const uint64_t numbers[] = {0, 9, 10, 99, 100, 123456789, UINT64_MAX};
  const std::string prefixes[] = {"", "v", "label", "a_prefix_of_twenty_"};
  const std::string suffixes[] = {"", " = ", ", ", "_a_suffix_of_twenty"};
  for (bool buffered : {true, false}) {
    for (size_t fill : {size_t(0), kBuffer - 40, kBuffer - 20, kBuffer - 5, kBuffer - 1}) {
      for (const std::string &prefix : prefixes) {
        for (const std::string &suffix : suffixes) {
          for (uint64_t n : numbers) {
            std::string s;
            orvan::raw_string_ostream os(s);
            if (buffered) os.SetBuffered();
            os << std::string(fill, '.');
            os.writeNumbered(prefix, n, suffix) << '|';
            std::string expected =
                std::string(fill, '.') + prefix + std::to_string(n) + suffix + "|";
            EXPECT_EQ(os.str(), expected)
                << buffered << " " << fill << " " << prefix << " " << n << " " << suffix;
          }
        }
      }
    }
  }
}

// A sigil and a name are one piece when the buffer has room for both, and
// two writes otherwise; an empty name writes the sigil alone.
TEST(RawOstream, PrefixedPiecesAtEveryBufferPosition) {
  const size_t kBuffer = 16 * 1024;
  const std::string names[] = {"",
                               "x",
                               "abc",
                               "abcd",
                               "sevench",
                               "eight_ch",
                               "a_name_of_16_chr",
                               "a_name_of_seventeen",
                               std::string(kBuffer + 3, 'n')};
  for (bool buffered : {true, false}) {
    for (size_t fill : {size_t(0), kBuffer - 20, kBuffer - 9, kBuffer - 2, kBuffer - 1, kBuffer}) {
      for (const std::string &name : names) {
        std::string s;
        orvan::raw_string_ostream os(s);
        if (buffered) os.SetBuffered();
        os << std::string(fill, '.');
        os.writePrefixed('%', name.data(), name.size()) << '|';
        EXPECT_EQ(os.str(), std::string(fill, '.') + "%" + name + "|")
            << buffered << " " << fill << " " << name.size();
        EXPECT_EQ(os.tell(), fill + name.size() + 2);
      }
    }
  }
}

TEST(RawOstream, Indent) {
  for (unsigned n : {0u, 3u, 200u}) {
    std::string s;
    orvan::raw_string_ostream os(s);
    os << '|';
    os.indent(n) << '|';
    EXPECT_EQ(s, "|" + std::string(n, ' ') + "|") << n;
  }
}

TEST(RawOstream, StringStreamAppendsToItsString) {
  std::string s = "keep:";
  orvan::raw_string_ostream os(s);
  os << "more";
  EXPECT_EQ(s, "keep:more");  // current without a flush
  EXPECT_EQ(&os.str(), &s);
  EXPECT_EQ(os.tell(), 9u);
  os.SetBuffered();
  os << "!";
  EXPECT_EQ(os.str(), "keep:more!");  // str() flushes what a buffered stream holds
}

TEST(RawOstream, NullStreamCountsWhatItDiscards) {
  orvan::raw_null_ostream os;
  os << "abc";
  EXPECT_EQ(os.tell(), 3u);
  os << std::string(20000, 'z') << 12;
  EXPECT_EQ(os.tell(), 20005u);
}

TEST(Format, Placeholders) {
  EXPECT_EQ(orvan::format("v{0}", 7), "v7");
  EXPECT_EQ(orvan::format("{0}{1}", 'i', 3), "i3");
  EXPECT_EQ(orvan::format("u{0}", std::string("x")), "ux");
  EXPECT_EQ(orvan::format("{1}-{0}-{1}", "a", orvan::StringRef("b")), "b-a-b");
  EXPECT_EQ(orvan::format("{{0}", 1), "{0}");
  EXPECT_EQ(orvan::format("{0}{{", INT64_MIN), "-9223372036854775808{");
  EXPECT_EQ(orvan::format("{2} {0}", 1), "{2} 1");  // names no argument: kept
  EXPECT_EQ(orvan::format("{x} {} {0", 1), "{x} {} {0");
  EXPECT_EQ(orvan::format("no args {0}"), "no args {0}");
}

TEST(ScopedHashTable, ScopesShadowAndRestore) {
  orvan::ScopedHashTable<std::string, int> table;
  {
    orvan::ScopedHashTable<std::string, int>::ScopeTy outer(table);
    table.insert("a", 1);
    table.insert("b", 2);
    {
      orvan::ScopedHashTable<std::string, int>::ScopeTy inner(table);
      table.insert("a", 10);
      table.insert("a", 11);  // rebinding in one scope hides the first too
      table.insert("c", 3);
      EXPECT_EQ(table.lookup("a"), 11);
      EXPECT_EQ(table.lookup("b"), 2);
      EXPECT_EQ(table.lookup("c"), 3);
    }
    EXPECT_EQ(table.lookup("a"), 1);
    EXPECT_FALSE(table.contains("c"));
    EXPECT_EQ(table.lookupPtr("c"), nullptr);
    EXPECT_EQ(table.lookup("unbound"), 0);
  }
  EXPECT_FALSE(table.contains("a"));
  EXPECT_EQ(table.count("b"), 0u);
}

TEST(SmallVector, InlineThenHeap) {
  orvan::SmallVector<int, 2> v;
  EXPECT_TRUE(v.empty());
  v.push_back(1);
  v.push_back(2);
  EXPECT_TRUE(v.isInline());
  v.push_back(3);
  EXPECT_FALSE(v.isInline());
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v.back(), 3);
  v.back() = 30;
  EXPECT_EQ(v[2], 30);
  v.pop_back();
  EXPECT_EQ(v.back(), 2);  // the earlier elements survive the move back inline
  EXPECT_EQ(v[0], 1);
  v.pop_back();
  v.pop_back();
  EXPECT_TRUE(v.empty());
  for (int i = 0; i < 100; ++i) v.push_back(i);
  EXPECT_EQ(v.size(), 100u);
  // An element of the vector itself, appended as the vector grows.
  orvan::SmallVector<int, 2> w;
  w.push_back(5);
  w.push_back(6);
  w.push_back(w[0]);
  w.push_back(w[2]);
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(w[2], 5);
  EXPECT_EQ(w[3], 5);
  w.clear();
  EXPECT_TRUE(w.isInline());
  w.push_back(8);
  EXPECT_EQ(w.back(), 8);
  EXPECT_EQ(v[99], 99);
}

}  // namespace
