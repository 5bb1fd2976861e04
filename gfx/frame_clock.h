// The frame clock: a 96.38 Hz timer tick counted at interrupt time, and the count of ticks the
// animation has already consumed, so that motion per second is the same on every machine.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace gfx {

constexpr uint8_t kClockControl = 0x3C;  // channel 0, low then high byte, mode 6, binary
constexpr uint16_t kClockDivisor = 12380;

struct FrameClock {
  volatile int32_t Ticks = 0;
  int32_t FramesDone = 0;
  platform::FarPtr savedVector{};
  bool running = false;
};
extern FrameClock frameClock;

void ClockStart();
void ClockReset();
void ClockStop();  // also safe when the clock is not running

// Applies step once for every tick not yet consumed.
template <typename Step>
void CatchUp(Step step) {
  while (frameClock.FramesDone < frameClock.Ticks) {
    step();
    ++frameClock.FramesDone;
  }
}

}  // namespace gfx
