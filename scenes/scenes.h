// Every scene of the show, for the main program: each comes as Begin, Frame and End procedures
// (the pictures as the steps the timeline calls between orders).
#pragma once

#include "scenes/dots_b.h"
#include "scenes/dots_a.h"
#include "scenes/flames.h"
#include "scenes/greetings.h"
#include "scenes/pictures.h"
#include "scenes/stars.h"
#include "scenes/tunnel.h"
#include "scenes/wire.h"

#include "gfx/primitives.h"

namespace scenes {

// Every scene's state and the random generator as they are when the program starts.
inline void ScenesStateReset() {
  gfx::RandomSeed = 0;
  pictureState = {};
  flameState = {};
  tunnelState = {};
  wireState = {};
  starState = {};
  ballState = {};
  sphereState = {};
  greetState = {};
}

}  // namespace scenes
