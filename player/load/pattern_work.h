// Work buffers on the song's heap for the pattern loaders that build patterns from tracks, and
// exact reads into them.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "player/mem/files.h"

namespace zrv {

struct WorkBuffer {
  platform::FarPtr block{};
  uint32_t bytes = 0;
  uint8_t* data() const { return platform::RealPtr(block); }
};

// Takes bytes of the heap for b; a heap without room for them is error 33.
bool TakeWorkBuffer(WorkBuffer& b, uint32_t bytes);
// Gives b back to the heap, if it holds any.
void GiveWorkBuffer(WorkBuffer& b);
// Reads exactly count bytes at position into the buffer; a file that ends earlier is error 25.
bool ReadExactly(PlayerFile& file, uint32_t position, const WorkBuffer& to, uint16_t count);

}  // namespace zrv
