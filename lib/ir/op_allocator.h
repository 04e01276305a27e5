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
    for (void *chunk : chunks_) ::operator delete(chunk, std::align_val_t(kChunkSize));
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

  static void deallocate(void *p, uint16_t sizeClass) {
    if (sizeClass == 0) {
      ::operator delete(p);
      return;
    }
    auto base = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kChunkSize) - 1);
    OperationAllocator *owner = reinterpret_cast<ChunkHeader *>(base)->owner;
    owner->free_[sizeClass] = new (p) FreeBlock{owner->free_[sizeClass]};
  }

 private:
  static constexpr size_t kChunkSize = 256 * 1024;  // also the chunks' alignment
  static constexpr size_t kGranule = 16;
  static constexpr size_t kMaxClass = 64;  // operations of up to 1 KiB
  // Each chunk starts with its owner, which deallocate finds from any
  // address in the chunk by alignment.
  struct alignas(kGranule) ChunkHeader {
    OperationAllocator *owner;
  };
  struct FreeBlock {
    FreeBlock *next;
  };

  void newChunk() {
    void *chunk = ::operator new(kChunkSize, std::align_val_t(kChunkSize));
    chunks_.push_back(chunk);
    new (chunk) ChunkHeader{this};
    cur_ = static_cast<char *>(chunk) + sizeof(ChunkHeader);
    end_ = static_cast<char *>(chunk) + kChunkSize;
  }

  std::vector<void *> chunks_;
  char *cur_ = nullptr;
  char *end_ = nullptr;
  FreeBlock *free_[kMaxClass + 1] = {};
};

}  // namespace vexil::detail
