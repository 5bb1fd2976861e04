// IT's vibrato (H, U, K and the volume column's h): its waveforms, its depth in 64ths of a
// semitone, and when it moves: on every tick, the row's first too, but under old effects, which
// doubles its depth, turns it round and leaves the row's first tick as it was.
#pragma once

#include <cstdint>

#include "player/replay/replay.h"

namespace zrv {

// The value of IT's waveform (0 sine, 1 ramp down, 2 square, 3 random) at a position of its 64,
// -64..64; the random one draws from the generator given.
int ItWaveValue(uint8_t waveform, uint8_t position, uint32_t& random);
// S3x, S4x, S5x: a waveform of the four; other values leave it.
void SetItWaveform(uint8_t& waveform, uint8_t x);

// The row runs the vibrato with the speed and depth the channel keeps.
void StartItVibrato(ChannelState& ch);
// S3x: the vibrato's waveform (0 sine, 1 ramp down, 2 square, 3 random).
void SetItVibratoWaveform(ChannelState& ch, uint8_t waveform);
// The row's entries are played: the vibrato moves, or the pitch is back where a row ends it.
void ItVibratoRowTick(int channel);
// A tick after the row's first.
void ItVibratoTick(int channel, ChannelState& ch);

}  // namespace zrv
