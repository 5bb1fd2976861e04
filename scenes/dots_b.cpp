// Both balls are the same sphere of radius 24; the first goes through the rotation chain, the
// second is only moved to (80 sin a, 50 cos a). Dots are drawn without depth order.
#include "scenes/dots_b.h"

#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/machine.h"
#include "scenes/common.h"
#include "scenes/dots.h"

namespace scenes {

BallState ballState;

namespace {

using gfx::ProjPoint;

// Theta takes 0, 21 .. 168, which is 180 / 21 + 1 = 9 values, and phi 0, 23 .. 345, which is 16,
// giving 144 dots.
constexpr uint16_t kThetaStep = 21, kPhiStep = 23;
constexpr int16_t kRadius = 24;
constexpr long double kOrbitX = 80, kOrbitY = 50;
// BuildModels counts by angle and the other loops by kBallPoints; unequal counts would leave dots
// unset or write more than are used.
static_assert(AngleSteps(kThetaStep, 180) * AngleSteps(kPhiStep, 360) == kBallPoints);
static_assert(kBallArrayBytes >= kBallPoints * sizeof(ProjPoint));

void BuildModels() {
  ProjPoint* m1 = As<ProjPoint>(ballState.model1);
  ProjPoint* m2 = As<ProjPoint>(ballState.model2);
  uint16_t k = 0;
  for (uint16_t theta = 0; theta <= 180; theta = uint16_t(theta + kThetaStep)) {
    for (uint16_t phi = 0; phi <= 360; phi = uint16_t(phi + kPhiStep)) {
      gfx::Point3 p = SpherePoint(theta, phi, kRadius);
      m1[k] = m2[k] = {p.x, p.y, p.z, 0, 0};
      ++k;
    }
  }
}

// Only sx and sy are written; z stays for Plot, which colours by depth.
void Project(ProjPoint* points) {
  for (uint16_t k = 0; k < kBallPoints; ++k) {
    gfx::ScreenPos p = DotPerspective().Project(points[k].x, points[k].y, points[k].z);
    points[k].sx = p.sx;
    points[k].sy = p.sy;
  }
}

// Where dots share a pixel the later one wins. A z of 0 gives colour 90, a z of 24 gives 114.
void Plot(uint8_t* frame, const ProjPoint* points) {
  for (uint16_t k = 0; k < kBallPoints; ++k) {
    gfx::PutPixel(frame, points[k].sx, points[k].sy, DotColour(points[k].z));
  }
}

}  // namespace

// The fade comes first so that neither the wipe nor the palette change shows.
void DotsBBegin() {
  BallState& s = ballState;
  gfx::FadeOut(0, 255);
  FillBuffer(gfx::Screen, 0);
  s.frame = Allocate(gfx::kPixelBufferBytes);
  AllocateEach({&s.model1, &s.model2, &s.work, &s.copy, &s.placed}, kBallArrayBytes);
  FillBuffer(s.frame, 0);
  BuildModels();
  SetDotsPalette();
  FillBuffer(s.frame, 0);
}

void DotsBDraw(uint16_t a) {
  const BallState& s = ballState;
  ProjPoint* work = As<ProjPoint>(s.work);
  ProjPoint* placed = As<ProjPoint>(s.placed);
  const ProjPoint* model2 = As<ProjPoint>(s.model2);
  gfx::RotateChain(As<ProjPoint>(s.model1), work, As<ProjPoint>(s.copy), kBallPoints, a);
  uint16_t degree = gfx::DegreeIndex(a);
  // At 0 degrees the twin's offset is (0, 50), at 90 degrees (80, 0).
  int16_t dx = gfx::Round16(kOrbitX * gfx::degreeTables.sin[degree]);
  int16_t dy = gfx::Round16(kOrbitY * gfx::degreeTables.cos[degree]);
  for (uint16_t k = 0; k < kBallPoints; ++k) {
    // Placed afresh from model2 each frame, so offsets never add up; z is untouched, so each dot
    // of the twin keeps its colour.
    placed[k] = {int16_t(model2[k].x + dx), int16_t(model2[k].y + dy), model2[k].z, 0, 0};
  }
  Project(work);
  Project(placed);
  uint8_t* frame = gfx::Pixels(s.frame);
  Plot(frame, work);
  Plot(frame, placed);
  gfx::TrailBlur4(frame);
}

// DotsBDraw does not clear the frame itself; it relies on the clearing done here after the
// previous frame.
void DotsBFrame(uint16_t a) {
  DotsBDraw(a);
  PresentAndClear(ballState.frame);
}

// The sizes must match those in DotsBBegin. Release nulls each pointer, so a second call does
// nothing.
void DotsBEnd() {
  BallState& s = ballState;
  Release(s.frame, gfx::kPixelBufferBytes);
  ReleaseEach({&s.model1, &s.model2, &s.work, &s.copy, &s.placed}, kBallArrayBytes);
}

}  // namespace scenes
