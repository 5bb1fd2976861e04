// The song's memory: every heap block of one load is taken through these calls, so that freeing the
// module gives back exactly those blocks (above the load's mark, and any taken from holes below it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bound.h"
#include "platform/memory.h"

namespace zrv {

struct MemStates;  // the block this layer's states live in

// Mark and Release alone would keep blocks that the load took from holes below the mark.
struct SongHeapState {
  struct Block {
    uint32_t start;
    uint32_t size;
  };
  platform::FarPtr mark{};  // the heap before the first allocation of this load
  std::vector<Block> belowMark;
};
inline constexpr platform::InPlayer<SongHeapState, MemStates, [](auto& s) -> auto& { return s.songHeap; }> songHeap{};

// Takes the load's heap mark; blocks taken from here on belong to the song.
void SongHeapBegin();
platform::FarPtr SongGetMem(uint32_t size);
void SongFreeMem(platform::FarPtr block, uint32_t size);
// As SongGetMem, but a heap too small for the block is error 15 and gives {0, 0}.
platform::FarPtr SongTryGetMem(uint32_t size);
// Gives back every block of the load: the heap is as it was before the load.
void SongHeapRelease();
// Blocks taken from holes below the load's mark so far (for tests).
size_t SongBlocksBelowMark();

}  // namespace zrv
