#include "player/replay/tick_clock.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {


// A tempo of 0 from a file would divide by zero; it plays as the slowest tempo that exists.
uint8_t UsableTempo(uint8_t tempo) { return tempo == 0 ? 1 : tempo; }

}  // namespace

void ReplayTick() {
  if (replay->replayHalted) {
    VoiceUpdate();
  } else if (replay->tickInRow == uint8_t(std::min(replay->speed + replay->itExtraTicks, 255))) {
    replay->tickInRow = 1;
    RowTick();
  } else {
    EffectTick();
    ++replay->tickInRow;  // a speed of 0 wraps through 255 to 0: rows of 256 ticks
  }
}

uint16_t TickThresholdFor(uint32_t rate, uint8_t tempo) {
  // Only the highest rates at the lowest tempos pass the word: they take its top.
  return uint16_t(std::min<uint32_t>(rate * 5 / (uint32_t(UsableTempo(tempo)) * 4), UINT16_MAX));
}

uint32_t TickFramesFor(uint32_t rate, uint8_t tempo) {
  const uint32_t frames = uint32_t(uint64_t(rate) * 5 / (uint32_t(UsableTempo(tempo)) * 2));
  return frames == 0 ? 1 : frames;  // no rate yet: the clock still moves
}

uint32_t CurrentTickFrames() {
  return TickFramesFor(tickClock->cardRate != 0 ? tickClock->cardRate : mix->rate, replay->tempo);
}

void SetTickThreshold(uint32_t rate) {
  mix->rate = rate;
  tickClock->tickThreshold = TickThresholdFor(rate, replay->tempo);
  tickClock->tickCounter = 1;
  tickClock->blockPass = 1;
}

}  // namespace zrv
