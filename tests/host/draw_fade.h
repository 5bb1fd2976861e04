// The picture the host tests show: a diagonal ramp over all 256 colours, drawn off screen, copied
// to the screen under a black palette and faded in to a palette whose components reach 63.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

namespace hosttest {

constexpr gfx::FarPtr kOffscreen{0x2000, 0};
// Frames 1..64 of the fade show the palette after steps 0..63; the 64th step changes nothing, as no
// target component exceeds 63, so frame 65 repeats frame 64.
constexpr int kFadeFrames = 64;

constexpr uint8_t PatternIndex(int x, int y) { return uint8_t(x + y); }
gfx::Rgb TargetColour(int index);
// The colour of entry index after the given number of fade steps from black.
gfx::Rgb FadeColour(int index, int step);

// Mode 0x13, black palette, the ramp copied to the screen, FadeTo the target, then one more retrace
// so that the last palette written is also presented.
void DrawAndFade();

}  // namespace hosttest
