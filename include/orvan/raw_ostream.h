// Output streams: a buffered base with string, file-descriptor and null sinks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "orvan/string_ref.h"

namespace orvan {

class raw_ostream {
 public:
  // A stream is buffered by default; unbuffered streams hand every write to
  // write_impl at once and in one piece.
  explicit raw_ostream(bool unbuffered = false) : unbuffered_(unbuffered) {}
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream();

  // Emitters write many short pieces: what fits in the buffer is copied
  // here, inline always (a call would cost more than the copy, and a
  // literal's size is then known where it is written); the rest, and every
  // write to an unbuffered stream, goes through writeSlow.
  [[gnu::always_inline]] raw_ostream &write(const char *data, size_t size) {
    if (size <= static_cast<size_t>(bufferEnd_ - bufferCur_)) {
      copyBytes(bufferCur_, data, size);
      bufferCur_ += size;
      return *this;
    }
    return writeSlow(data, size);
  }
  // c and then size bytes of data, as one piece: a sigil and a name.
  [[gnu::always_inline]] raw_ostream &writePrefixed(char c, const char *data, size_t size) {
    if (size < static_cast<size_t>(bufferEnd_ - bufferCur_)) {
      *bufferCur_ = c;
      copyBytes(bufferCur_ + 1, data, size);
      bufferCur_ += size + 1;
      return *this;
    }
    write(c);
    return write(data, size);
  }
  [[gnu::always_inline]] raw_ostream &write(char c) {
    if (bufferCur_ != bufferEnd_) {
      *bufferCur_++ = c;
      return *this;
    }
    return writeSlow(&c, 1);
  }

  [[gnu::always_inline]] raw_ostream &operator<<(StringRef s) { return write(s.data(), s.size()); }
  // Inline always, so that a literal's length is counted by the compiler.
  [[gnu::always_inline]] raw_ostream &operator<<(const char *s) { return *this << StringRef(s); }
  raw_ostream &operator<<(const std::string &s) { return write(s.data(), s.size()); }
  [[gnu::always_inline]] raw_ostream &operator<<(char c) { return write(c); }
  raw_ostream &operator<<(int64_t n);
  raw_ostream &operator<<(uint64_t n);
  raw_ostream &operator<<(int n) { return *this << static_cast<int64_t>(n); }
  raw_ostream &operator<<(unsigned n) { return *this << static_cast<uint64_t>(n); }
  raw_ostream &operator<<(long long n) { return *this << static_cast<int64_t>(n); }
  raw_ostream &operator<<(unsigned long long n) { return *this << static_cast<uint64_t>(n); }
  raw_ostream &operator<<(double d);

  // Writes prefix and then n in decimal, as one piece. With room in the
  // buffer the text is spelled straight into it: spelled into a local array
  // and copied from there, its bytes would be reloaded wide right after
  // being stored one by one, which stalls the copy.
  raw_ostream &writeNumbered(StringRef prefix, uint64_t n) {
    // The names the emitters make are a letter or a word and a number
    // below 100 nearly always: spelled here, inline.
    if (n < 100 && prefix.size() <= kShortCopy &&
        static_cast<size_t>(bufferEnd_ - bufferCur_) >= kShortCopy + 2) {
      copyPrefix(prefix);
      writeBelow100(static_cast<unsigned>(n));
      return *this;
    }
    return writeNumberedSlow(prefix, n);
  }
  // The same followed by suffix, as one piece: a name and the " = " or ", "
  // after it.
  raw_ostream &writeNumbered(StringRef prefix, uint64_t n, StringRef suffix) {
    if (n < 100 && prefix.size() <= kShortCopy && suffix.size() <= kShortCopy &&
        static_cast<size_t>(bufferEnd_ - bufferCur_) >= 2 * kShortCopy + 2) {
      copyPrefix(prefix);
      writeBelow100(static_cast<unsigned>(n));
      copyBytes(bufferCur_, suffix.data(), suffix.size());
      bufferCur_ += suffix.size();
      return *this;
    }
    writeNumberedSlow(prefix, n);
    return write(suffix.data(), suffix.size());
  }

  // Writes n spaces.
  raw_ostream &indent(unsigned n) {
    if (n <= kShortCopy && static_cast<size_t>(bufferEnd_ - bufferCur_) >= kShortCopy) {
      std::memset(bufferCur_, ' ', kShortCopy);
      bufferCur_ += n;
      return *this;
    }
    return indentSlow(n);
  }

