// The writing floor of a translation: the least work any translator of the
// input must do, as one process timed the same way as vexil-translate.
//
//   vexil-write-floor INPUT REFERENCE -o OUTPUT [--piece BYTES]
//
// It maps INPUT and classifies every byte of it (one table lookup per byte,
// the class counts written to stdout so that the lookups cannot be left
// out), then writes the bytes of REFERENCE (our translation of INPUT) to
// OUTPUT in pieces of BYTES (default 40, about what the emitter hands its
// stream at a time) through a buffer of the size our stream uses. Nothing
// is parsed, kept or computed in between: a translator's time over this
// program's is what its parsing, checking and formatting cost.
//
// Plain C++ on the standard library and POSIX, so that the floor owes
// nothing to the code it measures.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "vexil-write-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// A read-only mapping of a whole file; an empty file maps to nothing.
struct Mapping {
  const unsigned char *data = nullptr;
  size_t size = 0;

  explicit Mapping(const char *path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(std::string("cannot open ") + path);
    struct stat st;
    if (::fstat(fd, &st) != 0) fail(std::string("cannot stat ") + path);
    size = static_cast<size_t>(st.st_size);
    if (size != 0) {
      void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p == MAP_FAILED) fail(std::string("cannot map ") + path);
      ::madvise(p, size, MADV_SEQUENTIAL);
      data = static_cast<const unsigned char *>(p);
    }
    ::close(fd);
  }
  ~Mapping() {
    if (data) ::munmap(const_cast<unsigned char *>(data), size);
  }
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
};

// The classes a lexer of the textual form tells apart.
enum ByteClass : uint8_t { kOther, kSpace, kNewline, kLetter, kDigit, kPunct, kQuote, kCount };

constexpr std::array<uint8_t, 256> makeClassTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = kOther;
    if (c == ' ' || c == '\t' || c == '\r')
      k = kSpace;
    else if (c == '\n')
      k = kNewline;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$')
      k = kLetter;
    else if (c >= '0' && c <= '9')
      k = kDigit;
    else if (c == '"')
      k = kQuote;
    else if (c > ' ' && c < 127)
      k = kPunct;
    table[c] = k;
  }
  return table;
}

constexpr std::array<uint8_t, 256> kClassOf = makeClassTable();

// The buffered writer: a fixed buffer of our stream's size, flushed with
// write(2) when a piece does not fit.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  void write(const unsigned char *data, size_t size) {
    if (size > sizeof buffer_ - used_) flush();
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }
  void flush() {
    size_t done = 0;
    while (done < used_) {
      ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write the output");
      }
      done += static_cast<size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  size_t used_ = 0;
  unsigned char buffer_[16 * 1024];
};

int usage() {
  std::fprintf(stderr, "usage: vexil-write-floor INPUT REFERENCE -o OUTPUT [--piece BYTES]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *input = nullptr, *reference = nullptr, *output = nullptr;
  size_t piece = 40;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (std::strcmp(argv[i], "--piece") == 0 && i + 1 < argc) {
      long n = std::strtol(argv[++i], nullptr, 10);
      if (n < 1 || n > 4096) return usage();
      piece = static_cast<size_t>(n);
    } else if (!input) {
      input = argv[i];
    } else if (!reference) {
      reference = argv[i];
    } else {
      return usage();
    }
  }
  if (!input || !reference || !output) return usage();

  Mapping in(input);
  uint64_t counts[kCount] = {};
  for (size_t i = 0; i < in.size; ++i) ++counts[kClassOf[in.data[i]]];

  Mapping ref(reference);
  int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(std::string("cannot open ") + output);
  Writer out(fd);
  for (size_t at = 0; at < ref.size; at += piece)
    out.write(ref.data + at, ref.size - at < piece ? ref.size - at : piece);
  out.flush();
  if (::close(fd) != 0) fail("cannot close the output");

  std::printf("{\"input_bytes\": %zu, \"output_bytes\": %zu, \"lines\": %llu, \"letters\": %llu}\n",
              in.size, ref.size, static_cast<unsigned long long>(counts[kNewline]),
              static_cast<unsigned long long>(counts[kLetter]));
  return 0;
}
