// Degree tables, the random generator and line drawing.
#include "gfx/primitives.h"

#include "platform/machine.h"

#include <cmath>
#include <cstdlib>

namespace gfx {

DegreeTables degreeTables;
uint32_t RandomSeed = 0;

namespace {

constexpr uint32_t kRandomMultiplier = 134775813;

}  // namespace

void BuildDegreeTables() {
  for (int i = 0; i < kDegrees; ++i) {
    long double radians = (long double)i * kPi / 180;
    degreeTables.sin[i] = double(std::sin(radians));
    degreeTables.cos[i] = double(std::cos(radians));
  }
}

// floor(seed * n / 2^32): the top 16 bits of the 48-bit product.
uint16_t RandomBelow(uint16_t n) {
  RandomSeed = RandomSeed * kRandomMultiplier + 1;
  return uint16_t((uint64_t(RandomSeed) * n) >> 32);
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t* buf) {
  int32_t dx = x2 - x1, dy = y2 - y1;
  int32_t ax = std::abs(dx), ay = std::abs(dy);
  int16_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int32_t err = 0;
  int16_t x = x1, y = y1;
  if (ax > ay) {
    for (int32_t i = 0; i < ax; ++i) {
      err += ay;
      if (err >= ax) {
        err -= ax;
        y = int16_t(y + sy);
      }
      PutPixel(buf, x, y, colour);
      x = int16_t(x + sx);
    }
  } else {
    // The minor step comes before the plot, so an exact diagonal starts one pixel across.
    for (int32_t i = 0; i < ay; ++i) {
      err += ax;
      if (err >= ay) {
        err -= ay;
        x = int16_t(x + sx);
      }
      PutPixel(buf, x, y, colour);
      y = int16_t(y + sy);
    }
  }
}

}  // namespace gfx
