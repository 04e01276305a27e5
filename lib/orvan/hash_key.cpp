// The process's key for hashBytes, drawn from the system.
#include <cstdint>
#include <cstring>
#include <random>

#include "orvan/dense_map.h"

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace orvan {

uint64_t gHashKey[2];

namespace {

// Runs before the library's ordinary static constructors (and so before any
// of its tables is filled), and a library that uses this one is initialised
// after it.
__attribute__((constructor(101))) void seedHashKey() {
  unsigned char bytes[sizeof gHashKey];
  size_t got = 0;
#if defined(__linux__)
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
#endif
  if (got < sizeof bytes) {
    std::random_device device;
    for (size_t i = 0; i < sizeof bytes; i += 4) {
      uint32_t r = device();
      std::memcpy(bytes + i, &r, 4);
    }
  }
  std::memcpy(gHashKey, bytes, sizeof bytes);
}

}  // namespace
}  // namespace orvan
