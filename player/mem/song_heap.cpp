/*
 * Keeps track of one load's heap blocks so they can be freed together. SongHeapBegin must come
 * first, because SongGetMem compares each address with its mark and lists the blocks below it.
 * SongHeapRelease needs both mark and list.
 */
#include "player/mem/song_heap.h"

#include <algorithm>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/mem/errors.h"
#include "player/mem/states.h"

namespace zrv {

using platform::FarPtr;

void SongHeapBegin() { *songHeap = SongHeapState{platform::Mark(), {}}; }

FarPtr SongGetMem(uint32_t size) {
  FarPtr block = platform::GetMem(size);
  if (platform::Linear(block) < platform::Linear(songHeap->mark)) {
    songHeap->belowMark.push_back({platform::Linear(block), size});
  }
  return block;
}

FarPtr SongTryGetMem(uint32_t size) {
  if (platform::MaxAvail() < size) {
    PlayerError = kErrorNoDosMemory;
    return {};
  }
  return SongGetMem(size);
}

void SongFreeMem(FarPtr block, uint32_t size) {
  uint32_t start = platform::Linear(block);
  // Unlisted here, or SongHeapRelease would free the block again; one above the mark matches
  // nothing.
  std::erase_if(songHeap->belowMark, [start](const SongHeapState::Block& b) { return b.start == start; });
  platform::FreeMem(block, size);
}

void SongHeapRelease() {
  platform::Release(songHeap->mark);
  // Release does not reach below the mark, so these go one by one.
  for (const SongHeapState::Block& b : songHeap->belowMark) platform::FreeMem(platform::Normalize(b.start), b.size);
  songHeap->belowMark.clear();
}

size_t SongBlocksBelowMark() { return songHeap->belowMark.size(); }

}  // namespace zrv
