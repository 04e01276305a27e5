// The lexer of the textual form (docs/textual-form.md, Tokens): tokens that point
// into the buffer and know their line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvan/string_ref.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexil::text {

using orvan::StringRef;

struct Token {
  enum Kind : uint8_t {
    Eof,
    Error,           // a lexical error; the lexer holds the message
    BareIdentifier,  // [A-Za-z_][A-Za-z0-9_$.]*
    ValueId,         // %name
    CaretId,         // ^name
    AtId,            // @name or @"text"
    String,          // "text", quotes included in the spelling
    Integer,         // 42, -7, 0x2A
    Float,           // 1.5, -2.0e-3, 1e10
    LParen,
    RParen,
    LBrace,
    RBrace,
    LSquare,
    RSquare,
    Less,
    Greater,
    Comma,
    Colon,
    ColonColon,
    Equal,
    Arrow,
    Exclaim,
    Hash,
    Star,
    Question,
    Minus,  // only before something that is not a digit: -inf, -nan
  };

  Kind kind = Eof;
  StringRef spelling;  // the token's bytes in the buffer
  // Column before line: the lexer sets both with one 64-bit sum (see
  // Lexer::setPosition).
  uint32_t column = 0;
  uint32_t line = 0;

  bool is(Kind k) const { return kind == k; }
  bool isKeyword(StringRef word) const { return kind == BareIdentifier && spelling == word; }
};

// A '?' extent; equal to vexil::kDynamic.
constexpr int64_t kDynamicExtent = INT64_MIN;

// The shape prefix of a tensor, vector or array type: `2x?x3x` or `*x`.
struct DimensionList {
  bool unranked = false;  // `*x`
  std::vector<int64_t> dims;
};

class Lexer {
 public:
  Lexer(StringRef buffer, unsigned firstLine);

  Token lex();
  // lex() into a token the caller holds: the fields are stored where they
  // are read, instead of copied from a returned temporary (whose wide
  // reloads of narrow stores stall the parser on every token).
  void lexInto(Token &token) { lexToken(token); }

  // Where the lexer stands; saved and restored for lookahead.
  struct State {
    const char *pos;
    const char *lineStart;
    uint32_t line;
  };
  State getState() const { return {pos_, lineStart_, line_}; }
  void setState(State s) {
    pos_ = s.pos;
    lineStart_ = s.lineStart;
    line_ = s.line;
    setLineBase();
  }

  // The end of the buffer, for readers that scan past the lexer (and then
  // set its state after what they read).
  const char *getBufferEnd() const { return end_; }
  const char *getBufferStart() const { return begin_; }

  // Whether the next token starts with the character c, past blanks and
  // comments; moves nothing. Cheaper than lexing the token for a peek that
  // only asks about punctuation.
  bool nextStartsWith(char c) const;

  // Scans `(extent 'x')*` at the current position, an extent being digits or
  // '?', or `*x`. Shapes need their own scanner: `0x3xf32` is not a hex
  // integer there. Stops before the first thing that is not an extent
  // followed by 'x'. On an extent too large, returns an Error token;
  // otherwise an Eof token.
  Token lexDimensionList(DimensionList &out);

  // The message of the last Error token.
  const std::string &getErrorMessage() const { return error_; }

  // The text of a String token with its escapes decoded (the lexer has
  // checked them).
  static std::string decodeString(StringRef spelling);

 private:
  // The lexing functions fill *out_, the token being made.
  void make(Token::Kind kind, const char *start);
  void makeError(const char *at, std::string message);
  void skipWhitespaceAndComments();
  const char *skipBlanks(const char *p);
  void lexToken(Token &t);
  [[gnu::noinline]] void lexTokenNearEnd(Token &t);
  [[gnu::noinline]] void lexRareToken(Token &t, const char *p);
  [[gnu::noinline]] void lexLongName(Token &t, const char *start, const char *q, Token::Kind kind);
  [[gnu::noinline]] void lexOtherToken();
  void lexString(const char *start);
  void lexNumber(const char *start);
  void lexPrefixedName(const char *start, Token::Kind kind, const char *what);
  void lexDimensionListImpl(DimensionList &out);
  uint32_t columnOf(const char *p) const { return static_cast<uint32_t>(p - lineStart_) + 1; }
  // A line starts at p.
  void startLine(const char *p) {
    ++line_;
    lineStart_ = p;
    setLineBase();
  }
  // The line and column of a token at p on the current line: lineBase_ is
  // (line << 32) + 1 - lineStart, so lineBase_ + p is (line << 32) + column,
  // both halves made by one addition (the column never reaches 2^32).
  void setLineBase() {
    lineBase_ = (static_cast<uint64_t>(line_) << 32) + 1 -
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lineStart_));
  }
  void setPosition(Token &t, const char *p) const {
    uint64_t lineColumn = lineBase_ + static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    t.column = static_cast<uint32_t>(lineColumn);
    t.line = static_cast<uint32_t>(lineColumn >> 32);
  }

  const char *begin_;
  const char *end_;
  const char *pos_;
  const char *lineStart_;
  uint32_t line_;
  uint64_t lineBase_;
  // Where fewer than kRoom bytes remain (the buffer's start if it is that
  // short): lexToken tests the end on every byte from there on.
  static constexpr std::ptrdiff_t kRoom = 32;
  const char *roomEnd_;
  Token *out_ = nullptr;
  std::string error_;
};

