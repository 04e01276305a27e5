// The lexer of the textual form: one pass over the buffer, never copying it.
#include "lexer.h"

namespace vexil::text {

namespace {
// What the first byte of a token (or a byte between tokens) starts, for
// lexToken's one dispatch: the tokens nearly every line has are made there,
// everything else by lexOtherToken.
enum StartKind : uint8_t {
  kStartBlank,    // ' ', '\t', '\r'
  kStartNewline,  // '\n'
  kStartSlash,    // a comment, or an unexpected '/'
  kStartOther,    // lexOtherToken decides (numbers, strings, '@', errors)
  kStartMinus,    // '->', or a negative number or '-' (lexOtherToken)
  kStartCaret,    // ^name
  kStartColon,    // ':' or '::'
  kStartPercent,  // %name
  kStartIdent,    // [A-Za-z_]
  kStartPunct,    // a one-byte token whatever follows; the last kind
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
    kind[static_cast<unsigned char>('-')] = kStartMinus;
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

// How many of the sixteen bytes at p are spaces before the first that is
// not: 16 when all are.
unsigned leadingSpaces16(const char *p) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
  return static_cast<unsigned>(__builtin_ctz(~spaces));
#else
  unsigned n = 0;
  while (n != 16 && p[n] == ' ') ++n;
  return n;
#endif
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentStart(char c) { return hasCharClass(c, kIdentStart); }
bool isIdentChar(char c) { return hasCharClass(c, kIdentChar); }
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
  roomEnd_ = buffer.size() > static_cast<size_t>(kRoom) ? end_ - kRoom : begin_;
  setLineBase();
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
    if (hasCharClass(c, kBlank)) {
      ++pos_;
    } else if (c == '\n') {
      ++pos_;
      startLine(pos_);
    } else if (c == '/' && pos_ + 1 != end_ && pos_[1] == '/') {
      while (pos_ != end_ && *pos_ != '\n') ++pos_;
    } else {
      return;
    }
  }
}

bool Lexer::nextStartsWith(char c) const {
  const char *p = pos_;
  // Nearly always the next token follows at once or after one space: a
  // byte that starts neither a blank nor a comment answers.
  if (p != end_ && *p == ' ') ++p;
  if (p != end_ && kStartClasses.kind[static_cast<unsigned char>(*p)] > kStartSlash) return *p == c;
  while (p != end_) {
    if (hasCharClass(*p, kBlank) || *p == '\n') {
      ++p;
    } else if (*p == '/' && p + 1 != end_ && p[1] == '/') {
      while (p != end_ && *p != '\n') ++p;
    } else {
      return *p == c;
    }
  }
  return false;
}

// The blanks and line breaks from p on (p is before the end), keeping the
// line count; stops at the first other byte or at the end. Runs of spaces
// (indentation above all) sixteen bytes at a time where the buffer has them.
const char *Lexer::skipBlanks(const char *p) {
  const char *end = end_;
  if (p == end) return p;
  do {
    StartKind kind = kStartClasses.kind[static_cast<unsigned char>(*p)];
    if (kind == kStartNewline)
      startLine(p + 1);
    else if (kind != kStartBlank)
      return p;
    ++p;
    if (end - p >= 16) p += leadingSpaces16(p);
  } while (p != end);
  return p;
}

// The tokens that make up nearly all of a program (names, %values,
// punctuation) after one blank at most, tested for in the order of how often
// they come; lexRareToken makes the rest (after longer blanks and line
// breaks), lexOtherToken reports every error. Before roomEnd_, at least kRoom
// bytes follow pos_: the first byte, the one after a single blank, the byte
// after a colon and the first sixteen bytes of a name are read without a test
// of the end. lexTokenNearEnd lexes the last bytes of the buffer, testing
// every one. No path here calls a function and comes back, so that the
// common ones need no stack frame.
void Lexer::lexToken(Token &t) {
  const char *p = pos_;
  if (p >= roomEnd_) [[unlikely]]
    return lexTokenNearEnd(t);
  if (*p == ' ') ++p;
  StartKind kind = kStartClasses.kind[static_cast<unsigned char>(*p)];
  const char *q;
  Token::Kind tokenKind;
  if (kind == kStartPunct) {
    tokenKind = kStartClasses.punct[static_cast<unsigned char>(*p)];
    q = p + 1;
  } else if (kind == kStartIdent) {
    tokenKind = Token::BareIdentifier;
    unsigned n = leadingRun16<kIdentChar>(p + 1);
    if (n == 16) [[unlikely]]
      return lexLongName(t, p, p + 17, tokenKind);
    q = p + 1 + n;
  } else if (kind == kStartPercent) {
    tokenKind = Token::ValueId;
    // Most value names are short: their first bytes one at a time cost less
    // than a stride.
    q = p + 1;
#pragma GCC unroll 8
    for (int i = 0; i != 8; ++i, ++q)
      if (!hasCharClass(*q, kNameChar)) goto nameEnd;
    return lexLongName(t, p, q, tokenKind);
  nameEnd:
    // A '%' without a name: lexOtherToken reports it.
    if (q == p + 1) [[unlikely]]
      return lexRareToken(t, p);
  } else if (kind == kStartColon) {
    bool twice = p[1] == ':';
    tokenKind = twice ? Token::ColonColon : Token::Colon;
    q = p + 1 + twice;
  } else {
    return lexRareToken(t, p);
  }
  pos_ = q;
  t.kind = tokenKind;
  t.spelling = StringRef(p, static_cast<size_t>(q - p));
  setPosition(t, p);
}

// The rest of a name (of kind BareIdentifier, ValueId or CaretId) that starts
// at start and goes on at least to q.
void Lexer::lexLongName(Token &t, const char *start, const char *q, Token::Kind kind) {
  q = kind == Token::BareIdentifier ? scanRun<kIdentChar>(q, end_) : scanRun<kNameChar>(q, end_);
  pos_ = q;
  t.kind = kind;
  t.spelling = StringRef(start, static_cast<size_t>(q - start));
  setPosition(t, start);
}

// lexToken's rarer starts, at p before roomEnd_: blanks and line breaks,
// ^label, '->', and what lexOtherToken makes.
void Lexer::lexRareToken(Token &t, const char *p) {
  StartKind kind = kStartClasses.kind[static_cast<unsigned char>(*p)];
  const char *q = p + 1;
  Token::Kind tokenKind;
  if (kind <= kStartNewline) {
    if (kind == kStartNewline) {
      // A line break and the next line's indentation, the usual run.
      startLine(q);
      q += leadingSpaces16(q);
      if (kStartClasses.kind[static_cast<unsigned char>(*q)] > kStartNewline) {
        pos_ = q;
        return lexToken(t);
      }
    }
    // What follows the blanks is not a blank: lexToken makes it at once.
    pos_ = skipBlanks(q);
    return lexToken(t);
  }
  if (kind == kStartCaret && hasCharClass(*q, kNameChar)) {
    tokenKind = Token::CaretId;
    q = scanRun<kNameChar>(q, end_);
  } else if (kind == kStartMinus && *q == '>') {
    tokenKind = Token::Arrow;
    ++q;
  } else {
    out_ = &t;
    if (*p == '"') return lexString(p);
    if (isDigit(*p)) {
      pos_ = q;
      return lexNumber(p);
    }
    // A prefix without a name, a comment, '-', an error.
    pos_ = p;
    return lexOtherToken();
  }
  pos_ = q;
  t.kind = tokenKind;
  t.spelling = StringRef(p, static_cast<size_t>(q - p));
  setPosition(t, p);
}

// lexToken near the end of the buffer, where every byte read is tested
// against the end first.
void Lexer::lexTokenNearEnd(Token &t) {
  out_ = &t;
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
      startLine(p);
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
#if defined(__SSE2__)
    // Up to the next quote, backslash or line break sixteen bytes at a time.
    while (end_ - pos_ >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pos_));
      __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (mask != 0) {
        pos_ += __builtin_ctz(mask);
        break;
      }
      pos_ += 16;
    }
#endif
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
  if (spelling.size() < 2) return std::string();
  StringRef body = spelling.substr(1, spelling.size() - 2);
  // Most strings hold no escape: their text is one copy.
  size_t firstEscape = body.find('\\');
  if (firstEscape == StringRef::npos) return std::string(body);
  std::string out(body.substr(0, firstEscape));
  out.reserve(body.size());
  for (size_t i = firstEscape; i < body.size(); ++i) {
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
  lexToken(token);
  return token;
}

}  // namespace vexil::text
