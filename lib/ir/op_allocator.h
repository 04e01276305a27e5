// Memory for operations, private to the IR library: a context hands out
// the storage of its operations from large chunks, by size class, and takes
// it back for reuse. Parsing a module makes one operation per few bytes of
// text; from the general heap each would cost a malloc, a free and a header,
// and they would lie scattered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "orvan/large_memory.h"

// Under AddressSanitizer every operation gets its own heap block, so that a
// use after erase is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VEXIL_OPS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXIL_OPS_FROM_HEAP 1
#endif
#endif

namespace vexil::detail {

class OperationAllocator {
 public:
  OperationAllocator() = default;
  OperationAllocator(const OperationAllocator &) = delete;
  OperationAllocator &operator=(const OperationAllocator &) = delete;
  ~OperationAllocator() {
    for (const Chunk &chunk : chunks_) orvan::freeLarge(chunk.memory, chunk.size);
  }

  // Storage for size bytes, aligned for any operation. sizeClass records
  // where it came from, for deallocate: 0 is the general heap.
  void *allocate(size_t size, uint16_t &sizeClass) {
#ifndef VEXIL_OPS_FROM_HEAP
    size_t cls = (size + kGranule - 1) / kGranule;
    if (cls <= kMaxClass) {
      sizeClass = static_cast<uint16_t>(cls);
      if (FreeBlock *block = free_[cls]) {
        free_[cls] = block->next;
        return block;
      }
      size_t bytes = cls * kGranule;
      if (static_cast<size_t>(end_ - cur_) < bytes) newChunk();
      void *p = cur_;
      cur_ += bytes;
      return p;
    }
#endif
    sizeClass = 0;
    return ::operator new(size);
  }

  // Takes back storage of the given class from allocate.
  void deallocate(void *p, uint16_t sizeClass) {
    if (sizeClass == 0) {
      ::operator delete(p);
      return;
    }
    free_[sizeClass] = new (p) FreeBlock{free_[sizeClass]};
  }

 private:
  // The first chunk is 64 KiB, so that a small module costs little; every
  // later one is 2 MiB, the size of a huge page, and goes on one where the
  // system offers them (see large_memory.h): a larger module then takes one
  // page fault per 2 MiB of operations instead of one per 4 KiB, which is
  // most of the cost of touching fresh memory.
  static constexpr size_t kFirstChunkSize = 64 * 1024;
  static constexpr size_t kMaxChunkSize = 2 * 1024 * 1024;
  static constexpr size_t kGranule = 8;
  static constexpr size_t kMaxClass = 128;  // operations of up to 1 KiB
  struct FreeBlock {
    FreeBlock *next;
  };
  struct Chunk {
    void *memory;
    size_t size;  // what freeLarge must be told
  };

  void newChunk() {
    size_t size = chunks_.empty() ? kFirstChunkSize : kMaxChunkSize;
    void *memory = orvan::allocateLarge(size);
    chunks_.push_back({memory, size});
    cur_ = static_cast<char *>(memory);
    end_ = cur_ + size;
  }

  std::vector<Chunk> chunks_;
  char *cur_ = nullptr;
  char *end_ = nullptr;
  FreeBlock *free_[kMaxClass + 1] = {};
};

}  // namespace vexil::detail
