// Output streams: buffering, number text and the standard sinks.
#include "orvan/raw_ostream.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace orvan {

// Bytes collect in a buffer allocated on first need and reach a sink through write_impl, which
// flush, oversized writes and unbuffered streams call. Numbers are spelled directly into the
// buffer when they fit, otherwise in a small stack array. The descriptor sink records failures in
// a flag instead of returning them. Both sinks here flush in their own destructors, because their
// write_impl can no longer be reached once the base destructor runs.
raw_ostream::~raw_ostream() = default;

raw_ostream &raw_ostream::writeSlow(const char *data, size_t size) {
  if (size == 0) return *this;
  if (unbuffered_) {
    write_impl(data, size);
    return *this;
  }
  if (!buffer_) {
    buffer_ = std::make_unique<char[]>(kBufferSize);
    bufferCur_ = buffer_.get();
    bufferEnd_ = bufferCur_ + kBufferSize;
  }
  // Earlier bytes must leave first, or a large write going straight through would overtake them.
  flush();
  // A write at least as large as the buffer goes straight through.
  if (size >= kBufferSize) {
    write_impl(data, size);
    return *this;
  }
  std::memcpy(bufferCur_, data, size);
  bufferCur_ += size;
  return *this;
}

void raw_ostream::flush() {
  if (bufferCur_ == bufferStart()) return;
  // Detach the pending bytes first so that a sink that writes back into this
  // stream cannot loop or overwrite them: such writes get a buffer of their
  // own, or, with none, ours back afterwards.
  std::unique_ptr<char[]> pending = std::move(buffer_);
  // The move left bufferCur_ pointing into the block pending now owns, so the difference is still
  // the pending count.
  size_t size = static_cast<size_t>(bufferCur_ - pending.get());
  bufferCur_ = bufferEnd_ = nullptr;
  write_impl(pending.get(), size);
  if (!buffer_) {
    buffer_ = std::move(pending);
    bufferCur_ = buffer_.get();
    bufferEnd_ = unbuffered_ ? bufferCur_ : bufferCur_ + kBufferSize;
  }
}

namespace {
// How many decimal digits n has.
unsigned decimalDigits(uint64_t n) {
  unsigned digits = 1;
  // For 1234567 one round leaves n = 123 and digits = 5; the test for 100 then adds 2, giving 7.
  for (; n >= 10000; n /= 10000) digits += 4;
  if (n >= 1000) return digits + 3;
  if (n >= 100) return digits + 2;
  if (n >= 10) return digits + 1;
  return digits;
}

// Spells n backwards from end, two digits per division.
void spellDecimal(char *end, uint64_t n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (n >= 100) {
    unsigned pair = static_cast<unsigned>(n % 100) * 2;
    n /= 100;
    *--end = kPairs[pair + 1];
    *--end = kPairs[pair];
  }
  if (n >= 10) {
    unsigned pair = static_cast<unsigned>(n) * 2;
    *--end = kPairs[pair + 1];
    *--end = kPairs[pair];
  } else {
    *--end = static_cast<char>('0' + n);
  }
}
}  // namespace

raw_ostream &raw_ostream::writeNumberedSlow(StringRef prefix, uint64_t n) {
  size_t size = prefix.size() + decimalDigits(n);
  if (size <= static_cast<size_t>(bufferEnd_ - bufferCur_)) {
    for (char c : prefix) *bufferCur_++ = c;
    // The cursor skips the digits' space first because spellDecimal fills backwards from the end
    // it is given.
    bufferCur_ += size - prefix.size();
    spellDecimal(bufferCur_, n);
    return *this;
  }
  char text[64];
  // A uint64_t has at most 20 digits, so only a prefix over 44 bytes can get here; the number then
  // goes out with an empty prefix, which always fits.
  if (size > sizeof text) return write(prefix.data(), prefix.size()) << n;
  std::memcpy(text, prefix.data(), prefix.size());
  spellDecimal(text + size, n);
  return write(text, size);
}

raw_ostream &raw_ostream::operator<<(int64_t n) {
  // Negating as unsigned keeps INT64_MIN defined: it yields 2^63.
  if (n < 0) return writeNumbered("-", 0 - static_cast<uint64_t>(n));
  return writeNumbered("", static_cast<uint64_t>(n));
}

raw_ostream &raw_ostream::operator<<(uint64_t n) { return writeNumbered("", n); }

raw_ostream &raw_ostream::operator<<(double d) {
  char buf[64];
  // The shortest round-trip form of a double is far below 64 characters, so r.ec needs no check.
  auto r = std::to_chars(buf, buf + sizeof(buf), d);
  return write(buf, r.ptr - buf);
}

raw_ostream &raw_ostream::indentSlow(unsigned n) {
  static const char spaces[] = "                                                                ";
  constexpr unsigned chunk = sizeof(spaces) - 1;
  while (n > chunk) {
    write(spaces, chunk);
    n -= chunk;
  }
  return write(spaces, n);
}

raw_fd_ostream::~raw_fd_ostream() { close(); }

void raw_fd_ostream::close() {
  flush();
  if (shouldClose_ && fd_ >= 0) {
    if (::close(fd_) != 0) error_ = true;
  }
  // With fd_ at -1, a second close, such as the destructor's, does not close the descriptor again.
  fd_ = -1;
}

void raw_fd_ostream::write_impl(const char *data, size_t size) {
  pos_ += size;
  if (fd_ < 0) {
    error_ = true;
    return;
  }
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = true;
      return;
    }
    // A write may take only part of the data; the loop resumes after the bytes accepted.
    data += n;
    size -= static_cast<size_t>(n);
  }
}

raw_null_ostream::~raw_null_ostream() { flush(); }

raw_ostream &outs() {
  static raw_fd_ostream s(STDOUT_FILENO, false);
  return s;
}

raw_ostream &errs() {
  static raw_fd_ostream s(STDERR_FILENO, false, /*unbuffered=*/true);
  return s;
}

}  // namespace orvan
