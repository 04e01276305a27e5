// Output streams: buffering, number text and the standard sinks.
#include "orvan/raw_ostream.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace orvan {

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
  size_t size = static_cast<size_t>(bufferCur_ - pending.get());
  bufferCur_ = bufferEnd_ = nullptr;
  write_impl(pending.get(), size);
  if (!buffer_) {
    buffer_ = std::move(pending);
    bufferCur_ = buffer_.get();
    bufferEnd_ = unbuffered_ ? bufferCur_ : bufferCur_ + kBufferSize;
  }
}

raw_ostream &raw_ostream::operator<<(int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  return write(buf, r.ptr - buf);
}

raw_ostream &raw_ostream::operator<<(uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  return write(buf, r.ptr - buf);
}

raw_ostream &raw_ostream::operator<<(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), d);
  return write(buf, r.ptr - buf);
}

raw_ostream &raw_ostream::indent(unsigned n) {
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
