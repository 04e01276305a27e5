// The lexer against a plain model of the token rules: names of every length
// around the widths the lexer reads at once, every byte after a name, blanks,
// tabs, carriage returns and line breaks, and buffers that end anywhere (each
// text is copied into an allocation of exactly its size, so that a read past
// its end is caught under the sanitizers).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "text/lexer.h"

namespace vexil::text {
namespace {

struct Lexed {
  Token::Kind kind;
  std::string spelling;
  uint32_t line;
  uint32_t column;
  bool operator==(const Lexed &o) const {
    return kind == o.kind && spelling == o.spelling && line == o.line && column == o.column;
  }
};

std::ostream &operator<<(std::ostream &os, const Lexed &t) {
  return os << "{kind " << int(t.kind) << " '" << t.spelling << "' " << t.line << ":" << t.column
            << "}";
}

// The text in a buffer of exactly its size.
class ExactBuffer {
 public:
  explicit ExactBuffer(const std::string &text) : size_(text.size()) {
    data_.reset(new char[size_ ? size_ : 1]);
    std::memcpy(data_.get(), text.data(), size_);
  }
  StringRef get() const { return StringRef(data_.get(), size_); }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

// Every token up to and with the first Eof or Error; the message of an
// Error goes into the spelling after a '|'.
std::vector<Lexed> lexAll(const std::string &text, unsigned firstLine = 1) {
  ExactBuffer buffer(text);
  Lexer lexer(buffer.get(), firstLine);
  std::vector<Lexed> out;
  while (true) {
    Token t;
    lexer.lexInto(t);
    Lexed l{t.kind, std::string(t.spelling), t.line, t.column};
    if (t.is(Token::Error)) l.spelling += "|" + lexer.getErrorMessage();
    out.push_back(l);
    if (t.is(Token::Eof) || t.is(Token::Error)) return out;
    if (out.size() > text.size() + 1) {
      ADD_FAILURE() << "no progress";
      return out;
    }
  }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
bool isIdentCharModel(char c) {
  return isLetter(c) || isDigitChar(c) || c == '_' || c == '$' || c == '.';
}
bool isNameCharModel(char c) { return isIdentCharModel(c) || c == '-'; }

// The token rules for names, labels, identifiers, punctuation and blanks,
// written byte by byte. Texts given to it hold nothing else.
std::vector<Lexed> modelTokens(const std::string &text, unsigned firstLine = 1) {
  std::vector<Lexed> out;
  uint32_t line = firstLine;
  size_t lineStart = 0;
  size_t i = 0;
  auto push = [&](Token::Kind kind, size_t start, size_t end) {
    out.push_back({kind, text.substr(start, end - start), line,
                   static_cast<uint32_t>(start - lineStart + 1)});
  };
  while (true) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
      ++i;
    }
    if (i == text.size()) break;
    size_t start = i;
    char c = text[i];
    if (c == '%' || c == '^') {
      ++i;
      while (i < text.size() && isNameCharModel(text[i])) ++i;
      if (i == start + 1) return {};  // not in the model
      push(c == '%' ? Token::ValueId : Token::CaretId, start, i);
    } else if (isLetter(c) || c == '_') {
      while (i < text.size() && isIdentCharModel(text[i])) ++i;
      push(Token::BareIdentifier, start, i);
    } else if (c == ':') {
      i += i + 1 < text.size() && text[i + 1] == ':' ? 2 : 1;
      push(i - start == 2 ? Token::ColonColon : Token::Colon, start, i);
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '>') {
      i += 2;
      push(Token::Arrow, start, i);
    } else {
      static const std::string puncts = "(){}[]<>,=!#*?";
      static const Token::Kind kinds[] = {
          Token::LParen,  Token::RParen, Token::LBrace,  Token::RBrace,  Token::LSquare,
          Token::RSquare, Token::Less,   Token::Greater, Token::Comma,   Token::Equal,
          Token::Exclaim, Token::Hash,   Token::Star,    Token::Question};
      size_t k = puncts.find(c);
      if (k == std::string::npos) return {};
      ++i;
      push(kinds[k], start, i);
    }
  }
  // The end stands after the last line's text when the text ends a line.
  if (!text.empty() && text.back() == '\n' && line > 1) {
    size_t lineEnd = text.size() - 1;
    if (lineEnd != 0 && text[lineEnd - 1] == '\r') --lineEnd;
    size_t lineBegin = text.size() - 1;
    while (lineBegin != 0 && text[lineBegin - 1] != '\n') --lineBegin;
    out.push_back({Token::Eof, "", line - 1, static_cast<uint32_t>(lineEnd - lineBegin + 1)});
  } else {
    out.push_back({Token::Eof, "", line, static_cast<uint32_t>(text.size() - lineStart + 1)});
  }
  return out;
}

void expectAsModel(const std::string &text, unsigned firstLine = 1) {
  std::vector<Lexed> expected = modelTokens(text, firstLine);
  ASSERT_FALSE(expected.empty()) << "outside the model: " << text;
  EXPECT_EQ(lexAll(text, firstLine), expected) << "text: '" << text << "'";
}

// A name of n bytes after its first that goes through every kind of byte
// its class allows.
std::string nameBody(size_t n, bool dash) {
  const std::string bytes = dash ? "aZ9_$.-q" : "aZ9_$.q";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += bytes[i % bytes.size()];
  return s;
}

TEST(Lexer, NamesOfEveryLengthWhereverTheBufferEnds) {
  // Lengths past two strides, before texts short and long enough for the
  // lexer to read ahead without testing the end, and with the end just
  // after the name or a little later.
  const char *before[] = {"", " ", "\n", "(", "x = ", "                                        "};
  const char *after[] = {"", " ", ",", ")", "\n", ":", "  %z", "\r\n"};
  for (size_t n = 0; n <= 40; ++n) {
    for (const char *b : before) {
      for (const char *a : after) {
        expectAsModel(std::string(b) + "%" + (n ? nameBody(n, true) : "v") + a);
        expectAsModel(std::string(b) + "^" + (n ? nameBody(n, true) : "v") + a);
        expectAsModel(std::string(b) + "e" + nameBody(n, false) + a);
        expectAsModel(std::string(b) + "_" + nameBody(n, false) + a);
      }
    }
  }
}

TEST(Lexer, EveryByteEndsANameOrGoesOnAsItsClassSays) {
  // The byte after a name's first n bytes, at every place of a stride:
  // names go on over exactly the bytes of their class.
  const std::string padding(40, ' ');
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    for (size_t n = 0; n <= 17; ++n) {
      for (bool near : {false, true}) {
        std::string value = "%v" + nameBody(n, true);
        std::string ident = "e" + nameBody(n, false);
        for (const std::string &name : {value, ident}) {
          bool goesOn = name[0] == '%' ? isNameCharModel(c) : isIdentCharModel(c);
          std::string text = name + c + "q" + (near ? "" : padding);
          ExactBuffer buffer(text);
          Lexer lexer(buffer.get(), 1);
          Token t;
          lexer.lexInto(t);
          EXPECT_EQ(t.spelling.size(), name.size() + (goesOn ? 2 : 0))
              << "byte " << b << " after '" << name << "' near the end " << near;
        }
      }
    }
  }
}

TEST(Lexer, BlanksTabsCarriageReturnsAndLineBreaks) {
  // Runs of every length up to past a stride, of spaces and of mixed
  // blanks, after a line break and between tokens; lines and columns count
  // bytes, a tab or carriage return being one.
  for (size_t n = 0; n <= 40; ++n) {
    std::string spaces(n, ' ');
    std::string mixed;
    for (size_t i = 0; i < n; ++i) mixed += " \t \r"[i % 4];
    for (const std::string &run : {spaces, mixed}) {
      expectAsModel("%a =" + run + "emitc.add\n" + run + "%b" + run + "\n" + run + "}");
      expectAsModel("{\n" + run + "\n\n" + run + "%c" + run);
      expectAsModel(run + "\r\n" + run + "(" + run + ")\r\n");
      expectAsModel(std::string(50, 'x') + "\n" + run + "^bb0" + run + ":");
    }
  }
}

TEST(Lexer, RandomTextsOfModelTokens) {
  // Token sequences with random blanks, names and punctuation, of every
  // size, so that the end of the buffer falls on every kind of token.
  std::mt19937 rng(20261224);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const char *puncts[] = {"(", ")", "{", "}", "[", "]", "<",  ">", ",",
                          "=", "!", "#", "*", "?", ":", "::", "->"};
  const char *blanks[] = {" ", "  ", "\t", "\n", "\n  ", "\n    ", "\r\n", "\n\n      "};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t tokens = pick(40);
    bool lastIsName = false;  // a name, label or identifier: a blank must follow
    std::string last;
    for (size_t i = 0; i < tokens; ++i) {
      std::string tok;
      size_t kind = pick(4);
      if (kind == 0) tok = "%" + nameBody(1 + pick(20), true);
      if (kind == 1) tok = "^" + nameBody(1 + pick(5), true);
      if (kind == 2) tok = "emitc." + nameBody(pick(25), false);
      if (kind == 3) tok = puncts[pick(std::size(puncts))];
      bool needsBlank = lastIsName || (last == ":" && tok[0] == ':') || text.empty();
      if (needsBlank || pick(3) == 0) text += blanks[pick(std::size(blanks))];
      text += tok;
      lastIsName = kind != 3;
      last = tok;
    }
    if (pick(2)) text += blanks[pick(std::size(blanks))];
    expectAsModel(text, 1 + static_cast<unsigned>(pick(3)));
    if (HasFailure()) return;
  }
}