// Whether c may appear in a %value, ^block or @symbol name.
// Character classes by table, for the lexer and for the parser's reading
// straight from the bytes: the loops over names and blanks ask once per
// byte, and a table answers in one load.
enum : uint8_t { kIdentStart = 1, kIdentChar = 2, kNameChar = 4, kBlank = 8 };
inline constexpr struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      bool digit = c >= '0' && c <= '9';
      if (letter || c == '_') of[c] |= kIdentStart;
      if (letter || digit || c == '_' || c == '$' || c == '.') of[c] |= kIdentChar;
      if (letter || digit || c == '_' || c == '$' || c == '.' || c == '-') of[c] |= kNameChar;
      if (c == ' ' || c == '\t' || c == '\r') of[c] |= kBlank;
    }
  }
} kCharClasses;
inline bool hasCharClass(char c, uint8_t cls) {
  return (kCharClasses.of[static_cast<unsigned char>(c)] & cls) != 0;
}

inline bool isNameChar(char c) { return hasCharClass(c, kNameChar); }

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at p, set where the byte is of class
// cls (kIdentChar or kNameChar).
template <uint8_t cls>
inline unsigned classMask16(const char *p) {
  static_assert(cls == kIdentChar || cls == kNameChar);
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // x is in [lo, lo + n) when x - lo < n unsigned, that is when
  // x + (0x80 - lo) < n - 0x80 signed: one add and one compare.
  auto inRange = [](__m128i x, char lo, int n) {
    __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(n - 0x80)));
  };
  __m128i letter = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
  __m128i digit = inRange(v, '0', 10);
  __m128i other =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
  if constexpr (cls == kNameChar)
    other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
}
#endif

// The end of the run of bytes of class cls (kIdentChar or kNameChar) that
// starts at p. Sixteen bytes at a time where the buffer has them: names
// make up most of a program's bytes.
template <uint8_t cls>
inline const char *scanRun(const char *p, const char *end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    // Past the last byte of the class, ~mask has its lowest set bit; when all
    // sixteen are of it, bit 16.
    unsigned n = static_cast<unsigned>(__builtin_ctz(~classMask16<cls>(p)));
    p += n;
    if (n != 16) return p;
  }
#endif
  while (p != end && hasCharClass(*p, cls)) ++p;
  return p;
}

// scanRun for runs that are mostly short (value names, type keywords): the
// first eight bytes one at a time cost less than a stride.
template <uint8_t cls>
inline const char *scanShortRun(const char *p, const char *end) {
  if (end - p >= 8) {
#pragma GCC unroll 8
    for (int i = 0; i != 8; ++i, ++p)
      if (!hasCharClass(*p, cls)) return p;
  }
  return scanRun<cls>(p, end);
}

// How many of the sixteen bytes at p are of class cls before the first that
// is not: 16 when all are.
template <uint8_t cls>
inline unsigned leadingRun16(const char *p) {
#if defined(__SSE2__)
  // ~mask has its lowest set bit past the run; bit 16 when all are in it.
  return static_cast<unsigned>(__builtin_ctz(~classMask16<cls>(p)));
#else
  unsigned n = 0;
  while (n != 16 && hasCharClass(p[n], cls)) ++n;
  return n;
#endif
}

// Whether the n bytes at p and q agree, for sizeof(Word) <= n <=
// 2 * sizeof(Word): two overlapping loads of each side, its first and its
// last sizeof(Word) bytes.
template <typename Word>
inline bool sameEnds(const char *p, const char *q, size_t n) {
  Word p0, q0, p1, q1;
  std::memcpy(&p0, p, sizeof(Word));
  std::memcpy(&q0, q, sizeof(Word));
  std::memcpy(&p1, p + n - sizeof(Word), sizeof(Word));
  std::memcpy(&q1, q + n - sizeof(Word), sizeof(Word));
  return ((p0 ^ q0) | (p1 ^ q1)) == 0;
}

// Whether a and b hold the same bytes: the parser's caches compare short
// spellings on every operation (operation names such as
// `emitc.bitwise_xor`, dictionaries such as `{value = 6120 : ui32}`), and
// for up to 32 bytes two overlapping loads of each side cost less than a
// call of memcmp.
inline bool sameSpelling(StringRef a, StringRef b) {
  size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data();
  const char *q = b.data();
#if defined(__SSE2__)
  if (n > 16) {
    if (n > 32) return std::memcmp(p, q, n) == 0;
    auto load = [](const char *at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };
    __m128i same = _mm_and_si128(_mm_cmpeq_epi8(load(p), load(q)),
                                 _mm_cmpeq_epi8(load(p + n - 16), load(q + n - 16)));
    return _mm_movemask_epi8(same) == 0xFFFF;
  }
#else
  if (n > 16) return std::memcmp(p, q, n) == 0;
#endif
  if (n >= 8) return sameEnds<uint64_t>(p, q, n);
  if (n >= 4) return sameEnds<uint32_t>(p, q, n);
  for (size_t i = 0; i != n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

// Whether s is a bare identifier: [A-Za-z_][A-Za-z0-9_$.]*.
bool isBareIdentifier(StringRef s);

// A byte as a diagnostic shows it: the character itself when printable,
// else \xNN.
std::string describeByte(unsigned char c);

}  // namespace vexil::text
