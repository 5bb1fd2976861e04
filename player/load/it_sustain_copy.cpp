#include "player/load/it_sustain_copy.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/load/states.h"
#include "player/load/xm_instrument.h"

namespace zrv {

void SetUpSustainCopy(int s, bool sustain, bool pingPong, uint64_t sustainStart, uint64_t sustainEnd) {
  const SampleHeader& from = song->samples[s];
  SampleHeader& copy = song->samples[kMaxSamples + s];
  copy = SampleHeader{};
  const uint64_t length = uint32_t(std::max(from.length, 0));
  if (!sustain || sustainEnd <= sustainStart || sustainStart >= length) return;
  // Data, width and sign as the sample's; after the loop only the frame a ping-pong turns on.
  copy.bits = from.bits;
  copy.unsignedData = from.unsignedData;
  copy.itPacking = from.itPacking;
  copy.stereo = from.stereo;
  copy.length = int32_t(std::min(length, sustainEnd + from.bits / 8u));
  copy.loopStart = int32_t(sustainStart);
  copy.loopLength = int32_t(std::min<uint64_t>(sustainEnd, uint32_t(copy.length)) - sustainStart);
  copy.pingPong = pingPong;
  // Its data, its way back and its tail count in the store's estimate.
  AddSampleBytes(uint32_t(copy.length) + (pingPong ? uint32_t(copy.loopLength) : 0) + kSampleTailBytes);
}

std::vector<int> StoredSamples() {
  std::vector<int> stored;
  for (int s = 0; s < song->sampleCount; ++s) stored.push_back(s);
  if (song->format != ModuleKind::It) return stored;
  for (int s = 0; s < song->sampleCount; ++s) {
    if (song->samples[kMaxSamples + s].length > 0) stored.push_back(kMaxSamples + s);
  }
  return stored;
}

}  // namespace zrv
