// The lexer of the textual form: one pass over the buffer, never copying it.
#include "lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexil::text {

namespace {
// Character classes by table: the loops over names and blanks ask once per
// byte, and a table answers in one load.
enum : uint8_t { kIdentStart = 1, kIdentChar = 2, kNameChar = 4, kBlank = 8 };
constexpr struct CharClasses {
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
bool hasClass(char c, uint8_t cls) {
  return (kCharClasses.of[static_cast<unsigned char>(c)] & cls) != 0;
}

// What the first byte of a token (or a byte between tokens) starts, for
// lexToken's one dispatch: the tokens nearly every line has are made there,
// everything else by lexOtherToken.
enum StartKind : uint8_t {
  kStartOther,    // lexOtherToken decides (numbers, strings, '@', errors)
  kStartBlank,    // ' ', '\t', '\r'
  kStartNewline,  // '\n'
  kStartSlash,    // a comment, or an unexpected '/'
  kStartIdent,    // [A-Za-z_]
  kStartPunct,    // a one-byte token whatever follows
  kStartPercent,  // %name
  kStartCaret,    // ^name
  kStartColon,    // ':' or '::'
};
struct StartClasses {
  StartKind kind[256] = {};
  Token::Kind punct[256] = {};
  constexpr StartClasses() {
    for (int c = 0; c < 256; ++c) {
      kind[c] = kStartOther;
      punct[c] = Token::Error;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') kind[c] = kStartIdent;
    }
    kind[static_cast<unsigned char>(' ')] = kStartBlank;
    kind[static_cast<unsigned char>('\t')] = kStartBlank;
    kind[static_cast<unsigned char>('\r')] = kStartBlank;
    kind[static_cast<unsigned char>('\n')] = kStartNewline;
    kind[static_cast<unsigned char>('/')] = kStartSlash;
    kind[static_cast<unsigned char>('%')] = kStartPercent;
    kind[static_cast<unsigned char>('^')] = kStartCaret;
    kind[static_cast<unsigned char>(':')] = kStartColon;
    const struct {
      char c;
      Token::Kind kind;
    } puncts[] = {{'(', Token::LParen}, {')', Token::RParen},  {'{', Token::LBrace},
                  {'}', Token::RBrace}, {'[', Token::LSquare}, {']', Token::RSquare},
                  {'<', Token::Less},   {'>', Token::Greater}, {',', Token::Comma},
                  {'=', Token::Equal},  {'!', Token::Exclaim}, {'#', Token::Hash},
                  {'*', Token::Star},   {'?', Token::Question}};
    for (const auto &p : puncts) {
      kind[static_cast<unsigned char>(p.c)] = kStartPunct;
      punct[static_cast<unsigned char>(p.c)] = p.kind;
    }
  }
};
constexpr StartClasses kStartClasses;

// The end of the run of bytes of class cls (kIdentChar or kNameChar) that
// starts at p. Sixteen bytes at a time where the buffer has them: names
// make up most of a program's bytes.
template <uint8_t cls>
const char *scanRun(const char *p, const char *end) {
  static_assert(cls == kIdentChar || cls == kNameChar);
  // Most value names and labels are short: their first bytes are taken one
  // at a time, which costs less than setting up a stride. Bare identifiers
  // (operation names above all) are longer.
  if constexpr (cls == kNameChar) {
    for (const char *stop = end - p > 8 ? p + 8 : end; p != stop; ++p)
      if (!hasClass(*p, cls)) return p;
  }
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i lowerA = _mm_set1_epi8('a');
  const __m128i letterSpan = _mm_set1_epi8('z' - 'a');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i digitSpan = _mm_set1_epi8(9);
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i dollar = _mm_set1_epi8('$');
  const __m128i dot = _mm_set1_epi8('.');
  const __m128i dash = _mm_set1_epi8(cls == kNameChar ? '-' : '_');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // x is in [lo, lo + span] when min(x - lo, span) == x - lo, unsigned.
    __m128i letter = _mm_sub_epi8(_mm_or_si128(v, caseBit), lowerA);
    letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, letterSpan), letter);
    __m128i digit = _mm_sub_epi8(v, zero);
    digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, digitSpan), digit);
    __m128i other =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, underscore), _mm_cmpeq_epi8(v, dollar)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(v, dash)));
    unsigned in =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
    if (in != 0xFFFF) return p + __builtin_ctz(~in);
    p += 16;
  }
