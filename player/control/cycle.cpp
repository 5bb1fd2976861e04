// The refill cycle that the sound interrupt runs for every half the card has played.
#include "player/control/cycle.h"

#include <algorithm>

#include "player/control/context.h"
#include "player/control/mix_timeline.h"
#include "player/mix/mixer.h"
#include "player/replay/midi.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"

namespace zrv {

namespace {

// A block's passes when no tick falls into them: counted at once. False, counting nothing, otherwise.
bool PassesWithoutTick() {
  if (uint32_t(tickClock->tickCounter) + kPassesPerBlock > tickClock->tickThreshold) return false;
  tickClock->tickCounter = uint16_t(tickClock->tickCounter + kPassesPerBlock);
  tickClock->blockPass = kPassesPerBlock + 1;
  return true;
}

// The passes before a block, running the ticks that fall into them.
void PassesBeforeBlock() {
  if (PassesWithoutTick()) return;
  for (tickClock->blockPass = 1; tickClock->blockPass <= kPassesPerBlock; ++tickClock->blockPass) {
    if (tickClock->tickCounter >= tickClock->tickThreshold) {
      tickClock->tickCounter = 1;
      uint8_t order = replay->orderPosition, row = replay->row;
      // The pass's own frame, not its block's: cycles are measured in whole passes.
      replay->repeat.tickFrame = timeline->framesMixed + 2 * uint64_t(tickClock->blockPass - 1);
      ReplayTick();
      NoteTick(order, row);
    } else {
      ++tickClock->tickCounter;
    }
  }
}

// The blocks after the first into which no tick falls, up to a run's length (and room left).
int RunLength(int room) {
  int blocks = 1;
  while (blocks < kRunBlocks && blocks < room && PassesWithoutTick()) ++blocks;
  return blocks;
}

// The blocks into which no tick falls, up to most, counted at once, as that many PassesWithoutTick
// would count them: the tick clock alone need not walk a slow tempo's long ticks block by block.
uint64_t BlocksWithoutTick(uint64_t most) {
  const uint32_t counter = tickClock->tickCounter, threshold = tickClock->tickThreshold;
  if (most == 0 || counter + kPassesPerBlock > threshold) return 0;
  const uint64_t blocks = std::min<uint64_t>(most, (threshold - counter) / kPassesPerBlock);
  tickClock->tickCounter = uint16_t(counter + blocks * kPassesPerBlock);
  tickClock->blockPass = kPassesPerBlock + 1;
  return blocks;
}

// The blocks just rendered, and then the part-block of partFrames if not 0, stored at the mix pointer.
void StoreRendered(int blocks, int partFrames) {
  platform::FarPtr at{(WideOutput() ? cycle->dmaBuffer : cycle->mixBuffer).segment, cycle->mixPointer};
  for (int b = 0; b < blocks; ++b) at = StoreBlock(at, b);
  if (partFrames > 0) at = StoreBlock(at, blocks, partFrames);
  cycle->mixPointer = at.offset;
}

// Frame ticks: the tick due at this frame, if one is, and the length of the tick it starts.
void TickAtFrame() {
  if (tickClock->framesLeft != 0) return;
  uint8_t order = replay->orderPosition, row = replay->row;
  replay->repeat.tickFrame = timeline->framesMixed;
  ReplayTick();
  NoteTick(order, row);
  tickClock->framesLeft = CurrentTickFrames();
}

// Frame ticks: the frames up to the next tick, at most most, rendered (and stored at the mix
// pointer unless only rendered) in whole blocks, or else as the part-block before it. Returns them.
uint32_t FramesToTick(uint32_t most, bool store) {
  TickAtFrame();
  uint32_t frames = std::min({tickClock->framesLeft, most, uint32_t(kLongRunBlocks * kBlockFrames)});
  const int blocks = int(frames / kBlockFrames);
  if (blocks > 0) {
    frames = uint32_t(blocks) * kBlockFrames;
    RenderBlocks(blocks);
  } else {
    RenderPartBlock(int(frames));
  }
  if (store) StoreRendered(blocks, blocks > 0 ? 0 : int(frames));
  tickClock->framesLeft -= frames;
  timeline->framesMixed += frames;
  return frames;
}

// Frame ticks, the tick clock alone: up to the next tick, at most most frames (or a block's, as the
// passes of the other clock go), the voices rendered (but not stored) only when withVoices.
void FrameTicksAlone(uint64_t most, bool withVoices) {
  const uint32_t upTo = uint32_t(std::clamp<uint64_t>(most, kBlockFrames, UINT32_MAX));
  if (withVoices) {
    FramesToTick(upTo, false);
    return;
  }
  TickAtFrame();
  const uint32_t frames = std::min(tickClock->framesLeft, upTo);
  tickClock->framesLeft -= frames;
  timeline->framesMixed += frames;
}

}  // namespace

void CycleReset() { *cycle = CycleState{}; }

void SetHalfPointers() {
  cycle->dmaHalf ^= 1;
  uint16_t start = cycle->dmaBuffer.offset;
  uint16_t d = cycle->dmaBytes;
  uint16_t h = uint16_t(d / 2);
  bool first = cycle->dmaHalf == 1;
  cycle->halfStart = first ? start : uint16_t(start + h);
  if (WideOutput()) {
    cycle->mixPointer = cycle->halfStart;
    cycle->mixEnd = first ? uint16_t(start + h) : uint16_t(start + d);
  } else {
    uint16_t staging = cycle->mixBuffer.offset;
    cycle->mixPointer = first ? staging : uint16_t(staging + d);
    cycle->mixEnd = uint16_t(cycle->mixPointer + d);
  }
}

void MixHalf() {
  if (replay->midiInputActive) MidiPoll();  // notes start with this half
  BuildDueVolumeTable();
  platform::FarPtr target = WideOutput() ? cycle->dmaBuffer : cycle->mixBuffer;
  uint16_t blockBytes = uint16_t(kBlockFrames * MixedFrameBytes());
  uint16_t from = cycle->mixPointer;
  while (cycle->mixPointer < cycle->mixEnd) {
    if (song->rules.frameTicks) {
      FramesToTick(uint32_t(cycle->mixEnd - cycle->mixPointer) / MixedFrameBytes(), true);
      continue;
    }
    PassesBeforeBlock();
    // The blocks after it into which no tick falls are rendered with it.
    int blocks = RunLength((cycle->mixEnd - cycle->mixPointer + blockBytes - 1) / blockBytes);
    RenderBlocks(blocks);
    StoreRendered(blocks, 0);
    timeline->framesMixed += uint64_t(blocks) * kBlockFrames;
  }
  uint16_t frames = uint16_t((cycle->mixPointer - from) / MixedFrameBytes());
  platform::FarPtr half{cycle->dmaBuffer.segment, cycle->halfStart};
  if (!WideOutput()) {
    NarrowHalf({target.segment, from}, half, frames);
  } else if (mix->filterEnabled == 1 && mix->filterPasses >= 1) {
    // The sample before the half, in the circular buffer: the first half follows the second.
    uint16_t before = cycle->halfStart == cycle->dmaBuffer.offset
                          ? uint16_t(cycle->dmaBuffer.offset + cycle->dmaBytes - MixedFrameBytes())
                          : uint16_t(cycle->halfStart - MixedFrameBytes());
    SmoothHalf(half, frames, {cycle->dmaBuffer.segment, before});
  }
}

uint64_t RunTickClock(uint64_t frames, bool withVoices) {
  const uint64_t start = timeline->framesMixed;
  const bool cycleKnown = SongNeverEnds();
  auto goesOn = [&] { return timeline->songEnd == kNoSongEnd && (cycleKnown || !SongNeverEnds()); };
  if (withVoices) BuildDueVolumeTable();
  while (goesOn() && timeline->framesMixed - start < frames) {
    if (song->rules.frameTicks) {
      FrameTicksAlone(frames - (timeline->framesMixed - start), withVoices);
      continue;
    }
    PassesBeforeBlock();
    uint64_t blocks = 1;
    if (withVoices) {
      blocks = uint64_t(RunLength(kRunBlocks));
      RenderBlocks(int(blocks));
    } else {
      const uint64_t left = (frames - (timeline->framesMixed - start) + kBlockFrames - 1) / kBlockFrames;
      blocks += BlocksWithoutTick(left - 1);
    }
    timeline->framesMixed += blocks * kBlockFrames;
  }
  return timeline->framesMixed - start;
}

}  // namespace zrv
