// The replayer's states, on top of those of the mixer.
#pragma once

#include "player/mix/states.h"
#include "player/replay/midi.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"

namespace zrv {

struct ReplayStates : MixStates {
  ReplayState replay;
  EventFlags eventFlags;
  MidiInputState midiInput;
  TickClockState tickClock;
  MidiRing midi;
};

}  // namespace zrv
