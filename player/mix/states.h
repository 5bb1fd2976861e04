// The mixer's state, on top of those of the song model.
#pragma once

#include "player/load/states.h"
#include "player/mix/mixer.h"

namespace zrv {

struct MixStates : LoadStates {
  MixState mix;
};

}  // namespace zrv
