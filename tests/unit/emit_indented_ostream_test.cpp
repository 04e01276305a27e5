// The indenting output stream: lazy indentation, whitespace-only lines,
// and the bypass to the wrapped stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emit/indented_ostream.h"

namespace vexil {
namespace {

struct WriteCase {
  const char *name;
  int indentSteps;  // indent() calls before the writes
  std::vector<std::string> writes;
  std::string expected;
  bool atLineStartAfter;
};

TEST(IndentedOstreamTest, LinesAndWhitespace) {
  const WriteCase cases[] = {
      {"bare line end gets no indentation", 2, {"\n"}, "\n", true},
      {"spaces then line end in one write shrink", 1, {"   \n"}, "\n", true},
      {"every blank kind shrinks", 1, {" \t\v\f\r\n"}, "\n", true},
      {"spaces and line end in two writes stay", 1, {"  ", "\n"}, "    \n", true},
      {"letter, two line ends, letter", 2, {"a\n\nb"}, "    a\n\n    b", false},
      {"only the first write of a line is indented",
       1,
       {"if (", "v1", ") {\n"},
       "  if (v1) {\n",
       true},
      {"a trailing blank piece is printed", 1, {"  "}, "    ", false},
      {"an empty write changes nothing", 3, {""}, "", true},
      {"numbers are indented too", 1, {"x = ", "42", ";\n"}, "  x = 42;\n", true},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string s;
    orvan::raw_string_ostream target(s);
    raw_indented_ostream os(target);
    for (int i = 0; i < c.indentSteps; ++i) os.indent();
    for (const std::string &w : c.writes) os << w;
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(os.isAtLineStart(), c.atLineStartAfter);
  }
}

// The writes the C writer makes for names and statement ends: a name with
// what follows it indents a line it starts, and a statement end ends the
// line, indented only when it has text. The same with a target that
// buffers, where short pieces are spelled into its buffer.
TEST(IndentedOstreamTest, NamesAndStatementEnds) {
  struct Step {
    enum { Text, Name, End } kind;
    std::string text;  // the text, the name's prefix or the end
    uint64_t number;
    std::string suffix;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
    std::string expected;
    bool atLineStartAfter;
  };
  const Case cases[] = {
      {"a name starts the line", {{Step::Name, "v", 3, " = "}}, "    v3 = ", false},
      {"a name in the middle of a line",
       {{Step::Text, "x", 0, ""}, {Step::Name, "label", 12, ""}},
       "    xlabel12",
       false},
      {"a long name and suffix",
       {{Step::Name, "a_prefix_of_twenty_", 123456, "_a_suffix_of_twenty"}},
       "    a_prefix_of_twenty_123456_a_suffix_of_twenty",
       false},
      {"a statement end after text",
       {{Step::Text, "v1 = v2", 0, ""}, {Step::End, ";\n", 0, ""}},
       "    v1 = v2;\n",
       true},
      {"a statement end alone is indented", {{Step::End, ";\n", 0, ""}}, "    ;\n", true},
      {"a bare line end alone is not", {{Step::End, "\n", 0, ""}}, "\n", true},
      {"two statements",
       {{Step::Name, "v", 1, " = "},
        {Step::Text, "7", 0, ""},
        {Step::End, ";\n", 0, ""},
        {Step::Name, "v", 2, " = "},
        {Step::Name, "v", 1, ""},
        {Step::End, ";\n", 0, ""}},
       "    v1 = 7;\n    v2 = v1;\n",
       true},
  };
  for (bool buffered : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (buffered ? ", buffered target" : ""));
      std::string s;
      orvan::raw_string_ostream target(s);
      if (buffered) target.SetBuffered();
      raw_indented_ostream os(target);
      os.indent().indent();
      for (const Step &step : c.steps) {
        if (step.kind == Step::Text) os << step.text;
        if (step.kind == Step::Name) os.writeNumberedInLine(step.text, step.number, step.suffix);
        if (step.kind == Step::End) os.endLine(step.text);
      }
      EXPECT_EQ(target.str(), c.expected);
      EXPECT_EQ(os.isAtLineStart(), c.atLineStartAfter);
    }
  }
}

TEST(IndentedOstreamTest, IndentationAppliesAtTheNextLineWithText) {
  std::string s;
  orvan::raw_string_ostream target(s);
  raw_indented_ostream os(target);
  os.indent();
  os << "if ("
     << "v1"
     << ") {\n";
  os.indent();
  os << "goto "
     << "label1"
     << ";\n";
  // Raising the level in the middle of a line leaves that line alone.
  os << "x";
  os.indent();
  os << "y\n";
  os.unindent().unindent();
  os << "}\n";
  EXPECT_EQ(s, "  if (v1) {\n    goto label1;\n    xy\n  }\n");
  EXPECT_EQ(os.getIndentation(), 2);
}

TEST(IndentedOstreamTest, UnindentStopsAtZero) {
  std::string s;
  orvan::raw_string_ostream target(s);
  raw_indented_ostream os(target);
  os.unindent();
  EXPECT_EQ(os.getIndentation(), 0);
  os.indent().unindent().unindent();
  EXPECT_EQ(os.getIndentation(), 0);
  os << "a";
  EXPECT_EQ(s, "a");
}

TEST(IndentedOstreamTest, UnderlyingStreamBypassesIndentationAndLineState) {
  std::string s;
  orvan::raw_string_ostream target(s);
  raw_indented_ostream os(target);
  os.indent();
  os << "a;\n";
  os.underlyingStream() << "label1:\n";
  os << "b;\n";
  // Text written to the target does not end the stream's line: the next
  // piece continues it unindented.
  os << "c";
  os.underlyingStream() << "d\n";
  os << "e";
  EXPECT_EQ(s, "  a;\nlabel1:\n  b;\n  cd\ne");
}

TEST(IndentedOstreamTest, IsUnbufferedAndReportsTheTargetPosition) {
  std::string s = "abc";
  orvan::raw_string_ostream target(s);
  raw_indented_ostream os(target);
  EXPECT_TRUE(os.isUnbuffered());
  os.indent();
  os << "de";
  EXPECT_EQ(s, "abc  de");
  EXPECT_EQ(os.tell(), 7u);
}

}  // namespace
}  // namespace vexil
