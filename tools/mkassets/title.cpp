// The title picture: QUORV in chrome over a sunset with a striped sun, a mountain range and a
// glowing perspective grid. It slides in bottom edge first, so the grid is what appears first.
#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "font.h"
#include "picture_makers.h"

namespace mkassets {
namespace {

constexpr int kSkyFirst = 1, kSkyLast = 95;
constexpr int kSunFirst = 96, kSunLast = 127;
constexpr int kHillFirst = 128, kHillLast = 159;
constexpr int kFloorFirst = 160, kFloorLast = 191;
constexpr int kChromeFirst = 192, kChromeLast = 254;
constexpr int kRim = 255;

constexpr float kHorizon = 128.0f;
constexpr float kFocal = 72.0f;  // floor row 200 lies one unit below the eye, one unit ahead

void TitlePalette(Palette8& p) {
  Ramp(p, kSkyFirst, kSkyLast,
       {{0.0f, 6, 0, 24}, {0.45f, 60, 8, 92}, {0.8f, 190, 36, 124}, {1.0f, 255, 136, 64}});
  Ramp(p, kSunFirst, kSunLast, {{0.0f, 255, 236, 96}, {0.5f, 255, 140, 72}, {1.0f, 255, 52, 140}});
  Ramp(p, kHillFirst, kHillLast, {{0.0f, 12, 0, 28}, {0.6f, 52, 8, 84}, {1.0f, 160, 60, 170}});
  Ramp(p, kFloorFirst, kFloorLast,
       {{0.0f, 14, 0, 30}, {0.4f, 120, 10, 140}, {0.75f, 255, 60, 200}, {1.0f, 255, 220, 255}});
  Ramp(p, kChromeFirst, kChromeLast,
       {{0.0f, 16, 20, 80}, {0.3f, 40, 190, 255}, {0.48f, 240, 255, 255}, {0.5f, 255, 255, 255},
        {0.53f, 80, 10, 90}, {0.75f, 230, 60, 170}, {1.0f, 255, 230, 150}});
  p[kRim] = {12, 0, 24};
}

float RidgeHeight(float x, float scale, uint32_t seed) {
  return scale * TileFractal(x / 48.0f, 0.5f, 32, 4, seed);
}

// Shade of the grid at a floor pixel: lines every unit across and every unit in depth,
// each as wide as about one pixel however far away it is.
float GridShade(float px, float py) {
  const float below = py - kHorizon;
  const float z = kFocal / below;                    // depth of this row
  const float dzdy = kFocal / (below * below);       // depth change per row
  const float wx = (px - 160.0f) * z / kFocal * 4.0f;  // four grid cells per unit of depth
  const float dxdp = z / kFocal * 4.0f;
  const float depthLine = std::fabs(z * 2.0f - std::round(z * 2.0f)) / (dzdy * 2.0f);
  const float sideLine = std::fabs(wx - std::round(wx)) / dxdp;
  const float line = std::max(std::exp(-depthLine * depthLine / 0.7f), std::exp(-sideLine * sideLine / 0.5f));
  // Far away the lines crowd closer than a pixel: let them melt into a glowing haze instead.
  const float fade = Smoothstep(4.0f, 30.0f, below);
  const float haze = 0.45f * std::exp(-below / 9.0f);
  const float sunTrail = 0.3f * std::exp(-std::fabs(px - 160.0f) / 22.0f) * std::exp(-below / 40.0f);
  return Clamp01(0.08f + line * fade * fade * 0.9f + haze + sunTrail);
}

}  // namespace

Picture MakeTitle() {
  Picture pic = MakePicture(320, 200);
  TitlePalette(pic.palette);

  const TextStyle style{10.0f, 1.6f, 0.12f};
  const std::string title = "QUORV";
  const float halfWidth = 6.5f;
  const float width = TextWidth(title, style) + kGlyphHeight * style.slant * style.unit;
  const float left = (320.0f - width) / 2.0f, top = 20.0f;
  const std::vector<Segment> strokes = LayoutText(title, left, top, style);
  const float letterHeight = kGlyphHeight * style.unit + 2.0f * halfWidth;

  Random stars(0x5EED0002u);
  std::vector<uint8_t> starField(pic.pixels.size(), 0);
  for (int i = 0; i < 90; ++i) {
    const int x = stars.Below(320), y = stars.Below(80);
    starField[static_cast<size_t>(y) * 320 + x] = 1;
  }

  const float sunX = 160.0f, sunY = 108.0f, sunR = 44.0f;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const Nearest n = NearestStroke(strokes, px, py, 40.0f);
      if (n.distance < halfWidth) {
        const TubeNormal t = TubeAt(n, halfWidth);
        const float v = (py - (top - halfWidth)) / letterHeight + 0.3f * t.ny - 0.05f * t.nx;
        pic.At(x, y) = static_cast<uint8_t>(kChromeFirst + std::lround(Clamp01(v) * (kChromeLast - kChromeFirst)));
        continue;
      }
      if (n.distance < halfWidth + 1.5f) {
        pic.At(x, y) = kRim;
        continue;
      }
      if (py >= kHorizon) {
        pic.At(x, y) = RampIndex(kFloorFirst, kFloorLast, GridShade(px, py), x, y);
        continue;
      }
      const float nearRidge = kHorizon - 4.0f - RidgeHeight(px, 16.0f, 0xB0B1u);
      const float farRidge = kHorizon - 10.0f - RidgeHeight(px + 400.0f, 30.0f, 0xB0B2u);
      if (py > nearRidge) {
        const float rim = std::exp(-(py - nearRidge) / 2.0f);
        pic.At(x, y) = RampIndex(kHillFirst, kHillLast, 0.05f + 0.45f * rim, x, y);
        continue;
      }
      const float dx = px - sunX, dy = py - sunY;
      const float sunDist = std::sqrt(dx * dx + dy * dy);
      // Stripes cut the lower half of the sun, thicker towards its bottom.
      const bool stripe = dy > 0.0f && std::fmod(dy, 9.0f) < 1.0f + dy / 9.0f;
      const bool inSun = sunDist < sunR && !stripe;
      if (py > farRidge && !(inSun && py < farRidge + 2.0f)) {
        const float rim = std::exp(-(py - farRidge) / 3.0f);
        pic.At(x, y) = RampIndex(kHillFirst, kHillLast, 0.35f + 0.45f * rim, x, y);
        continue;
      }
      if (inSun) {
        pic.At(x, y) = RampIndex(kSunFirst, kSunLast, (py - (sunY - sunR)) / (2.0f * sunR), x, y);
        continue;
      }
      const float glow = 0.22f * std::exp(-(n.distance - halfWidth) / 10.0f) + 0.25f * std::exp(-std::max(0.0f, sunDist - sunR) / 18.0f);
      if (starField[static_cast<size_t>(y) * 320 + x]) {
        pic.At(x, y) = static_cast<uint8_t>(kSkyLast - 10);
        continue;
      }
      pic.At(x, y) = RampIndex(kSkyFirst, kSkyLast, std::pow(py / kHorizon, 1.6f) + glow, x, y);
    }
  }
  return pic;
}

}  // namespace mkassets
