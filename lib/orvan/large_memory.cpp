// Large arrays, on huge pages where the system offers them.
#include "orvan/large_memory.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvan {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

void *allocateLarge(size_t size) {
  if (size < kHugePage) return ::operator new(size);
  void *memory = ::operator new(size, std::align_val_t(kHugePage));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice, on the whole huge pages of the array: where huge pages
  // are off, it is used as it is.
  (void)::madvise(memory, size / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  return memory;
}

void freeLarge(void *memory, size_t size) {
  if (!memory) return;
  if (size < kHugePage)
    ::operator delete(memory);
  else
    ::operator delete(memory, std::align_val_t(kHugePage));
}

}  // namespace orvan
