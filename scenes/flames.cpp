// Flame A runs on a figure of eight in colours 0..127, flame B on a tall ellipse in 128..255; both
// leave trails because their buffers are only blurred, never cleared, while the scene runs.
#include "scenes/flames.h"

#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "gfx/wide_loops.h"
#include "platform/machine.h"
#include "scenes/common.h"

namespace scenes {

FlameState flameState;

namespace {

constexpr uint16_t kScreenCentre = 100 * gfx::kBufferWidth + 160;  // 32160

// The top-left offset of a flame's block for its deflections from the centre, in 16 bits.
uint16_t FlameOffset(int32_t x, int32_t y) { return uint16_t(y * gfx::kBufferWidth + kScreenCentre + x); }

// A 3 x 2 block; the angles keep it inside the blurred band.
void StampBlock(uint8_t* buf, uint16_t o, uint8_t colour) {
  for (uint16_t d : {0, 1, 2, 320, 321, 322}) buf[uint16_t(o + d)] = colour;
}

// Stamps the block at (xScale sin xAngle, yScale cos yAngle) from the centre, then blurs.
void Stamp(platform::FarPtr flame, uint16_t xAngle, uint16_t yAngle, long double xScale, long double yScale,
           uint8_t colour) {
  int32_t x = gfx::Round(xScale * gfx::degreeTables.sin[xAngle]);
  int32_t y = gfx::Round(yScale * gfx::degreeTables.cos[yAngle]);
  uint8_t* buf = gfx::Pixels(flame);
  StampBlock(buf, FlameOffset(x, y), colour);
  gfx::BlurCross(buf);
}

// 160 +- 80 across at twice the speed, 100 +- 20 down: a figure of eight lying on its side.
void FlameAStep(uint16_t& angleA) {
  if (angleA > 360) angleA = 0;
  uint16_t b = uint16_t(2 * angleA);
  if (b > 360) b = uint16_t(b - 360);
  Stamp(flameState.FlameA, b, angleA, 80, 20, kFlameAColour);
}

// 160 +- 20 across, 100 +- 60 down: a tall ellipse.
void FlameBStep(uint16_t& angleB) {
  if (angleB > 360) angleB = 0;
  Stamp(flameState.FlameB, angleB, angleB, 20, 60, kFlameBColour);
}

// Flame A with flame B laid over it where B is opaque, in one pass rather than a copy of A and an
// overlay of B.
QUORV_WIDE_LOOPS void FlamesCompose() {
  const uint8_t* a = gfx::Pixels(flameState.FlameA);
  const uint8_t* b = gfx::Pixels(flameState.FlameB);
  uint8_t* out = gfx::Pixels(flameState.composite);
  for (uint32_t i = 0; i < gfx::kPixelBufferBytes; ++i) {
    uint8_t fromA = a[i], fromB = b[i];  // both read, so the choice is a select, which vectorises
    out[i] = fromB >= kFlameBOpaque ? fromB : fromA;
  }
}

}  // namespace

void FlamesBegin() {
  FlameState& s = flameState;
  gfx::FadeOut(0, 255);
  FillBuffer(gfx::Screen, 0);
  s.FlameA = Allocate(gfx::kPixelBufferBytes);
  s.FlameB = Allocate(gfx::kPixelBufferBytes);
  s.composite = Allocate(gfx::kPixelBufferBytes);
  FillBuffer(s.FlameA, 0);
  FillBuffer(s.FlameB, kFlameBBackground);
  FillBuffer(s.composite, 0);
  for (uint8_t i = 0; i < 64; ++i) {
    gfx::SetDacEntry(i, i, 0, 0);                   // black to red
    gfx::SetDacEntry(uint8_t(64 + i), 63, i, 0);    // red to yellow
    gfx::SetDacEntry(uint8_t(128 + i), 0, 0, i);    // black to blue
    gfx::SetDacEntry(uint8_t(192 + i), i, i, 63);   // blue to white
  }
}

void FlamesDraw(uint16_t& angleA, uint16_t& angleB) {
  FlameAStep(angleA);
  FlameBStep(angleB);
  FlamesCompose();
}

void FlamesFrame(uint16_t& angleA, uint16_t& angleB) {
  FlamesDraw(angleA, angleB);
  PresentFrame(flameState.composite);
}

void FlamesEnd() {
  FlameState& s = flameState;
  Release(s.FlameA, gfx::kPixelBufferBytes);
  Release(s.FlameB, gfx::kPixelBufferBytes);
  Release(s.composite, gfx::kPixelBufferBytes);
}

}  // namespace scenes
