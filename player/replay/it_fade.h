// IT's fade-out: a released note fades at once when its instrument has no volume envelope or a
// looping one; otherwise the fade starts where the envelope ends, released or not. Each tick takes
// its step before the tick's volume is taken. And envelope carry, which only a note still playing
// hands on to the next.
#pragma once

#include "player/load/song.h"
#include "player/replay/replay.h"

namespace zrv {

// The tick and value of the instrument's last volume envelope point.
struct EnvelopePoint {
  int16_t tick, value;
};
EnvelopePoint LastVolumePoint(const Instrument& in);
// Voice c's fade for this tick, from its ChannelState alone.
void ItFadeTick(int c);
// A note restarts the channel's envelopes: its fade stops, and its envelopes start from the
// beginning, carried or not, if the channel's voice has stopped (its sample ended or it was cut).
void ItEnvelopesRestart(int channel);

}  // namespace zrv
