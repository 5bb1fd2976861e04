// Each star is drawn at the position projected before its move, so the picture lags its state by
// one frame, and a replaced star writes colour 0 at its old, maybe off-screen, wrapped offset.
#include "scenes/stars.h"

#include <algorithm>

#include "gfx/frame_clock.h"
#include "gfx/screen.h"
#include "platform/machine.h"
#include "scenes/common.h"

namespace scenes {

StarState starState;

namespace {

constexpr int16_t kMaxColumn = 310, kMaxRow = 198;
constexpr int16_t kNearest = 250;  // a star past 250 - s is too close

void Replace(gfx::Point3& star) {
  star.z = int16_t(gfx::RandomBelow(200) - 200);
  star.x = int16_t(gfx::RandomBelow(320) - 160);
  star.y = int16_t(gfx::RandomBelow(200) - 100);
}

uint8_t Brightness(int16_t z) { return z < 0 ? 0 : uint8_t(std::min(z / 2, 63)); }

}  // namespace

void StarsBegin() {
  StarState& s = starState;
  gfx::FadeOut(0, 255);
  FillBuffer(gfx::Screen, 0);
  s.frame = Allocate(gfx::kPixelBufferBytes);
  FillBuffer(s.frame, 0);
  for (uint8_t i = 0; i < 64; ++i) gfx::SetDacEntry(i, i, i, i);
  for (gfx::Point3& star : s.stars) {
    star.x = int16_t(gfx::RandomBelow(320) - 160);
    star.y = int16_t(gfx::RandomBelow(200) - 100);
    star.z = int16_t(gfx::RandomBelow(50));
  }
  gfx::RandomSeed = kStarSeed;
}

void StarsDraw(int16_t s) {
  uint8_t* frame = gfx::Pixels(starState.frame);
  for (gfx::Point3& star : starState.stars) {
    gfx::ScreenPos p = gfx::ProjectPoint(star.x, star.y, star.z, kStarPerspective);
    if (p.sy > kMaxRow || p.sy < 0 || p.sx > kMaxColumn || p.sx < 0 || star.z > kNearest - s) {
      Replace(star);
    } else {
      star.z = int16_t(star.z + s);
    }
    gfx::PutPixel(frame, p.sx, p.sy, Brightness(star.z));
  }
}

void StarsFrame() {
  int16_t s = 1;
  gfx::CatchUp([&] { s = int16_t(s + 1); });
  StarsDraw(s);
  PresentAndClear(starState.frame);
}

void StarsEnd() { Release(starState.frame, gfx::kPixelBufferBytes); }

}  // namespace scenes
