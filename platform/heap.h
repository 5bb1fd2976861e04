// The run time's heap in conventional memory: blocks handed out in 8-byte units from the bottom up,
// a free list for blocks given back, and Mark/Release to give back everything above a mark at once.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"
#include <vector>

namespace platform {

constexpr FarPtr kHeapOrigin{0x1000, 0};

// Returns a block of size bytes; when no free block or the top of the heap can hold it, this is
// the fatal run-time error 203. Callers that can cope with a shortage ask MaxAvail first.
FarPtr GetMem(uint32_t size);
void FreeMem(FarPtr block, uint32_t size);
uint32_t MaxAvail();  // the largest block GetMem can return now
uint32_t MemAvail();  // all free bytes
FarPtr Mark();        // the current top of the heap
void Release(FarPtr mark);  // every block from the mark up is given back

void HeapReset(uint32_t heapBytes);

struct FreeBlock {
  uint32_t start;  // linear address
  uint32_t size;
};

struct HeapState {
  uint32_t origin = 0;
  uint32_t end = 0;
  uint32_t top = 0;                // first byte never handed out (the heap pointer)
  std::vector<FreeBlock> freeList;  // sorted by address, never adjacent to each other or the top
};
inline constexpr InMachine<HeapState, [](auto& m) -> auto& { return m.heap; }> heap{};

}  // namespace platform
