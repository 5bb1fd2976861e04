// What IT adds to a voice: the filter with its cutoff and resonance, the third envelope (pitch or
// filter), envelope carry and the S77..S7C switches, and the MIDI macros that Zxx runs.
#pragma once

#include <cstdint>

#include "player/replay/replay.h"

namespace zrv {

enum ItEnvelope : int { kItVolumeEnvelope = 0, kItPanEnvelope = 1, kItPitchEnvelope = 2 };

// A note starts on the channel (not one a tone portamento glides to): the instrument's filter
// defaults, the filter from silence, the envelope switches undone.
void ItNoteStarts(int channel, uint8_t effect, uint16_t volume);
// The envelope positions back to the start at a note, except those IT carries on.
void RestartEnvelopes(ChannelState& ch);
// An instrument's envelope flags as the channel's S77..S7C have switched them.
uint8_t SwitchedEnvelopeFlags(const ChannelState& ch, ItEnvelope e, uint8_t flags);
// The tick's third envelope and filter of voice c, from its ChannelState alone.
void ItVoiceUpdate(int c);
// The row effects S77..S7C, SFx and Zxx.
void ItRowEffect(int channel, uint8_t effect, uint8_t p);

}  // namespace zrv