#endif
  while (p != end && hasClass(*p, cls)) ++p;
  return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentStart(char c) { return hasClass(c, kIdentStart); }
bool isIdentChar(char c) { return hasClass(c, kIdentChar); }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
}  // namespace

bool isBareIdentifier(StringRef s) {
  if (s.empty() || !isIdentStart(s[0])) return false;
  for (char c : s)
    if (!isIdentChar(c)) return false;
  return true;
}

std::string describeByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  static const char digits[] = "0123456789ABCDEF";
  return std::string("\\x") + digits[c >> 4] + digits[c & 15];
}

Lexer::Lexer(StringRef buffer, unsigned firstLine)
    : begin_(buffer.data()),
      end_(buffer.data() + buffer.size()),
      pos_(buffer.data()),
      lineStart_(buffer.data()),
      line_(firstLine) {
  // A UTF-8 byte-order mark is not part of the text; columns count after it.
  if (buffer.size() >= 3 && buffer.substr(0, 3) == "\xEF\xBB\xBF" && firstLine == 1) {
    pos_ += 3;
    lineStart_ += 3;
  }
}

void Lexer::make(Token::Kind kind, const char *start) {
  Token &t = *out_;
  t.kind = kind;
  t.spelling = StringRef(start, static_cast<size_t>(pos_ - start));
  t.line = line_;
  t.column = columnOf(start);
}

void Lexer::makeError(const char *at, std::string message) {
  error_ = std::move(message);
  Token &t = *out_;
  t.kind = Token::Error;
  t.spelling = StringRef(at, at < end_ ? 1 : 0);
  t.line = line_;
  t.column = columnOf(at);
}

void Lexer::skipWhitespaceAndComments() {
  while (pos_ != end_) {
    char c = *pos_;
    if (hasClass(c, kBlank)) {
      ++pos_;
    } else if (c == '\n') {
      ++pos_;
      ++line_;
      lineStart_ = pos_;
    } else if (c == '/' && pos_ + 1 != end_ && pos_[1] == '/') {
      while (pos_ != end_ && *pos_ != '\n') ++pos_;
    } else {
      return;
    }
  }
}

bool Lexer::nextStartsWith(char c) const {
  const char *p = pos_;
  while (p != end_) {
    if (hasClass(*p, kBlank) || *p == '\n') {
      ++p;
    } else if (*p == '/' && p + 1 != end_ && p[1] == '/') {
      while (p != end_ && *p != '\n') ++p;
    } else {
      return *p == c;
    }
  }
  return false;
}

// The tokens that make up nearly all of a program (names, %values, ^labels,
// punctuation) after blanks and line breaks, in one dispatch on the first
// byte; lexOtherToken makes the rest, and reports every error.
void Lexer::lexToken() {
  const char *p = pos_;
  const char *end = end_;
  StartKind kind;
  while (true) {
    if (p == end) {
      pos_ = p;
      return lexOtherToken();
    }
    kind = kStartClasses.kind[static_cast<unsigned char>(*p)];
    if (kind == kStartBlank) {
      ++p;
    } else if (kind == kStartNewline) {
      ++p;
      ++line_;
      lineStart_ = p;
    } else {
      break;
    }
  }
  const char *start = p;
  Token::Kind tokenKind;
  switch (kind) {
    case kStartIdent:
      tokenKind = Token::BareIdentifier;
      p = scanRun<kIdentChar>(p + 1, end);
      break;
    case kStartPunct:
      tokenKind = kStartClasses.punct[static_cast<unsigned char>(*p)];
      ++p;
      break;
    case kStartColon:
      ++p;
      tokenKind = Token::Colon;
      if (p != end && *p == ':') {
        ++p;
        tokenKind = Token::ColonColon;
      }
      break;
    case kStartPercent:
    case kStartCaret:
      tokenKind = kind == kStartPercent ? Token::ValueId : Token::CaretId;
      p = scanRun<kNameChar>(p + 1, end);
      if (p != start + 1) break;
      // A prefix without a name: lexOtherToken reports it.
      [[fallthrough]];
    default:
      pos_ = start;
      return lexOtherToken();
  }
  pos_ = p;
  Token &t = *out_;
  t.kind = tokenKind;
  t.spelling = StringRef(start, static_cast<size_t>(p - start));
  t.line = line_;
  t.column = columnOf(start);
}

