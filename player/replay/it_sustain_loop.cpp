#include "player/replay/it_sustain_loop.h"

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

// Byte offsets from a stored sample's start: segmented stores keep them in the low word.
uint32_t OffsetOf(const SampleHeader& s, uint32_t address) {
  return sampleStore->xms ? address - s.address : uint16_t(uint16_t(address) - uint16_t(s.address));
}

// Where a ping-pong copy's way back (stored mirrored after the loop) starts.
uint32_t WayBackAt(const SampleHeader& copy) { return uint32_t(copy.loopStart) + uint32_t(copy.loopLength) / 2; }

bool OnTheWayBack(const SampleHeader& copy, uint32_t offset) {
  return copy.mirroredBytes != 0 && offset >= WayBackAt(copy);
}

// Where a ping-pong copy's way back is, forwards.
uint32_t ForwardOffset(const SampleHeader& copy, uint32_t offset) {
  const uint32_t end = WayBackAt(copy);
  return OnTheWayBack(copy, offset) ? end - (offset - end) : offset;
}

// An offset past the sample's end (or its loop's) wrapped into the loop, or at the end.
uint32_t OffsetWithin(const SampleHeader& s, uint32_t offset) {
  const uint32_t end = OffsetOf(s, s.endAddress);
  if (offset < end) return offset;
  if (s.loopMode != 1 || s.loopLength <= 0) return end;
  return (offset - uint32_t(s.loopStart)) % uint32_t(s.loopLength) + uint32_t(s.loopStart);
}

// Where in the sample a note released at `offset` of its copy goes on: still moving backwards, it
// bounces off the start of a ping-pong loop of the sample at once.
uint32_t ReleasedOffset(const SampleHeader& copy, const SampleHeader& s, uint32_t offset) {
  if (OnTheWayBack(copy, offset) && s.loopMode == 1 && s.pingPong && s.loopLength > 0) return uint32_t(s.loopStart);
  return OffsetWithin(s, ForwardOffset(copy, offset));
}

}  // namespace

uint16_t StartingSample(const ChannelState& ch) {
  if (song->format != ModuleKind::It || ch.keyReleased) return ch.sample;
  const SampleHeader& copy = song->samples[kMaxSamples + ch.sample];
  return copy.address != 0 && copy.loopMode == 1 ? uint16_t(kMaxSamples + ch.sample) : ch.sample;
}

void ReleaseSustainLoop(int c) {
  Voice& v = mix->voice[c];
  if (!v.active || !replay->channel[c].keyReleased || v.sampleIndex < kMaxSamples || v.sampleIndex >= kMaxStoredSamples) return;
  const SampleHeader& copy = song->samples[v.sampleIndex];
  const uint16_t index = uint16_t(SampleOfStored(v.sampleIndex));
  const SampleHeader& s = song->samples[index];
  const uint32_t offset = ReleasedOffset(copy, s, OffsetOf(copy, v.position));
  if (sampleStore->xms) {
    v.position = s.address + offset;
  } else {
    v.position = (v.position & 0xFFFF0000) | uint16_t(s.address + offset);
    v.sampleSegment = uint16_t(s.address >> 16);
  }
  v.sampleIndex = index;
  v.endAddress = s.endAddress;
  v.loopMode = uint8_t(s.loopMode);
}

}  // namespace zrv
