// File input and atomic file output over POSIX descriptors.
#include "file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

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

}  // namespace

InputText::InputText(InputText &&other) noexcept
    : copy_(std::move(other.copy_)), mapped_(other.mapped_), mappedSize_(other.mappedSize_) {
  other.mapped_ = nullptr;
  other.mappedSize_ = 0;
}

InputText &InputText::operator=(InputText &&other) noexcept {
  if (this != &other) {
    unmap();
    copy_ = std::move(other.copy_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
  }
  return *this;
}

InputText::~InputText() { unmap(); }

void InputText::unmap() {
  if (mapped_) ::munmap(const_cast<char *>(mapped_), mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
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
  // A large regular file is mapped, its pages read in at once: copying it
  // would cost a copy and as much fresh memory again. Smaller files, and
  // any file the system will not map, are read.
  constexpr off_t kMapAtLeast = 64 * 1024;
  if (statted && S_ISREG(st.st_mode) && st.st_size >= kMapAtLeast &&
      static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
    size_t size = static_cast<size_t>(st.st_size);
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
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
  std::string target = path;
  if (char *resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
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
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) {
    error = describeErrno("write", path);
    return false;
  }
  bool ok = ::fchmod(fd, getOutputMode(exists ? &st : nullptr)) == 0 && writeAll(fd, text);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tempName.data(), target.c_str()) != 0) ok = false;
  if (!ok) {
    error = describeErrno("write", path);
    ::unlink(tempName.data());
  }
  return ok;
}

}  // namespace vexil::tool
