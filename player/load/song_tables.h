// The per-load tables of the song (pattern states, sizes, data and file offsets, sample file
// offsets) on the song's heap, with their accessors: they belong to the song only while it loads.
#pragma once

#include <cstdint>

#include "player/mem/song_heap.h"

namespace zrv {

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
