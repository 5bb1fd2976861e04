// A load of the samples' data in progress, as the plain and the IT-compressed readers share it:
// the module file, the buffers the data passes through, and whether the file ran out.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "player/mem/files.h"

namespace zrv {

struct SampleLoad {
  PlayerFile file;
  platform::FarPtr temp{};
  uint32_t tempBytes = 0;
  bool truncated = false;     // once the file ran out, every later sample is silence
  platform::FarPtr packWork{};  // only when the song has IT-compressed or stereo samples
};

// Positions the file at the data of stored sample s (n bytes of it to be read); data beyond the
// end of the file is missing.
void SeekSample(SampleLoad& l, int s, uint32_t n);
// Reads count bytes through the pack work block; returns the bytes the file gave.
uint32_t ReadThroughWork(SampleLoad& l, uint8_t* to, uint32_t count);

}  // namespace zrv
