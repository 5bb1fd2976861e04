// IT's sample vibrato: each voice swings its pitch by its sample's waveform, at a depth that grows
// from the note's start by the sample's rate each tick up to the sample's depth.
#pragma once

#include "player/replay/replay.h"

namespace zrv {

// A note starts: the vibrato starts again from nothing.
void RestartAutoVibrato(ChannelState& ch);
// One tick of voice c's vibrato, on the frequency the replayer gave it this tick.
void AutoVibratoTick(int c);
// 1/64 semitones (cut towards 0) of waveform (0 sine, 1 ramp down, 2 square, 3 random) at a position for a depth
// of 256ths of a unit; random takes the next value of its generator.
int32_t AutoVibratoDelta(uint8_t waveform, uint8_t position, uint16_t depth, uint32_t& random);

}  // namespace zrv
