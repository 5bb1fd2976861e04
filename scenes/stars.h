// The starfield: 201 stars flying toward the viewer, drawn brighter as they come near and put back
// far away at a random place once they leave the screen or come too close.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/primitives.h"
#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kStarCount = 201;
constexpr int16_t kStarPerspective = 256;
constexpr uint32_t kStarSeed = 100;  // the generator's seed for the replacements during the scene

struct StarState {
  std::array<gfx::Point3, kStarCount> stars{};  // kept for the whole scene
  platform::FarPtr frame{};
};
extern StarState starState;

void StarsBegin();
// Runs its own catch-up: the stars move by 1 plus the number of ticks pending.
void StarsFrame();
void StarsEnd();

// The frame's moves and drawing at speed s, without the retrace wait and copy to the screen.
void StarsDraw(int16_t s);

}  // namespace scenes
