// IT's volumes and pans: the channel and global volume commands, the note's instrument and
// sample global volumes with their random variations, pitch-pan separation, and the final volume
// and pan of a voice handed to the mixer.
#pragma once

#include <cstdint>

#include "player/replay/replay.h"

namespace zrv {

// Channel volumes from the song's header and the random generator's seed, as the song starts.
void ItResetVolumes();
// A note starts on channel with instrument and sample (note as the pattern gave it): the
// instrument's default pan, unless the sample pans its notes, and the note's variations.
void ItNoteVolumesAndPans(int channel, uint8_t instrument, uint8_t note, uint8_t sample);
// V, W, M and N on a row's first tick; any other effect does nothing here.
void ItVolumeRowEffect(int channel, uint8_t effect, uint8_t parameter);
// The slides of N and W on the other ticks of their row.
void ItVolumeSlideTick(int channel);
// The voice's level this tick, before its envelope and fade-out move on: 0..kItFullLevel.
int64_t ItVoiceLevel(int voice);
// Hands level (from ItVoiceLevel) and pan (the song's -64..64, envelope applied) to the mixer.
void ItSetVoiceMix(int voice, int64_t level, int32_t pan);

// 64 × 64 × 128 × 64 × 128: note, sample, instrument, channel and global volume at their fullest.
constexpr int64_t kItFullLevel = int64_t(1) << 32;

// The volume envelope's level at tick (0..16384 for 0..64), 16384 where it is off (envelope.cpp).
int32_t VolumeEnvelopeLevel(const ChannelState& ch);

}  // namespace zrv