TEST(Lexer, LinesAndColumnsFarIntoTheText) {
  // Many lines and a long one: the line and column of a token are those of
  // its first byte, whatever its distance from the start.
  std::string text;
  for (int i = 0; i < 70000; ++i) text += "%a\n";
  text += std::string(100000, ' ') + "%far )";
  std::vector<Lexed> tokens = lexAll(text);
  ASSERT_EQ(tokens.size(), 70003u);
  EXPECT_EQ(tokens[69999], (Lexed{Token::ValueId, "%a", 70000, 1}));
  EXPECT_EQ(tokens[70000], (Lexed{Token::ValueId, "%far", 70001, 100001}));
  EXPECT_EQ(tokens[70001], (Lexed{Token::RParen, ")", 70001, 100006}));
  EXPECT_EQ(tokens[70002], (Lexed{Token::Eof, "", 70001, 100007}));
}

TEST(Lexer, ErrorsAndOtherTokensNearAndFarFromTheEnd) {
  // The same token at the end of a short text and before a long tail: the
  // same kind, spelling, position and message either way.
  const std::string tail = "\n" + std::string(40, ' ') + "%t";
  struct Case {
    std::string text;
    Lexed first;
    bool atEnd = false;  // the message names the end: no tail
  } cases[] = {
      {"%", {Token::Error, "%|expected value name after '%', found end of file", 1, 1}, true},
      {"% x", {Token::Error, "%|expected value name after '%', found ' '", 1, 1}},
      {"^)", {Token::Error, "^|expected block label after '^', found ')'", 1, 1}},
      {"  @", {Token::Error, "@|expected symbol name after '@', found end of file", 1, 3}, true},
      {"  @,", {Token::Error, "@|expected symbol name after '@', found ','", 1, 3}},
      {"\t%\xC3", {Token::Error, "%|expected value name after '%', found '\\xC3'", 1, 2}},
      {"\xFF", {Token::Error, "\xFF|unexpected character '\\xFF'", 1, 1}},
      {"/x", {Token::Error, "/|unexpected character '/'", 1, 1}},
      {"- 1", {Token::Minus, "-", 1, 1}},
      {"-7", {Token::Integer, "-7", 1, 1}},
      {"->", {Token::Arrow, "->", 1, 1}},
      {"0x2A", {Token::Integer, "0x2A", 1, 1}},
      {"1.5e3", {Token::Float, "1.5e3", 1, 1}},
      {"@main", {Token::AtId, "@main", 1, 1}},
      {"@\"a b\"", {Token::AtId, "@\"a b\"", 1, 1}},
      {"\"s\\n\"", {Token::String, "\"s\\n\"", 1, 1}},
      {"\"open", {Token::Error, "\"|unterminated string", 1, 1}},
      {"\"a\\q\"", {Token::Error, "\\|invalid escape sequence '\\q' in string", 1, 3}},
      {"// note\n  %c", {Token::ValueId, "%c", 2, 3}},
      {" // note\n\r\n\t^l", {Token::CaretId, "^l", 3, 2}},
      // Line breaks and indentation before the first token, of any kind
      // and length, a comment among them.
      {"\n  // note\n  %c", {Token::ValueId, "%c", 3, 3}},
      {"\n" + std::string(20, ' ') + "// note\n" + std::string(17, ' ') + "%c",
       {Token::ValueId, "%c", 3, 18}},
      {"\n\n\n  %c", {Token::ValueId, "%c", 4, 3}},
      {"\n" + std::string(16, ' ') + "\n" + std::string(15, ' ') + "^l",
       {Token::CaretId, "^l", 3, 16}},
      {"\n \t %c", {Token::ValueId, "%c", 2, 4}},
      {"\n   \r\n  }", {Token::RBrace, "}", 3, 3}},
      {"\n  /x", {Token::Error, "/|unexpected character '/'", 2, 3}},
      {"\n  \"open", {Token::Error, "\"|unterminated string", 2, 3}},
      {"%a\xC3", {Token::ValueId, "%a", 1, 1}},
      {"x\x80", {Token::BareIdentifier, "x", 1, 1}},
  };
  for (const Case &c : cases) {
    for (const std::string &text : {c.text, c.atEnd ? c.text : c.text + tail}) {
      std::vector<Lexed> tokens = lexAll(text);
      ASSERT_FALSE(tokens.empty());
      EXPECT_EQ(tokens[0], c.first) << "text: '" << text << "'";
    }
  }
}