  // Hands buffered bytes to write_impl.
  void flush();

  void SetUnbuffered() {
    flush();
    unbuffered_ = true;
    // No room left: every write takes the slow path, which hands it on.
    bufferEnd_ = bufferCur_;
  }
  void SetBuffered() {
    unbuffered_ = false;
    if (buffer_) bufferEnd_ = buffer_.get() + kBufferSize;
  }
  bool isUnbuffered() const { return unbuffered_; }

  // Bytes written so far, buffered ones included.
  uint64_t tell() const {
    return current_pos() + static_cast<uint64_t>(bufferCur_ - bufferStart());
  }

 protected:
  // Writes bytes to the sink.
  virtual void write_impl(const char *data, size_t size) = 0;
  // Bytes that have reached the sink.
  virtual uint64_t current_pos() const = 0;

 private:
  // The digits of n < 100. The tens by a multiply and shift (exact below
  // 1,029): the compiler may otherwise keep a division where it takes the
  // branch for cold.
  void writeBelow100(unsigned n) {
    if (n >= 10) {
      unsigned tens = (n * 205u) >> 11;
      *bufferCur_++ = static_cast<char>('0' + tens);
      n -= tens * 10;
    }
    *bufferCur_++ = static_cast<char>('0' + n);
  }

  raw_ostream &writeSlow(const char *data, size_t size);
  raw_ostream &writeNumberedSlow(StringRef prefix, uint64_t n);
  raw_ostream &indentSlow(unsigned n);

  static constexpr size_t kShortCopy = 16;
  // Copies the few bytes most writes carry without a call to the library:
  // two overlapping loads and stores of a word or half a word cover every
  // size up to 16; longer pieces go to memcpy.
  [[gnu::always_inline]] static void copyBytes(char *to, const char *from, size_t size) {
    if (size >= 8) {
      if (size > kShortCopy) {
        std::memcpy(to, from, size);
        return;
      }
      uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + size - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + size - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + size - 4, &tail, 4);
    } else if (size != 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }
  // The prefix of a number into the buffer, which has room: most are one
  // letter.
  void copyPrefix(StringRef prefix) {
    if (prefix.size() == 1)
      *bufferCur_ = prefix[0];
    else
      copyBytes(bufferCur_, prefix.data(), prefix.size());
    bufferCur_ += prefix.size();
  }
  char *bufferStart() const { return buffer_.get(); }

  static constexpr size_t kBufferSize = 16 * 1024;
  // Made at the first buffered write; [start, cur) holds what waits for the
  // sink, and cur == end when the stream is unbuffered or full.
  std::unique_ptr<char[]> buffer_;
  char *bufferCur_ = nullptr;
  char *bufferEnd_ = nullptr;
  bool unbuffered_;
};

// Appends to a caller-owned string. Unbuffered: the string is always current.
class raw_string_ostream : public raw_ostream {
 public:
  explicit raw_string_ostream(std::string &s) : raw_ostream(true), str_(s) {}
  // Flushes first, in case the stream was made buffered.
  ~raw_string_ostream() override { flush(); }
  std::string &str() {
    flush();
    return str_;
  }

 private:
  void write_impl(const char *data, size_t size) override { str_.append(data, size); }
  uint64_t current_pos() const override { return str_.size(); }
  std::string &str_;
};

// Writes to a file descriptor it may own.
class raw_fd_ostream : public raw_ostream {
 public:
  raw_fd_ostream(int fd, bool shouldClose, bool unbuffered = false)
      : raw_ostream(unbuffered), fd_(fd), shouldClose_(shouldClose) {}
  ~raw_fd_ostream() override;
  // True once a write to the descriptor has failed.
  bool has_error() const { return error_; }
  void close();

 private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return pos_; }
  int fd_;
  bool shouldClose_;
  bool error_ = false;
  uint64_t pos_ = 0;
};

// Discards everything.
class raw_null_ostream : public raw_ostream {
 public:
  raw_null_ostream() : raw_ostream(false) {}
  ~raw_null_ostream() override;

 private:
  void write_impl(const char *, size_t size) override { pos_ += size; }
  uint64_t current_pos() const override { return pos_; }
  uint64_t pos_ = 0;
};

raw_ostream &outs();
raw_ostream &errs();

}  // namespace orvan
