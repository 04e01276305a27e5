// File input and atomic file output over POSIX descriptors.
#include "file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output_sink.h"

namespace vexil::tool {

namespace {

std::string describeErrno(StringRef what, const std::string &path) {
  std::string shown =
      path == "-" ? (what == "read" ? "standard input" : "standard output") : "'" + path + "'";
  return "cannot " + std::string(what) + " " + shown + ": " + std::strerror(errno);
}

bool readAll(int fd, std::string &text) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

bool writeAll(int fd, StringRef text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The mode the output should end up with: that of the file it replaces, or
// what creating it afresh would give (mkstemp alone would make it private).
mode_t getOutputMode(const struct stat *existing) {
  if (existing) return existing->st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool writeInPlace(const std::string &path, StringRef text, std::string &error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = describeErrno("write", path);
    return false;
  }
  bool ok = writeAll(fd, text);
  if (!ok) error = describeErrno("write", path);
  ::close(fd);
  return ok;
}

// Follows symbolic links from path to the file they lead to, which need not
// exist: a dangling link names the file to create. A relative link is read
// from the directory of the link. Returns false with errno set when a link
// cannot be read or links loop.
bool followLinks(const std::string &path, std::string &target) {
  // As many links as the system itself follows in one path.
  constexpr int kMaxLinks = 40;
  target = path;
  for (int followed = 0;; ++followed) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (followed == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::vector<char> link(PATH_MAX);
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) == link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(link.data(), static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') {
      size_t slash = target.rfind('/');
      next = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + next;
    }
    target = std::move(next);
  }
}

// The temporary output file while it exists, for the signal handler. Set
// and cleared with the signals blocked, so the handler sees a whole name or
// none.
std::atomic<const char *> pendingTemporary{nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free);

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporaryAndDie(int signal) {
  // Only async-signal-safe calls: unlink, then the default action again.
  if (const char *name = pendingTemporary.load()) ::unlink(name);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// While it lives, the signals that end a run remove the temporary file
// first. A signal the caller ignores stays ignored.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard() {
    sigemptyset(&signals_);
    for (int s : kCleanupSignals) sigaddset(&signals_, s);
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = removeTemporaryAndDie;
      sigemptyset(&action.sa_mask);
      // The handler's re-raise is delivered once it returns.
      action.sa_flags = SA_RESETHAND;
      installed_[i] = ::sigaction(kCleanupSignals[i], nullptr, &previous_[i]) == 0 &&
                      previous_[i].sa_handler != SIG_IGN &&
                      ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
  }
  ~TemporaryFileGuard() {
    setPending(nullptr);
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
      if (installed_[i]) ::sigaction(kCleanupSignals[i], &previous_[i], nullptr);
  }
  TemporaryFileGuard(const TemporaryFileGuard &) = delete;
  TemporaryFileGuard &operator=(const TemporaryFileGuard &) = delete;

  // Creates the file from a mkstemp pattern, which becomes its name, and
  // hands it to the handler in the same step.
  int create(char *pattern) {
    sigset_t saved;
    ::sigprocmask(SIG_BLOCK, &signals_, &saved);
    int fd = ::mkstemp(pattern);
    int savedErrno = errno;
    if (fd >= 0) pendingTemporary.store(pattern);
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    errno = savedErrno;
    return fd;
  }
  // Renames the file to its final name; the handler forgets it in the same
  // step, so a late signal cannot remove what is now the output.
  bool commit(const char *temporary, const char *target) {
    sigset_t saved;
    ::sigprocmask(SIG_BLOCK, &signals_, &saved);
    bool ok = ::rename(temporary, target) == 0;
    int savedErrno = errno;
    if (ok) pendingTemporary.store(nullptr);
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    errno = savedErrno;
    return ok;
  }

 private:
  void setPending(const char *name) {
    sigset_t saved;
    ::sigprocmask(SIG_BLOCK, &signals_, &saved);
    pendingTemporary.store(name);
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  }

  sigset_t signals_;
  struct sigaction previous_[std::size(kCleanupSignals)];
  bool installed_[std::size(kCleanupSignals)] = {};
};

// Writes new text over a file from a position on while the old text there
// is read as it is needed: each write first reads the old bytes that it
// covers.
class TailRewriter {
 public:
  TailRewriter(int fd, uint64_t start, uint64_t end)
      : fd_(fd), end_(end), read_(start), consumed_(start), write_(start) {}

  int failed() const { return errno_; }

