// IT's sustain loops as a voice plays them: a note starts on its sample's sustain copy while the
// key is held, and note off moves the voice to the same place in the sample itself.
#pragma once

#include <cstdint>

#include "player/replay/replay.h"

namespace zrv {

// The stored sample a note of the channel's sample starts on.
uint16_t StartingSample(const ChannelState& ch);
// Voice c leaves its sustain copy once its key is released.
void ReleaseSustainLoop(int c);

}  // namespace zrv
