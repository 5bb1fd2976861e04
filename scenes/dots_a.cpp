// The sphere and its second shape share their sample angles, so point k of one walks to point k of
// the other one unit per coordinate per frame. The morph counts frames, not ticks: its speed follows
// the frame rate while the rotation follows the clock.
#include "scenes/dots_a.h"

#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/machine.h"
#include "scenes/common.h"
#include "scenes/dots.h"

namespace scenes {

SphereState sphereState;

namespace {

using gfx::Point3;

constexpr uint16_t kAngleStep = 11;
constexpr int16_t kRadiusA = 50, kRadiusB = 55;
constexpr uint16_t kMorphTurn = 100;  // above it the walk turns back toward the sphere
constexpr uint16_t kMorphMiddle = 50;
static_assert(AngleSteps(kAngleStep, 180) * AngleSteps(kAngleStep, 360) == kSpherePoints);
static_assert(kSphereArrayBytes >= kSpherePoints * sizeof(Point3));

void BuildShapes() {
  Point3* a = As<Point3>(sphereState.shapeA);
  Point3* b = As<Point3>(sphereState.shapeB);
  uint16_t k = 0;
  for (uint16_t theta = 0; theta <= 180; theta = uint16_t(theta + kAngleStep)) {
    for (uint16_t phi = 0; phi <= 360; phi = uint16_t(phi + kAngleStep)) {
      a[k] = SpherePoint(theta, phi, kRadiusA);
      long double r = kRadiusB;
      long double sinTheta = gfx::degreeTables.sin[theta], cosTheta = gfx::degreeTables.cos[theta];
      b[k] = {gfx::Round16(r * sinTheta * gfx::degreeTables.cos[phi]),
              gfx::Round16(r * cosTheta * gfx::degreeTables.sin[phi]), gfx::Round16(cosTheta * r)};
      ++k;
    }
  }
}

void MorphCoordinate(int16_t& current, int16_t target) {
  if (target > current) ++current;
  if (target < current) --current;
}

void MorphStep(const Point3* target) {
  Point3* current = As<Point3>(sphereState.current);
  for (uint16_t k = 0; k < kSpherePoints; ++k) {
    MorphCoordinate(current[k].x, target[k].x);
    MorphCoordinate(current[k].y, target[k].y);
    MorphCoordinate(current[k].z, target[k].z);
  }
}

void RotateAndPlot(uint16_t a) {
  const SphereState& s = sphereState;
  Point3* work = As<Point3>(s.work);
  gfx::RotateChain(As<Point3>(s.current), work, As<Point3>(s.copy), kSpherePoints, a);
  uint8_t* frame = gfx::Pixels(s.frame);
  for (uint16_t k = 0; k < kSpherePoints; ++k) PlotDot(frame, work[k].x, work[k].y, work[k].z);
}

// The counter runs 1 .. 101 .. 0 .. 101 ...; above the middle the dots walk to the sphere, below
// it to shape B, at the middle they rest.
void Morph() {
  SphereState& s = sphereState;
  if (s.morphCounter > kMorphTurn) s.morphDirection = -1;
  if (s.morphCounter == 0) s.morphDirection = 1;
  s.morphCounter = uint16_t(s.morphCounter + s.morphDirection);
  if (s.morphCounter > kMorphMiddle) MorphStep(As<Point3>(s.shapeA));
  if (s.morphCounter < kMorphMiddle) MorphStep(As<Point3>(s.shapeB));
}

}  // namespace

void DotsABegin() {
  SphereState& s = sphereState;
  s.frame = Allocate(gfx::kPixelBufferBytes);
  AllocateEach({&s.shapeA, &s.shapeB, &s.current, &s.work, &s.copy}, kSphereArrayBytes);
  FillBuffer(s.frame, 0);
  BuildShapes();
  SetDotsPalette();
  FillBuffer(s.frame, 0);
  const Point3* a = As<Point3>(s.shapeA);
  Point3* current = As<Point3>(s.current);
  for (uint16_t k = 0; k < kSpherePoints; ++k) current[k] = a[k];
  s.morphCounter = 0;
}

void DotsADraw(uint16_t a) {
  RotateAndPlot(a);
  gfx::TrailBlur4(gfx::Pixels(sphereState.frame));
}

void DotsAMorphDraw(uint16_t a) {
  RotateAndPlot(a);
  Morph();
  gfx::TrailBlur4(gfx::Pixels(sphereState.frame));
}

void DotsAFrame(uint16_t a) {
  DotsADraw(a);
  PresentAndClear(sphereState.frame);
}

void DotsAMorphFrame(uint16_t a) {
  DotsAMorphDraw(a);
  PresentAndClear(sphereState.frame);
}

void DotsAEnd() {
  SphereState& s = sphereState;
  Release(s.frame, gfx::kPixelBufferBytes);
  ReleaseEach({&s.shapeA, &s.shapeB, &s.current, &s.work, &s.copy}, kSphereArrayBytes);
}

}  // namespace scenes