  // Writes text at the write position.
  void emit(StringRef text) {
    for (size_t at = 0; at < text.size() && !errno_;) {
      size_t n = std::min(text.size() - at, kPiece);
      readUpTo(write_ + n);
      writeAt(text.data() + at, n);
      at += n;
    }
  }
  // Copies the old text up to position to at the write position.
  void copyInputTo(uint64_t to) {
    while (consumed_ < to && !errno_) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(to - consumed_, kPiece));
      readUpTo(std::max(consumed_, write_) + n);
      if (errno_) return;
      writeAt(held_.data() + front_, n);
      drop(n);
    }
  }
  // Passes over n bytes of the old text.
  void skipInput(uint64_t n) {
    readUpTo(consumed_ + n);
    if (!errno_) drop(static_cast<size_t>(n));
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  // Reads the old text up to position to (at most to its end) into held_.
  void readUpTo(uint64_t to) {
    to = std::min(to, end_);
    while (read_ < to && !errno_) {
      size_t n = static_cast<size_t>(to - read_);
      size_t size = held_.size();
      held_.resize(size + n);
      ssize_t got = ::pread(fd_, held_.data() + size, n, static_cast<off_t>(read_));
      if (got < 0 && errno == EINTR) {
        held_.resize(size);
        continue;
      }
      if (got <= 0) {
        errno_ = got < 0 ? errno : EIO;
        held_.resize(size);
        return;
      }
      held_.resize(size + static_cast<size_t>(got));
      read_ += static_cast<uint64_t>(got);
    }
  }
  void writeAt(const char *data, size_t n) {
    while (n > 0 && !errno_) {
      ssize_t put = ::pwrite(fd_, data, n, static_cast<off_t>(write_));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        errno_ = put < 0 ? errno : EIO;
        return;
      }
      data += put;
      n -= static_cast<size_t>(put);
      write_ += static_cast<uint64_t>(put);
    }
  }
  // Forgets the first n bytes held, which have been used.
  void drop(size_t n) {
    front_ += n;
    consumed_ += n;
    if (front_ >= kPiece && front_ * 2 >= held_.size()) {
      held_.erase(0, front_);
      front_ = 0;
    }
  }

  int fd_;
  uint64_t end_;
  // The old text from consumed_ to read_ is held_, from front_ on.
  uint64_t read_;
  uint64_t consumed_;
  uint64_t write_;
  std::string held_;
  size_t front_ = 0;
  int errno_ = 0;
};

// A buffered stream into a file descriptor. It keeps the errno of the
// first write that failed, after which it writes nothing more, and the last
// byte it wrote.
class FileStream : public orvan::raw_ostream {
 public:
  // Whatever is still buffered when the stream dies is dropped with it: the
  // sink flushes before it commits.
  explicit FileStream(int fd) : fd_(fd) {}

  int getErrno() {
    flush();
    return errno_;
  }
  std::optional<char> lastByte() {
    flush();
    if (pos_ == 0) return std::nullopt;
    return last_;
  }
  // Rewrites the file from mark on in place, front to back: the bytes that
  // a write is about to cover are read first, so that what is held is at
  // most the header, what the edits have added and one piece. After a
  // failed write the positions are counted as if it had gone through.
  void rewrite(uint64_t mark, StringRef header, const std::vector<TextEdit> &edits) {
    flush();
    uint64_t end = pos_;
    if (mark > end) return;
    uint64_t newEnd = end + header.size();
    for (const TextEdit &e : edits) newEnd = newEnd - e.size + e.replacement.size();
    if (errno_ != 0 || fd_ < 0) {
      pos_ = newEnd;
      return;
    }
    TailRewriter r(fd_, mark, end);
    r.emit(header);
    for (const TextEdit &e : edits) {
      r.copyInputTo(mark + e.offset);
      r.skipInput(e.size);
      r.emit(e.replacement);
    }
    r.copyInputTo(end);
    pos_ = newEnd;
    if (r.failed()) {
      errno_ = r.failed();
      return;
    }
    off_t offset = static_cast<off_t>(newEnd);
    if ((newEnd < end && ::ftruncate(fd_, offset) != 0) ||
        ::lseek(fd_, offset, SEEK_SET) != offset ||
        (newEnd > 0 && ::pread(fd_, &last_, 1, offset - 1) != 1))
      errno_ = errno ? errno : EIO;
  }

  // Cuts the file back to its first mark bytes and writes on from there.
  void cutBack(uint64_t mark) {
    flush();
    if (mark >= pos_) return;
    pos_ = mark;
    if (errno_ != 0) return;
    off_t offset = static_cast<off_t>(mark);
    if (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) != offset ||
        (mark > 0 && ::pread(fd_, &last_, 1, offset - 1) != 1))
      errno_ = errno ? errno : EIO;
  }

 private:
  void write_impl(const char *data, size_t size) override {
    pos_ += size;
    if (errno_ != 0 || fd_ < 0 || size == 0) return;
    last_ = data[size - 1];
    if (!writeAll(fd_, StringRef(data, size))) errno_ = errno;
  }
  uint64_t current_pos() const override { return pos_; }

  int fd_;
  int errno_ = 0;
  uint64_t pos_ = 0;
  char last_ = 0;
};