TEST(Lexer, StateSavedAndRestoredAndFirstLine) {
  // Lookahead saves the state and restores it: lexing again from there
  // gives the same tokens with the same positions; a chunk's lines count
  // from its first line.
  std::string text = "%a = emitc.add(%b, %c) : i32\n  ^bb1:\n" + std::string(40, ' ') + "}";
  ExactBuffer buffer(text);
  Lexer lexer(buffer.get(), 7);
  Token t;
  lexer.lexInto(t);
  Lexer::State saved = lexer.getState();
  std::vector<Lexed> first, second;
  for (int round = 0; round < 2; ++round) {
    std::vector<Lexed> &out = round == 0 ? first : second;
    if (round == 1) lexer.setState(saved);
    do {
      lexer.lexInto(t);
      out.push_back({t.kind, std::string(t.spelling), t.line, t.column});
    } while (!t.is(Token::Eof));
  }
  EXPECT_EQ(first, second);
  ASSERT_EQ(first.size(), 13u);
  EXPECT_EQ(first[0], (Lexed{Token::Equal, "=", 7, 4}));
  EXPECT_EQ(first[9], (Lexed{Token::CaretId, "^bb1", 8, 3}));
  EXPECT_EQ(first[11], (Lexed{Token::RBrace, "}", 9, 41}));
}

TEST(Lexer, ByteOrderMarkIsNotAColumn) {
  for (const std::string &tail : {std::string(), std::string(40, ' ')}) {
    std::vector<Lexed> tokens = lexAll("\xEF\xBB\xBF%a" + tail);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens[0], (Lexed{Token::ValueId, "%a", 1, 1}));
  }
}

}  // namespace
}  // namespace vexil::text