void Lexer::lexOtherToken() {
  skipWhitespaceAndComments();
  const char *start = pos_;
  if (pos_ == end_) {
    make(Token::Eof, start);
    // The end of a file that ends its last line stands just after that
    // line's text, where a caret can show it, not on the empty line after.
    if (pos_ != begin_ && pos_[-1] == '\n' && line_ > 1) {
      const char *lineEnd = pos_ - 1;
      if (lineEnd != begin_ && lineEnd[-1] == '\r') --lineEnd;
      const char *lineBegin = pos_ - 1;
      while (lineBegin != begin_ && lineBegin[-1] != '\n') --lineBegin;
      out_->line = line_ - 1;
      out_->column = static_cast<uint32_t>(lineEnd - lineBegin) + 1;
    }
    return;
  }
  char c = *pos_++;
  switch (c) {
    case '(':
      return make(Token::LParen, start);
    case ')':
      return make(Token::RParen, start);
    case '{':
      return make(Token::LBrace, start);
    case '}':
      return make(Token::RBrace, start);
    case '[':
      return make(Token::LSquare, start);
    case ']':
      return make(Token::RSquare, start);
    case '<':
      return make(Token::Less, start);
    case '>':
      return make(Token::Greater, start);
    case ',':
      return make(Token::Comma, start);
    case '=':
      return make(Token::Equal, start);
    case '!':
      return make(Token::Exclaim, start);
    case '#':
      return make(Token::Hash, start);
    case '*':
      return make(Token::Star, start);
    case '?':
      return make(Token::Question, start);
    case ':':
      if (pos_ != end_ && *pos_ == ':') {
        ++pos_;
        return make(Token::ColonColon, start);
      }
      return make(Token::Colon, start);
    case '-':
      if (pos_ != end_ && *pos_ == '>') {
        ++pos_;
        return make(Token::Arrow, start);
      }
      if (pos_ != end_ && isDigit(*pos_)) return lexNumber(start);
      return make(Token::Minus, start);
    case '"':
      return lexString(start);
    case '%':
      return lexPrefixedName(start, Token::ValueId, "value name after '%'");
    case '^':
      return lexPrefixedName(start, Token::CaretId, "block label after '^'");
    case '@':
      if (pos_ != end_ && *pos_ == '"') {
        lexString(pos_);
        if (out_->is(Token::Error)) return;
        return make(Token::AtId, start);
      }
      return lexPrefixedName(start, Token::AtId, "symbol name after '@'");
    default:
      break;
  }
  if (isDigit(c)) return lexNumber(start);
  if (isIdentStart(c)) {
    pos_ = scanRun<kIdentChar>(pos_, end_);
    return make(Token::BareIdentifier, start);
  }
  return makeError(start,
                   "unexpected character '" + describeByte(static_cast<unsigned char>(c)) + "'");
}

void Lexer::lexPrefixedName(const char *start, Token::Kind kind, const char *what) {
  pos_ = scanRun<kNameChar>(pos_, end_);
  if (pos_ == start + 1) {
    std::string message = "expected ";
    message += what;
    message += ", found ";
    if (pos_ == end_) {
      message += "end of file";
    } else {
      message += '\'';
      message += describeByte(static_cast<unsigned char>(*pos_));
      message += '\'';
    }
    return makeError(start, std::move(message));
  }
  return make(kind, start);
}

