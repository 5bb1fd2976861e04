// The Sound Blaster driver's state. The driver stands beside the song's layers, so its block is
// bound on its own.
#pragma once

#include "player/card/card.h"

namespace zrv {

struct CardStates {
  CardDriver card;
};

}  // namespace zrv
