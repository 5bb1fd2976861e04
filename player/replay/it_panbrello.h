// IT's panbrello (Yxy with S5x's waveform): the pan swings about the channel's by the waveform, a
// period of 256 positions, and holds where it was when its rows end, until a new note.
#pragma once

#include <cstdint>

#include "player/replay/replay.h"

namespace zrv {

// Yxy: speed x and depth y, each kept where 0; the row's first tick plays the position reached.
void StartItPanbrello(ChannelState& ch, uint8_t info);
// A tick after the row's first: the panbrello moves on by its speed.
void ItPanbrelloTick(ChannelState& ch);

}  // namespace zrv
