// Degree tables, the random generator, line drawing and the three blurs. The blurs run in place
// and in descending order, so some neighbours are already filtered when a pixel is computed; the
// pictures depend on that order.
#include "gfx/primitives.h"

#include <cmath>
#include <cstdlib>

namespace gfx {

DegreeTables degreeTables;
uint32_t RandomSeed = 0;

namespace {

constexpr uint32_t kRandomMultiplier = 134775813;

// Index ranges of the filters: the cross blur covers the flames' band, the trail blurs every
// pixel whose eight neighbours lie inside the buffer.
constexpr int kCrossFirst = 12500, kCrossLast = 53000;
constexpr int kTrailFirst = 641, kTrailLast = 63040;
constexpr int kW = kBufferWidth;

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

// Left and upper neighbours are still unfiltered; right and lower ones already hold new values.
void BlurCross(uint8_t* buf) {
  unsigned right = buf[kCrossLast + 1];
  for (int i = kCrossLast; i >= kCrossFirst; --i) {
    unsigned others = buf[i - 1] + buf[i + kW] + buf[i - kW];  // summed off the pixel-to-pixel chain
    right = (others + right) >> 2;
    buf[i] = uint8_t(right);
  }
}

// The running value is carried from pixel to pixel, which smears a trail toward lower addresses.
void TrailBlur4(uint8_t* buf) {
  unsigned acc = 0;  // stays below 341, so its 16-bit wrap is never reached
  for (int i = kTrailLast; i >= kTrailFirst; --i) {
    unsigned sum = buf[i - kW - 1] + buf[i + kW] + buf[i - kW] + buf[i + kW - 1];
    acc = (acc + sum) >> 2;
    buf[i] = uint8_t(acc);  // the running value can pass 255; only its low byte is stored
  }
}

void TrailBlur8(uint8_t* buf) {
  unsigned acc = 0;  // stays below 292
  unsigned right = buf[kTrailLast + 1];
  for (int i = kTrailLast; i >= kTrailFirst; --i) {
    // The right neighbour is the byte just stored; the other seven are off that chain.
    unsigned sum = buf[i - kW - 1] + buf[i + kW] + buf[i - kW] + buf[i + kW - 1] + buf[i + kW + 1] +
                   buf[i - kW + 1] + buf[i - 1];
    acc = (acc + right + sum) >> 3;
    right = acc & 0xFF;
    buf[i] = uint8_t(acc);  // only the low byte is stored; the full value is carried on
  }
}

}  // namespace gfx
