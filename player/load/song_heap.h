// The song's memory: every heap block of one load is taken through these calls, so that freeing the
// module gives back exactly those blocks (above the load's mark, and any taken from holes below it),
// and the per-load tables with their accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace zrv {

// Mark and Release alone would keep blocks that the load took from holes below the mark.
struct SongHeapState {
  struct Block {
    uint32_t start;
    uint32_t size;
  };
  uint32_t mark = 0;
  std::vector<Block> belowMark;
};
extern constinit thread_local SongHeapState* songHeap;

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

// The per-load tables: they belong to the song only while it loads.
void SetUpSongTables();
void FreeSongTables();

constexpr uint16_t kPatternNotNamed = 0;
constexpr uint16_t kPatternNamed = 0xFFFF;  // named by the order list, no data yet (-1)

uint16_t PatternState(int p);
void SetPatternState(int p, uint16_t state);
uint16_t PatternSize(int p);
void SetPatternSize(int p, uint16_t size);
uint32_t PatternData(int p);  // FarAddress of the packed block, or its linear address in XMS
void SetPatternData(int p, uint32_t address);
uint32_t PatternFileOffset(int p);
void SetPatternFileOffset(int p, uint32_t offset);
uint32_t SampleFileOffset(int s);
void SetSampleFileOffset(int s, uint32_t offset);

}  // namespace zrv
