// The draw-and-fade sequence shared by the window and recorder tests.
#include "tests/host/draw_fade.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/vga.h"

namespace hosttest {

// Entry 200 gives (8, 50, 55): red is its low six bits, green the bits from bit 2 up, and blue
// runs opposite to red.
gfx::Rgb TargetColour(int index) {
  return {uint8_t(index & 63), uint8_t((index >> 2) & 63), uint8_t(63 - (index & 63))};
}

// A component climbs by 1 a step until it meets its target, so entry 200 after 20 steps is (8, 20,
// 20).
gfx::Rgb FadeColour(int index, int step) {
  gfx::Rgb t = TargetColour(index);
  return {uint8_t(std::min<int>(t.r, step)), uint8_t(std::min<int>(t.g, step)), uint8_t(std::min<int>(t.b, step))};
}

void DrawAndFade() {
  gfx::SetVideoMode(platform::kGraphicsMode);
  gfx::Palette black{};
  gfx::WriteDac(black);
  uint8_t* buffer = gfx::Pixels(kOffscreen);
  for (int y = 0; y < gfx::kBufferHeight; ++y) {
    // The index wraps at 256, so the pixel at (200, 100) takes colour 44.
    for (int x = 0; x < gfx::kBufferWidth; ++x) buffer[y * gfx::kBufferWidth + x] = PatternIndex(x, y);
  }
  gfx::BlockCopy(kOffscreen, gfx::Screen, gfx::kPixelBufferBytes);
  gfx::Palette target;
  for (int i = 0; i < 256; ++i) target[i] = TargetColour(i);
  gfx::FadeTo(0, 255, target);
  gfx::WaitRetrace();
}

}  // namespace hosttest
