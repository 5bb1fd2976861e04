// What the two dot scenes share: the blue-to-white depth palette, the depth colour of a dot, and
// the sphere sampling on whole-degree steps.
#pragma once

#include <cstdint>

#include "gfx/primitives.h"

namespace scenes {

constexpr int16_t kDotPerspective = 128;

// Entries 0..62 black to blue, 63..126 and 128..191 blue to white, 192..255 white; 127 is left
// as it is (black after the fade of the scene before).
void SetDotsPalette();

// z + 90, raised to 10, as its low byte.
inline uint8_t DotColour(int16_t z) { return uint8_t(z + 90 < 10 ? 10 : z + 90); }

// The dot of a point (x, y, z) projected with K = 128.
inline const gfx::Perspective& DotPerspective() {
  static const gfx::Perspective perspective(kDotPerspective);
  return perspective;
}
inline void PlotDot(uint8_t* frame, int16_t x, int16_t y, int16_t z) {
  gfx::ScreenPos p = DotPerspective().Project(x, y, z);
  gfx::PutPixel(frame, p.sx, p.sy, DotColour(z));
}

// The number of angles 0, step, 2 step, ... that do not pass limit.
constexpr uint16_t AngleSteps(uint16_t step, uint16_t limit) { return uint16_t(limit / step + 1); }

// The point of a sphere of radius r at polar angle theta and azimuth phi (whole degrees).
inline gfx::Point3 SpherePoint(uint16_t theta, uint16_t phi, int16_t r) {
  long double sinTheta = gfx::degreeTables.sin[theta], cosTheta = gfx::degreeTables.cos[theta];
  return {gfx::Round16(r * sinTheta * gfx::degreeTables.cos[phi]),
          gfx::Round16(r * sinTheta * gfx::degreeTables.sin[phi]), gfx::Round16(cosTheta * r)};
}

}  // namespace scenes