// The text of a regular output file, written into a temporary file beside
// it as it is made and renamed over it on commit.
class FileSink : public OutputSink {
 public:
  FileSink(std::string path, std::string target)
      : path_(std::move(path)), target_(std::move(target)) {}
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && created_) ::unlink(tempName_.data());
  }

  // Creates the temporary file with the mode the output should end up with.
  bool open(const struct stat *existing, std::string &error) {
    size_t slash = target_.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = dir + "." + base + ".tmp-XXXXXX";
    tempName_.assign(pattern.begin(), pattern.end());
    tempName_.push_back('\0');
    fd_ = guard_.create(tempName_.data());
    if (fd_ < 0) {
      error = describeErrno("write", path_);
      return false;
    }
    created_ = true;
    stream_ = std::make_unique<FileStream>(fd_);
    if (::fchmod(fd_, getOutputMode(existing)) != 0) {
      error = describeErrno("write", path_);
      return false;
    }
    return true;
  }

  raw_ostream &stream() override { return *stream_; }
  void cutBack(uint64_t mark) override { stream_->cutBack(mark); }
  void rewrite(uint64_t mark, StringRef header, const std::vector<TextEdit> &edits) override {
    stream_->rewrite(mark, header, edits);
  }
  std::optional<char> lastByte() override { return stream_->lastByte(); }

  bool commit(std::string &error) override {
    int failed = stream_->getErrno();
    stream_.reset();
    if (::close(std::exchange(fd_, -1)) != 0 && failed == 0) failed = errno;
    if (failed == 0 && !guard_.commit(tempName_.data(), target_.c_str())) failed = errno;
    if (failed != 0) {
      // The destructor removes the temporary file.
      errno = failed;
      error = describeErrno("write", path_);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  // First, so that it goes last: the handler forgets the file only after
  // the destructor has removed it.
  TemporaryFileGuard guard_;
  std::string path_;
  std::string target_;
  std::vector<char> tempName_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
  std::unique_ptr<FileStream> stream_;
};

// The text of standard output, a device or a pipe, held until commit.
class MemorySink : public OutputSink {
 public:
  MemorySink(std::string path, size_t sizeHint) : path_(std::move(path)), stream_(text_) {
    // Room for the whole text at once: the string then never moves while it
    // grows, and the part never written costs nothing.
    text_.reserve(sizeHint);
    // The emitters write pieces of a few bytes: appending each on its own
    // costs more than making it.
    stream_.SetBuffered();
  }

  raw_ostream &stream() override { return stream_; }
  void cutBack(uint64_t mark) override {
    stream_.flush();
    if (mark < text_.size()) text_.resize(static_cast<size_t>(mark));
  }
  void rewrite(uint64_t mark, StringRef header, const std::vector<TextEdit> &edits) override {
    stream_.flush();
    if (mark > text_.size()) return;
    std::string tail =
        applyTextEdits(StringRef(text_).substr(static_cast<size_t>(mark)), header, edits);
    text_.resize(static_cast<size_t>(mark));
    text_ += tail;
  }
  std::optional<char> lastByte() override {
    stream_.flush();
    if (text_.empty()) return std::nullopt;
    return text_.back();
  }
  bool commit(std::string &error) override {
    stream_.flush();
    return writeOutput(path_, text_, error);
  }

 private:
  std::string path_;
  std::string text_;
  orvan::raw_string_ostream stream_;
};

// Keeps nothing. Commit fails with the error given, if any: that of an
// output that could not be opened, reported only once the run would write.
class DiscardingSink : public OutputSink {
 public:
  explicit DiscardingSink(std::string error) : error_(std::move(error)) {}

  raw_ostream &stream() override { return stream_; }
  void cutBack(uint64_t) override {}
  void rewrite(uint64_t, StringRef, const std::vector<TextEdit> &) override {}
  std::optional<char> lastByte() override { return std::nullopt; }
  bool commit(std::string &error) override {
    error = error_;
    return false;
  }

 private:
  std::string error_;
  orvan::raw_null_ostream stream_;
};

}  // namespace

OutputSink::~OutputSink() = default;

std::unique_ptr<OutputSink> makeDiscardingSink() { return std::make_unique<DiscardingSink>(""); }

