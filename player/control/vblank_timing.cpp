#include "player/control/vblank_timing.h"

#include <memory>

#include "platform/machine.h"
#include "player/load/song.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"

namespace zrv {

namespace {

constexpr double kLongSongSeconds = 8 * 60;
constexpr double kMostSeconds = 4 * 3600;  // a song still playing then is taken to be this long

// The song's length from its start to where it first repeats, the replayer run tick by tick
// without mixing.
double TickedSeconds() {
  TakeSongStartValues();
  ResetReplayState();
  replay->replayHalted = 0;
  replay->songEndMode = 2;  // the wrap of the orders is a repeat like any other
  replay->repeat.detect = true;
  replay->repeat.plays = 0;
  replay->repeat.watchStates = true;
  double seconds = 0;
  while (!replay->songEnded && !replay->nothingToPlay && seconds < kMostSeconds) {
    ReplayTick();
    seconds += 2.5 / (replay->tempo == 0 ? 1 : replay->tempo);
  }
  return seconds;
}

}  // namespace

void ChooseVblankTiming() {
  // Everything the replayer changes as it plays, put back after each run.
  const auto songBefore = std::make_unique<Song>(*song);
  const auto replayBefore = std::make_unique<ReplayState>(*replay);
  const auto mixBefore = std::make_unique<MixState>(*mix);
  const auto eventBefore = std::make_unique<EventFlags>(*eventFlags);
  const auto clockBefore = std::make_unique<TickClockState>(*tickClock);
  auto restore = [&] {
    *song = *songBefore;
    *replay = *replayBefore;
    *mix = *mixBefore;
    *eventFlags = *eventBefore;
    *tickClock = *clockBefore;
  };
  const double cia = TickedSeconds();
  restore();
  song->rules.vblankSpeeds = true;
  const double vblank = TickedSeconds();
  restore();
  song->rules.vblankSpeeds = cia >= kLongSongSeconds && vblank < cia;
}

}  // namespace zrv
