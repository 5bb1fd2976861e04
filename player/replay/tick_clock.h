// The tick clock that paces the replayer: passes of two frames each, counted up to a threshold
// found from the mixing rate and the tempo; at the threshold one tick of the replayer runs.
#pragma once

#include <cstdint>

#include "platform/bound.h"

namespace zrv {

struct ReplayStates;  // the block this layer's states live in

struct TickClockState {
  uint16_t tickCounter = 1;  // passes; one pass stands for 2 frames
  uint16_t tickThreshold = 0;
  uint8_t blockPass = 1;
  uint32_t framesLeft = 0;  // frame ticks: the frames before the next tick
  uint32_t cardRate = 0;    // frame ticks: the rate the card really plays, which times them
};
inline constexpr platform::InPlayer<TickClockState, ReplayStates, [](auto& s) -> auto& { return s.tickClock; }> tickClock{};

constexpr int kPassesPerBlock = 8;

// Passes per tick: the whole part of rate × 5 / (tempo × 4), in integers (the tempo effects).
uint16_t TickThresholdFor(uint32_t rate, uint8_t tempo);
// Frames per tick under frame ticks: floor(2.5 × rate / tempo), and never 0.
uint32_t TickFramesFor(uint32_t rate, uint8_t tempo);
// The frames of a tick at the current tempo, by the card's real rate (the mixing rate where no
// card has set one).
uint32_t CurrentTickFrames();
// The mixing rate now played: kept for the step computations; the threshold from the current tempo.
void SetTickThreshold(uint32_t rate);

// One tick of the replayer as the tick clock runs it: the voice update only while halted, else the
// row tick when tickInRow has reached the speed, else an effect tick.
void ReplayTick();

}  // namespace zrv#include "platform/bound.h"