std::unique_ptr<OutputSink> openOutputSink(const std::string &path, size_t sizeHint) {
  if (path == "-") return std::make_unique<MemorySink>(path, sizeHint);
  // As writeOutput decides it, so that each output is written where and as
  // it would be.
  std::string target;
  if (!followLinks(path, target))
    return std::make_unique<DiscardingSink>(describeErrno("write", path));
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    return std::make_unique<DiscardingSink>("cannot write '" + path + "': it is a directory");
  if (exists && !S_ISREG(st.st_mode)) return std::make_unique<MemorySink>(path, sizeHint);
  auto sink = std::make_unique<FileSink>(path, target);
  std::string error;
  if (!sink->open(exists ? &st : nullptr, error))
    return std::make_unique<DiscardingSink>(std::move(error));
  return sink;
}

InputText::InputText(InputText &&other) noexcept
    : copy_(std::move(other.copy_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)),
      released_(std::exchange(other.released_, 0)) {}

InputText &InputText::operator=(InputText &&other) noexcept {
  if (this != &other) {
    unmap();
    copy_ = std::move(other.copy_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

InputText::~InputText() { unmap(); }

void InputText::unmap() {
  if (mapped_) ::munmap(const_cast<char *>(mapped_), mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
  released_ = 0;
}

void InputText::releaseBefore(const char *p) const {
  auto at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(mapped_);
  if (!mapped_ || at < start || at - start > mappedSize_) return;
  // In steps of 1 MiB: one call per step costs nothing beside the text.
  constexpr size_t kStep = 1024 * 1024;
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size_t upTo = (at - start) / page * page;
  if (upTo < released_ + kStep) return;
  // The mapping is private and read only: its pages are the file's, so
  // dropping them loses nothing.
  (void)::madvise(const_cast<char *>(mapped_) + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}

bool readInput(const std::string &path, InputText &input, std::string &error) {
  input = InputText();
  std::string &text = input.copy_;
  if (path == "-") {
    if (readAll(STDIN_FILENO, text)) return true;
    error = describeErrno("read", path);
    return false;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = describeErrno("read", path);
    return false;
  }
  struct stat st;
  bool statted = ::fstat(fd, &st) == 0;
  if (statted && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  // A large regular file is mapped: copying it would cost a copy and as
  // much fresh memory again. Its pages come in as they are read (the system
  // maps several at each fault), so that a file translated piece by piece,
  // which gives its pages back as it goes (releaseBefore), never has to be
  // in memory whole. Smaller files, and any file the system will not map,
  // are read.
  constexpr off_t kMapAtLeast = 64 * 1024;
  if (statted && S_ISREG(st.st_mode) && st.st_size >= kMapAtLeast &&
      static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
    size_t size = static_cast<size_t>(st.st_size);
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      ::close(fd);
      input.mapped_ = static_cast<const char *>(mapped);
      input.mappedSize_ = size;
      return true;
    }
  }
  // Sized once: growing by doubling would copy a large input several times.
  if (statted && S_ISREG(st.st_mode)) text.reserve(static_cast<size_t>(st.st_size) + 1);
  bool ok = readAll(fd, text);
  if (!ok) error = describeErrno("read", path);
  ::close(fd);
  return ok;
}

bool writeOutput(const std::string &path, StringRef text, std::string &error) {
  if (path == "-") {
    if (writeAll(STDOUT_FILENO, text)) return true;
    error = describeErrno("write", path);
    return false;
  }

  // Write through a symbolic link to the file it names, not over the link.
  std::string target;
  if (!followLinks(path, target)) {
    error = describeErrno("write", path);
    return false;
  }
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = "cannot write '" + path + "': it is a directory";
    return false;
  }
  // Renaming over /dev/null or a named pipe would replace it with a file.
  if (exists && !S_ISREG(st.st_mode)) return writeInPlace(target, text, error);

  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> tempName(pattern.begin(), pattern.end());
  tempName.push_back('\0');
  TemporaryFileGuard guard;
  int fd = guard.create(tempName.data());
  if (fd < 0) {
    error = describeErrno("write", path);
    return false;
  }
  bool ok = ::fchmod(fd, getOutputMode(exists ? &st : nullptr)) == 0 && writeAll(fd, text);
  if (::close(fd) != 0) ok = false;
  if (ok && !guard.commit(tempName.data(), target.c_str())) ok = false;
  if (!ok) {
    error = describeErrno("write", path);
    ::unlink(tempName.data());
  }
  return ok;
}

bool checkOutputIsNotInput(const std::string &inputPath, const std::string &outputPath,
                           std::string &error) {
  if (inputPath == "-" || outputPath == "-") return true;
  struct stat input, output;
  // An input that cannot be read or an output that does not exist yet is
  // reported, or created, later.
  if (::stat(inputPath.c_str(), &input) != 0 || ::stat(outputPath.c_str(), &output) != 0)
    return true;
  if (input.st_dev != output.st_dev || input.st_ino != output.st_ino) return true;
  error = "cannot write '" + outputPath + "': it is the input file";
  if (outputPath != inputPath) error += " '" + inputPath + "'";
  return false;
}

}  // namespace vexil::tool
