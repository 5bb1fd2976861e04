// IT's commands as Impulse Tracker plays them: each command's memory kept by the channel across
// patterns and jumps, the volume column as written, and the effects IT runs itself (tempo slide,
// tremolo and tremor over the channel's volume, which they leave as it is).
#pragma once

#include <cstdint>

#include "player/load/s3m_commands.h"
#include "player/replay/replay.h"

namespace zrv {

inline bool IsItCommand(uint8_t effect) { return effect > kFxItCommand && effect <= kFxItLastCommand; }

// The internal effect an IT command stands for on this row, its info taken from or kept in the
// channel's memory; the commands IT runs itself are set up here and leave kFxNone.
S3mEffect RecallItCommand(int channel, uint8_t effect, uint8_t info);
// A volume column byte as IT writes it (0..212).
void ItVolumeColumn(int channel, uint8_t v, NoteAndSample& ns);
// The row ends the effects of the row before.
void ItRowStart(ChannelState& ch);
// A tick after the row's first.
void ItEffectTick(int channel, ChannelState& ch);
// Oxx with SAy: where in the sample the note starts, in bytes.
uint32_t ItSampleOffsetBytes(const ChannelState& ch, const SampleHeader& s);
// The volume the voice plays at this tick: the channel's, with tremolo and tremor over it.
int32_t ItEffectVolume(const ChannelState& ch);

}  // namespace zrv
