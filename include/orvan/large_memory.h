// Memory for large arrays that are read at random, such as the slot arrays
// of big hash tables: from 2 MiB up they are aligned to, and advised as,
// huge pages, so that a lookup costs a cache miss but rarely also a page
// walk, which under virtualisation is many more memory accesses.
#pragma once

#include <cstddef>

namespace orvan {

// Uninitialized storage of size bytes, aligned for any object.
void *allocateLarge(size_t size);
// Frees storage from allocateLarge, given the same size.
void freeLarge(void *memory, size_t size);

}  // namespace orvan
