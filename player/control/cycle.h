// The refill of one half of the DMA buffer at interrupt time: the half pointers, the tick clock that
// runs the replayer between 16-frame blocks, and the finishing of the half (narrowing or smoothing).
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"

namespace zrv {

struct PlayerContext;  // the block this layer's states live in

struct CycleState {
  platform::FarPtr dmaBuffer{};  // the buffer the card plays, two halves
  uint16_t dmaBytes = 0;         // its size D in bytes
  platform::FarPtr mixBuffer{};  // 8-bit output: 16-bit staging, two halves of D bytes each
  uint8_t dmaHalf = 0;           // 1 = the first half is being refilled, 0 = the second
  uint16_t mixPointer = 0;       // offsets in the segment of the buffer being written
  uint16_t mixEnd = 0;
  uint16_t halfStart = 0;        // offset of the DMA half being filled
};
inline constexpr platform::InPlayer<CycleState, PlayerContext, [](auto& s) -> auto& { return s.cycle; }> cycle{};

void CycleReset();

// Toggles dmaHalf and points the refill at the half the card has just played.
void SetHalfPointers();
// Ticks and blocks until the half is full, then narrows it (8-bit output) or smooths it.
void MixHalf();
// The tick clock alone, as MixHalf runs it, for about frames frames or up to the song's end, or
// until the run finds that the song repeats a cycle for ever (SongNeverEnds): the replayer advances
// and the timeline counts, but nothing is mixed unless withVoices (the voices then run to their
// ends as they would, which a sample file's end depends on). Returns the frames.
uint64_t RunTickClock(uint64_t frames, bool withVoices);

}  // namespace zrv
