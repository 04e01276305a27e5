// Arbitrary-width integers: word arithmetic, text in any radix, and literal
// parsing with range checks.
#include "orvan/ap_int.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

#include "orvan/raw_ostream.h"

namespace orvan {

namespace {

// Implements integers of a fixed bit width as arrays of 64-bit words, lowest word first, with
// arithmetic that wraps at the width. Bits above the width in the top word stay zero: operations
// that could set them end in clearUnusedBits, and comparison, hashing and bit counting rely on it.
// Signedness is not stored but chosen by the operation, and the signed ones reduce to unsigned
// work on a complement or negation. For text, toString splits digits off with divModSmall, while
// parseInteger builds a magnitude, using mulAddSmall for decimal, and then checks it against the
// range.
size_t wordsFor(unsigned width) { return (static_cast<size_t>(width) + 63) / 64; }

// Multi-word multiply and divide work on 32-bit halves so that every partial
// product fits in 64 bits without a wider integer type.
uint64_t mulAddSmall(std::vector<uint64_t> &words, uint32_t mul, uint32_t add) {
  uint64_t carry = add;
  for (uint64_t &w : words) {
    // A half-word product plus a carry below 2^32 is at most (2^32-1)^2 + 2^32-1, still under
    // 2^64, so neither line can overflow.
    uint64_t lo = (w & 0xFFFFFFFFu) * mul + carry;
    uint64_t hi = (w >> 32) * mul + (lo >> 32);
    w = (hi << 32) | (lo & 0xFFFFFFFFu);
    carry = hi >> 32;
  }
  return carry;
}

// Divides words (of which the first `used` are significant) in place and
// returns the remainder.
uint32_t divModSmall(std::vector<uint64_t> &words, size_t used, uint32_t divisor) {
  uint64_t rem = 0;
  for (size_t i = used; i-- > 0;) {
    // The remainder stays below the divisor, so each quotient fits in 32 bits and the two can be
    // packed into one word. The divisor must not be zero.
    uint64_t cur = (rem << 32) | (words[i] >> 32);
    uint64_t qhi = cur / divisor;
    rem = cur % divisor;
    cur = (rem << 32) | (words[i] & 0xFFFFFFFFu);
    words[i] = (qhi << 32) | (cur / divisor);
    rem = cur % divisor;
  }
  return static_cast<uint32_t>(rem);
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

APInt::APInt(unsigned width, uint64_t value, bool isSigned)
    : width_(width), words_(wordsFor(width), 0) {
  if (words_.empty()) return;
  words_[0] = value;
  // A negative value is sign-extended through the higher words, so -1 at width 128 becomes all
  // ones.
  if (isSigned && static_cast<int64_t>(value) < 0)
    std::fill(words_.begin() + 1, words_.end(), ~uint64_t(0));
  clearUnusedBits();
}

APInt::APInt(unsigned width, std::vector<uint64_t> words)
    : width_(width), words_(std::move(words)) {
  // Surplus high words are dropped and absent ones become zero, which lets zext hand over its
  // words unchanged.
  words_.resize(wordsFor(width), 0);
  clearUnusedBits();
}

void APInt::clearUnusedBits() {
  // A multiple of 64 has no spare bits. Skipping it also covers width 0, where there is no last
  // word to touch.
  if (unsigned used = width_ % 64; used != 0) words_.back() &= (uint64_t(1) << used) - 1;
}

APInt APInt::getSignedMinValue(unsigned width) {
  APInt v(width, 0);
  if (width != 0) v.setBit(width - 1);
  return v;
}

APInt APInt::getSignedMaxValue(unsigned width) {
  APInt v = getAllOnes(width);
  if (width != 0) v.clearBit(width - 1);
  return v;
}

APInt APInt::getOneBitSet(unsigned width, unsigned bit) {
  APInt v(width, 0);
  v.setBit(bit);
  return v;
}

int64_t APInt::getSExtValue() const {
  if (width_ == 0) return 0;
  uint64_t v = words_[0];
  // At width 8, 0x80 has bit 7 set, so bits 8 to 63 are filled and the result is -128. Width 64 is
  // excluded because shifting by 64 is undefined; wider values yield just their low word.
  if (width_ < 64 && ((v >> (width_ - 1)) & 1)) v |= ~uint64_t(0) << width_;
  return static_cast<int64_t>(v);
}

bool APInt::isZero() const {
  return std::all_of(words_.begin(), words_.end(), [](uint64_t w) { return w == 0; });
}

bool APInt::isOne() const { return width_ != 0 && getActiveBits() == 1; }

bool APInt::isAllOnes() const { return popcount() == width_; }

unsigned APInt::countLeadingZeros() const {
  if (width_ == 0) return 0;
  // The top word holds unusedBits zero bits above the width.
  unsigned unusedBits = static_cast<unsigned>(words_.size() * 64 - width_);
  unsigned count = 0;
  for (size_t i = words_.size(); i-- > 0;) {
    // For the value 1 at width 70, the zero top word adds 64, the low word adds 63, and the 58
    // unused bits come off, leaving 69.
    if (words_[i] != 0) return count + std::countl_zero(words_[i]) - unusedBits;
    count += 64;
  }
  return width_;
}

unsigned APInt::countTrailingZeros() const {
  for (size_t i = 0; i < words_.size(); ++i)
    if (words_[i] != 0) return static_cast<unsigned>(i * 64) + std::countr_zero(words_[i]);
  return width_;
}

unsigned APInt::popcount() const {
  unsigned count = 0;
  for (uint64_t w : words_) count += std::popcount(w);
  return count;
}

unsigned APInt::getSignificantBits() const {
  if (width_ == 0) return 0;
  // Complementing a negative value turns its leading sign copies into zeros; the added 1 is the
  // sign bit. At width 8, -3 is 0xFD, its complement 2 has two active bits, and the result is 3.
  return isNegative() ? (~*this).getActiveBits() + 1 : getActiveBits() + 1;
}

APInt APInt::zext(unsigned width) const {
  assert(width >= width_ && "zext to a narrower width");
  return APInt(width, words_);
}

APInt APInt::sext(unsigned width) const {
  assert(width >= width_ && "sext to a narrower width");
  APInt result(width, words_);
  if (!isNegative()) return result;
  // Sign bits first fill the rest of the old top word, then whole words: from 8 to 128 bits, this
  // loop sets bits 8 to 63 and the fill sets word 1. An old width that is a multiple of 64 needs
  // no loop.
  for (unsigned bit = width_; bit < width && bit % 64 != 0; ++bit) result.setBit(bit);
  std::fill(result.words_.begin() + static_cast<ptrdiff_t>(wordsFor(width_)), result.words_.end(),
            ~uint64_t(0));
  result.clearUnusedBits();
  return result;
}

APInt APInt::trunc(unsigned width) const {
  assert(width <= width_ && "trunc to a wider width");
  return APInt(width, std::vector<uint64_t>(words_.begin(), words_.begin() + static_cast<ptrdiff_t>(
                                                                                 wordsFor(width))));
}

APInt APInt::zextOrTrunc(unsigned width) const {
  return width > width_ ? zext(width) : trunc(width);
}

APInt APInt::sextOrTrunc(unsigned width) const {
  return width > width_ ? sext(width) : trunc(width);
}

APInt APInt::extractBits(unsigned numBits, unsigned position) const {
  assert(static_cast<size_t>(numBits) + position <= width_ && "bits outside the value");
  return lshr(position).trunc(numBits);
}

uint64_t APInt::extractBitsAsZExtValue(unsigned numBits, unsigned position) const {
  assert(numBits <= 64 && static_cast<size_t>(numBits) + position <= width_ &&
         "bits outside the value");
  // This must come before the word access: with no bits requested, position may equal the width
  // and point past the last word.
  if (numBits == 0) return 0;
  size_t word = position / 64;
  unsigned shift = position % 64;
  uint64_t v = words_[word] >> shift;
  // The field may straddle two words. The test for a zero shift avoids an undefined shift by 64.
  if (shift != 0 && word + 1 < words_.size()) v |= words_[word + 1] << (64 - shift);
  return numBits == 64 ? v : v & ((uint64_t(1) << numBits) - 1);
}

void APInt::insertBits(const APInt &bits, unsigned position) {
  assert(static_cast<size_t>(bits.width_) + position <= width_ && "bits outside the value");
  for (unsigned i = 0; i < bits.width_; ++i) {
    if (bits.getBit(i))
      setBit(position + i);
    else
      clearBit(position + i);
  }
}

APInt APInt::shl(unsigned amount) const {
  APInt result(width_, 0);
  // Besides giving the right answer, zero, this keeps wordShift inside the array for the loop
  // below.
  if (amount >= width_) return result;
  size_t wordShift = amount / 64;
  unsigned bitShift = amount % 64;
  for (size_t i = words_.size(); i-- > wordShift;) {
    uint64_t w = words_[i - wordShift] << bitShift;
    if (bitShift != 0 && i > wordShift) w |= words_[i - wordShift - 1] >> (64 - bitShift);
    result.words_[i] = w;
  }
  result.clearUnusedBits();
  return result;
}

APInt APInt::lshr(unsigned amount) const {
  APInt result(width_, 0);
  if (amount >= width_) return result;
  size_t wordShift = amount / 64;
  unsigned bitShift = amount % 64;
  for (size_t i = 0; i + wordShift < words_.size(); ++i) {
    uint64_t w = words_[i + wordShift] >> bitShift;
    if (bitShift != 0 && i + wordShift + 1 < words_.size())
      w |= words_[i + wordShift + 1] << (64 - bitShift);
    result.words_[i] = w;
  }
  return result;
}

APInt APInt::ashr(unsigned amount) const {
  // Amounts at or above the width work too: lshr gives zero, so a negative value ends as all ones.
  if (!isNegative()) return lshr(amount);
  // Shifting the complement in zeros and complementing back shifts in ones.
  return ~((~*this).lshr(amount));
}

APInt APInt::operator+(const APInt &rhs) const {
  assert(width_ == rhs.width_ && "operands of different widths");
  APInt result(width_, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < words_.size(); ++i) {
    uint64_t sum = words_[i] + rhs.words_[i];
    uint64_t carryOut = sum < words_[i];
    sum += carry;
    // At most one of the two additions can wrap: a wrapped first sum is at most 2^64-2, so adding
    // the carry cannot wrap it again.
    carryOut |= sum < carry;
    result.words_[i] = sum;
    carry = carryOut;
  }
  result.clearUnusedBits();
  return result;
}

APInt APInt::operator-(const APInt &rhs) const { return *this + -rhs; }

// The signed minimum negates to itself; toString and parseInteger both depend on that.
APInt APInt::operator-() const { return ~*this + APInt(width_, 1); }

APInt APInt::operator~() const {
  APInt result = *this;
  for (uint64_t &w : result.words_) w = ~w;
  result.clearUnusedBits();
  return result;
}

APInt APInt::operator&(const APInt &rhs) const {
  assert(width_ == rhs.width_ && "operands of different widths");
  APInt result = *this;
  for (size_t i = 0; i < words_.size(); ++i) result.words_[i] &= rhs.words_[i];
  return result;
}

APInt APInt::operator|(const APInt &rhs) const {
  assert(width_ == rhs.width_ && "operands of different widths");
  APInt result = *this;
  for (size_t i = 0; i < words_.size(); ++i) result.words_[i] |= rhs.words_[i];
  return result;
}

APInt APInt::operator^(const APInt &rhs) const {
  assert(width_ == rhs.width_ && "operands of different widths");
  APInt result = *this;
  for (size_t i = 0; i < words_.size(); ++i) result.words_[i] ^= rhs.words_[i];
  return result;
}

int APInt::compareUnsigned(const APInt &rhs) const {
  assert(width_ == rhs.width_ && "operands of different widths");
  for (size_t i = words_.size(); i-- > 0;)
    if (words_[i] != rhs.words_[i]) return words_[i] < rhs.words_[i] ? -1 : 1;
  return 0;
}

int APInt::compareSigned(const APInt &rhs) const {
  bool lhsNegative = isNegative();
  if (lhsNegative != rhs.isNegative()) return lhsNegative ? -1 : 1;
  // Two's complement values of one sign order as their bit patterns do.
  return compareUnsigned(rhs);
}

size_t APInt::hash() const {
  // The width is mixed in so that equal words at different widths hash from different seeds.
  size_t h = std::hash<unsigned>()(width_);
  for (uint64_t w : words_)
    h ^= std::hash<uint64_t>()(w) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

void APInt::printDecimal(raw_ostream &os, bool isSigned) const {
  if (width_ > 64) {
    os << toString(10, isSigned);
    return;
  }
  if (isSigned && isNegative())
    os << getSExtValue();
  else
    os << getZExtValue();
}

std::string APInt::toString(unsigned radix, bool isSigned) const {
  assert(radix >= 2 && radix <= 36 && "radix out of range");
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (isSigned && isNegative()) {
    std::string text(1, '-');
    // The signed minimum needs no special case: at width 8, -128 negates to 0x80, which the
    // unsigned call reads as 128.
    text += (-*this).toString(radix, false);
    return text;
  }
  // Neither branch below would produce a digit for zero.
  if (isZero()) return "0";

  std::string reversed;
  if (std::has_single_bit(radix)) {
    unsigned bitsPerDigit = static_cast<unsigned>(std::countr_zero(radix));
    unsigned active = getActiveBits();
    // The top digit may have fewer bits left: at width 8 in octal, the digits start at bits 0, 3
    // and 6, and the last takes two bits, so 0xFF gives 377.
    for (unsigned pos = 0; pos < active; pos += bitsPerDigit)
      reversed.push_back(
          kDigits[extractBitsAsZExtValue(std::min(bitsPerDigit, width_ - pos), pos)]);
  } else {
    // Peel off as many digits at once as fit in a 32-bit divisor.
    uint32_t chunk = radix;
    unsigned digitsPerChunk = 1;
    // For radix 10 this stops at 10^9, nine digits per division.
    while (uint64_t(chunk) * radix <= 0xFFFFFFFFu) {
      chunk *= radix;
      ++digitsPerChunk;
    }
    std::vector<uint64_t> rest = words_;
    size_t used = rest.size();
    while (used > 0) {
      uint32_t rem = divModSmall(rest, used, chunk);
      while (used > 0 && rest[used - 1] == 0) --used;
      // While higher words remain, a chunk must give all its digits, zeros included; the last one
      // stops when its remainder runs out. For 1000000005 the first chunk gives 5 and eight zeros,
      // the second just 1.
      for (unsigned i = 0; i < digitsPerChunk && (used > 0 || rem != 0); ++i) {
        reversed.push_back(kDigits[rem % radix]);
        rem /= radix;
      }
    }
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

std::optional<APInt> APInt::parseInteger(StringRef literal, unsigned width, IntRange range) {
  bool negative = !literal.empty() && literal.front() == '-';
  if (negative) literal.remove_prefix(1);
  bool hex = literal.size() >= 2 && literal[0] == '0' && literal[1] == 'x';
  if (hex) literal.remove_prefix(2);
  // A lone "-" or "0x" ends here.
  if (literal.empty()) return std::nullopt;
  for (char c : literal) {
    int d = digitValue(c);
    if (d < 0 || (!hex && d > 9)) return std::nullopt;
  }
  while (literal.size() > 1 && literal.front() == '0') literal.remove_prefix(1);

  // Reject literals far too long for the width before doing any arithmetic:
  // n significant digits need at least 4(n-1)+1 bits in hex and more than
  // 3(n-1)+1 in decimal. One spare bit covers the magnitude 2^w of the most
  // negative value.
  size_t n = literal.size();
  size_t minBits = (hex ? 4 : 3) * (n - 1) + 1;
  // At width 8, a four-digit decimal needs at least 10 bits and is rejected, since 10 > 9. 0x100
  // needs 9 and passes, to be caught by the exact check on active bits.
  if (minBits > static_cast<size_t>(width) + 1) return std::nullopt;

  // Both radices need at most 4 bits per digit.
  size_t workBits = 4 * n;
  std::vector<uint64_t> words(wordsFor(static_cast<unsigned>(workBits)), 0);
  if (hex) {
    for (size_t i = 0; i < n; ++i) {
      size_t pos = 4 * (n - 1 - i);
      words[pos / 64] |= static_cast<uint64_t>(digitValue(literal[i])) << (pos % 64);
    }
  } else {
    size_t i = 0;
    // Only the first chunk may be short, so every later step scales by 10^9: 12345678901 is taken
    // as 12, then 345678901.
    size_t first = n % 9 == 0 ? 9 : n % 9;
    for (size_t len = first; i < n; i += len, len = 9) {
      uint32_t chunk = 0, scale = 1;
      for (size_t j = i; j < i + len; ++j) {
        chunk = chunk * 10 + static_cast<uint32_t>(literal[j] - '0');
        scale *= 10;
      }
      // The returned carry is zero, because n decimal digits stay below 16^n and so fit in the 4n
      // working bits.
      mulAddSmall(words, scale, chunk);
    }
  }
  APInt magnitude(static_cast<unsigned>(workBits), std::move(words));
  unsigned active = magnitude.getActiveBits();

  // "-0" skips this branch and is accepted as zero, even for an unsigned range.
  if (negative && !magnitude.isZero()) {
    // Magnitudes up to 2^(w-1) are negatable in w bits.
    if (range == IntRange::Unsigned || width == 0) return std::nullopt;
    // At width 8, 128 has 8 active bits and 7 trailing zeros, so -128 fits; 129 has no trailing
    // zeros and fails.
    bool fits = active < width || (active == width && magnitude.countTrailingZeros() == width - 1);
    if (!fits) return std::nullopt;
    return -magnitude.zextOrTrunc(width);
  }
  // A signed range keeps the top bit free: at width 8, 127 has 7 active bits and passes, 128 has 8
  // and fails.
  unsigned limit = range == IntRange::Signed && width != 0 ? width - 1 : width;
  if (active > limit) return std::nullopt;
  return magnitude.zextOrTrunc(width);
}

}  // namespace orvan
