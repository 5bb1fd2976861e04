/*
 * Hands out and takes back heap blocks, reckoning in linear addresses and returning normalized far
 * pointers. GetMem uses the first free block that is large enough and raises top when there is
 * none; FreeMem merges a returned block with its neighbours, and LowerTop gives back to the top
 * what touches it. Blocks carry no header, so FreeMem must be given the size that was asked for.
 */
#include "platform/heap.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr uint32_t kGranule = 8;

// Rounds up to whole granules: 13 becomes 20 / 8 * 8 = 16, and 8 stays 8.
uint32_t RoundUp(uint32_t size) { return (size + kGranule - 1) / kGranule * kGranule; }

// A free block that reaches the top lowers the top instead of staying in the list.
void LowerTop() {
  while (!heap->freeList.empty() && heap->freeList.back().start + heap->freeList.back().size == heap->top) {
    heap->top = heap->freeList.back().start;
    heap->freeList.pop_back();
  }
}

}  // namespace

void HeapReset(uint32_t heapBytes) {
  *heap = HeapState{};
  heap->origin = heap->top = Linear(kHeapOrigin);
  heap->end = heap->origin + std::min(heapBytes, kMaxHeapBytes) / kGranule * kGranule;
}

FarPtr GetMem(uint32_t size) {
  // A request for 0 bytes still takes 8, so it gets an address of its own; FreeMem rounds the same
  // way.
  uint32_t need = RoundUp(std::max<uint32_t>(size, 1));
  for (auto it = heap->freeList.begin(); it != heap->freeList.end(); ++it) {
    if (it->size < need) continue;
    uint32_t start = it->start;
    // The block is cut from the front, so the remainder keeps its place in the sorted list.
    it->start += need;
    it->size -= need;
    if (it->size == 0) heap->freeList.erase(it);
    return Normalize(start);
  }
  // Since top never passes end, the subtraction cannot go below zero, while top + need could
  // overflow.
  if (heap->end - heap->top < need) RunError(kHeapOverflow);
  uint32_t start = heap->top;
  heap->top += need;
  return Normalize(start);
}

void FreeMem(FarPtr block, uint32_t size) {
  uint32_t start = Linear(block);
  uint32_t need = RoundUp(std::max<uint32_t>(size, 1));
  if (start < heap->origin || start + need > heap->top) return;  // not a block of this heap
  auto next = std::lower_bound(heap->freeList.begin(), heap->freeList.end(), start,
                               [](const FreeBlock& b, uint32_t s) { return b.start < s; });
  next = heap->freeList.insert(next, FreeBlock{start, need});
  // The following block is merged first, then the preceding one, so filling a gap turns three
  // blocks into one. Erasing the later element leaves the iterator next valid.
  if (std::next(next) != heap->freeList.end() && next->start + next->size == std::next(next)->start) {
    next->size += std::next(next)->size;
    heap->freeList.erase(std::next(next));
  }
  if (next != heap->freeList.begin() && std::prev(next)->start + std::prev(next)->size == next->start) {
    std::prev(next)->size += next->size;
    heap->freeList.erase(next);
  }
  LowerTop();
}

uint32_t MaxAvail() {
  uint32_t largest = heap->end - heap->top;
  for (const FreeBlock& b : heap->freeList) largest = std::max(largest, b.size);
  return largest;
}

uint32_t MemAvail() {
  uint32_t total = heap->end - heap->top;
  for (const FreeBlock& b : heap->freeList) total += b.size;
  return total;
}

FarPtr Mark() { return Normalize(heap->top); }

void Release(FarPtr mark) {
  uint32_t top = Linear(mark);
  if (top < heap->origin || top > heap->top) return;
  heap->top = top;
  while (!heap->freeList.empty() && heap->freeList.back().start >= top) heap->freeList.pop_back();
  if (!heap->freeList.empty()) {
    // Only a block that began below the mark is left, and it may reach across: 32 free bytes at
    // 0x10000 with the mark at 0x10010 shrink to 16, and LowerTop then moves top down to 0x10000.
    FreeBlock& last = heap->freeList.back();
    last.size = std::min(last.size, top - last.start);
  }
  LowerTop();
}

}  // namespace platform