// string ::= '"' (char | '\\' | '\"' | '\n' | '\t' | '\' hex hex)* '"'
void Lexer::lexString(const char *start) {
  // start points at the opening quote; pos_ is just past it.
  pos_ = start + 1;
  while (true) {
    if (pos_ == end_ || *pos_ == '\n') return makeError(start, "unterminated string");
    char c = *pos_;
    if (c == '"') {
      ++pos_;
      return make(Token::String, start);
    }
    if (c != '\\') {
      ++pos_;
      continue;
    }
    const char *escape = pos_++;
    if (pos_ == end_ || *pos_ == '\n') return makeError(start, "unterminated string");
    char e = *pos_;
    if (e == '\\' || e == '"' || e == 'n' || e == 't') {
      ++pos_;
      continue;
    }
    if (isHexDigit(e) && pos_ + 1 != end_ && isHexDigit(pos_[1])) {
      pos_ += 2;
      continue;
    }
    // Point at the backslash, on the string's line.
    return makeError(escape, "invalid escape sequence '\\" +
                                 describeByte(static_cast<unsigned char>(e)) + "' in string");
  }
}

std::string Lexer::decodeString(StringRef spelling) {
  std::string out;
  if (spelling.size() < 2) return out;
  StringRef body = spelling.substr(1, spelling.size() - 2);
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\' || i + 1 == body.size()) {
      out.push_back(c);
      continue;
    }
    char e = body[++i];
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '"':
        out.push_back('"');
        break;
      default:
        if (i + 1 < body.size()) {
          out.push_back(static_cast<char>(hexValue(e) * 16 + hexValue(body[i + 1])));
          ++i;
        }
        break;
    }
  }
  return out;
}

// integer ::= '-'? (digits | '0x' hexdigits)
// float   ::= '-'? digits ('.' digits)? ([eE] [+-]? digits)?  with '.' or an exponent
void Lexer::lexNumber(const char *start) {
  // pos_ is past the first digit (or past the '-', before the first digit).
  if (*start == '-') ++pos_;
  const char *firstDigit = pos_ - 1;
  if (*firstDigit == '0' && pos_ != end_ && *pos_ == 'x' && pos_ + 1 != end_ &&
      isHexDigit(pos_[1])) {
    pos_ += 2;
    while (pos_ != end_ && isHexDigit(*pos_)) ++pos_;
    return make(Token::Integer, start);
  }
  while (pos_ != end_ && isDigit(*pos_)) ++pos_;
  bool isFloat = false;
  if (pos_ + 1 < end_ && *pos_ == '.' && isDigit(pos_[1])) {
    isFloat = true;
    pos_ += 2;
    while (pos_ != end_ && isDigit(*pos_)) ++pos_;
  }
  if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
    const char *p = pos_ + 1;
    if (p != end_ && (*p == '+' || *p == '-')) ++p;
    if (p != end_ && isDigit(*p)) {
      isFloat = true;
      pos_ = p;
      while (pos_ != end_ && isDigit(*pos_)) ++pos_;
    }
  }
  return make(isFloat ? Token::Float : Token::Integer, start);
}

void Lexer::lexDimensionListImpl(DimensionList &out) {
  skipWhitespaceAndComments();
  if (pos_ + 1 < end_ && pos_[0] == '*' && pos_[1] == 'x') {
    pos_ += 2;
    out.unranked = true;
    return make(Token::Eof, pos_);
  }
  while (pos_ != end_) {
    const char *p = pos_;
    int64_t extent = kDynamicExtent;
    if (*p == '?') {
      ++p;
    } else if (isDigit(*p)) {
      const char *digits = p;
      while (p != end_ && isDigit(*p)) ++p;
      if (p == end_ || *p != 'x') break;
      // 18 digits always fit in int64_t.
      if (p - digits > 18) return makeError(digits, "dimension too large");
      extent = 0;
      for (const char *d = digits; d != p; ++d) extent = extent * 10 + (*d - '0');
    } else {
      break;
    }
    if (p == end_ || *p != 'x') break;
    out.dims.push_back(extent);
    pos_ = p + 1;
  }
  return make(Token::Eof, pos_);
}

Token Lexer::lexDimensionList(DimensionList &out) {
  Token token;
  out_ = &token;
  lexDimensionListImpl(out);
  return token;
}

Token Lexer::lex() {
  Token token;
  lexInto(token);
  return token;
}

}  // namespace vexil::text
