// The group logo: ZELTARON in chrome tube letters with a violet glow over a faint nebula, and the
// small gold "presents" that follows it in the middle of a black screen.
#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "font.h"
#include "picture_makers.h"

namespace mkassets {
namespace {

constexpr int kGlowFirst = 1, kGlowLast = 95;      // black through violet to pale pink
constexpr int kChromeFirst = 96, kChromeLast = 159;  // sky above the horizon line, earth below

void LogoPalette(Palette8& p) {
  Ramp(p, kGlowFirst, kGlowLast,
       {{0.0f, 0, 0, 0}, {0.25f, 14, 10, 48}, {0.55f, 80, 36, 150}, {0.8f, 200, 110, 240}, {1.0f, 255, 232, 255}});
  Ramp(p, kChromeFirst, kChromeLast,
       {{0.0f, 24, 36, 96}, {0.3f, 96, 150, 230}, {0.47f, 235, 245, 255}, {0.5f, 255, 255, 255},
        {0.53f, 70, 36, 20}, {0.7f, 150, 80, 40}, {1.0f, 255, 200, 120}});
}

}  // namespace

Picture MakeLogo() {
  Picture pic = MakePicture(320, 200);
  LogoPalette(pic.palette);

  const TextStyle style{6.0f, 1.6f, 0.18f};
  const std::string name = "ZELTARON";
  const float halfWidth = 5.0f;
  const float width = TextWidth(name, style) + kGlyphHeight * style.slant * style.unit;
  const float left = (320.0f - width) / 2.0f, top = 100.0f - kGlyphHeight * style.unit / 2.0f - 6.0f;
  const std::vector<Segment> strokes = LayoutText(name, left, top, style);
  const float letterHeight = kGlyphHeight * style.unit + 2.0f * halfWidth;

  Random stars(0x5EED0001u);
  std::vector<uint8_t> starField(pic.pixels.size(), 0);
  for (int i = 0; i < 260; ++i) {
    const int x = stars.Below(320), y = stars.Below(200);
    starField[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(40 + stars.Below(56));
  }

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const Nearest n = NearestStroke(strokes, px, py, 60.0f);
      if (n.distance < halfWidth) {
        const TubeNormal t = TubeAt(n, halfWidth);
        // Chrome: the letter's height picks sky or earth, the tube's slope bends the horizon.
        const float v = (py - (top - halfWidth)) / letterHeight + 0.28f * t.ny - 0.05f * t.nx;
        pic.At(x, y) = static_cast<uint8_t>(kChromeFirst + std::lround(Clamp01(v) * (kChromeLast - kChromeFirst)));
        continue;
      }
      if (n.distance < halfWidth + 1.3f) {
        pic.At(x, y) = kGlowFirst;  // dark rim that parts chrome from glow
        continue;
      }
      const float glow = 0.85f * std::exp(-(n.distance - halfWidth) / 11.0f);
      const float streak = 0.35f * std::exp(-std::fabs(py - 100.0f) / 3.0f) * std::exp(-std::fabs(px - 160.0f) / 120.0f);
      const float nebula = 0.22f * Smoothstep(0.45f, 0.9f, TileFractal(px / 40.0f, py / 40.0f, 64, 4, 0xA11CEu));
      float shade = std::max({glow, streak, nebula});
      shade = std::max(shade, starField[static_cast<size_t>(y) * 320 + x] / 95.0f);
      pic.At(x, y) = shade < 0.02f ? 0 : RampIndex(kGlowFirst, kGlowLast, shade, x, y);
    }
  }
  return pic;
}

Picture MakePresents() {
  Picture pic = MakePicture(102, 32);
  Ramp(pic.palette, 1, 63, {{0.0f, 20, 10, 0}, {0.45f, 150, 90, 20}, {0.8f, 240, 190, 70}, {1.0f, 255, 250, 210}});

  const TextStyle style{2.1f, 1.6f, 0.0f};
  const std::string word = "PRESENTS";
  const float halfWidth = 1.35f;
  const float left = (102.0f - TextWidth(word, style)) / 2.0f, top = 16.0f - 3.0f * style.unit;
  const std::vector<Segment> strokes = LayoutText(word, left, top, style);

  constexpr int kSub = 4;  // 4 x 4 samples per pixel soften the small letters
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 102; ++x) {
      float light = 0.0f;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const float px = x + (sx + 0.5f) / kSub, py = y + (sy + 0.5f) / kSub;
          const Nearest n = NearestStroke(strokes, px, py, 4.0f);
          if (n.distance < halfWidth) {
            const TubeNormal t = TubeAt(n, halfWidth);
            light += 0.35f + 0.65f * Clamp01(0.8f * t.nz - 0.5f * t.ny - 0.3f * t.nx);
          }
        }
      }
      light /= kSub * kSub;
      // Two thin rules above and below the word, fading towards their ends.
      const float rule = (y == 5 || y == 26) ? 0.55f * Smoothstep(49.0f, 20.0f, std::fabs(x - 50.5f)) : 0.0f;
      const float shade = std::max(light, rule);
      pic.At(x, y) = shade < 0.03f ? 0 : static_cast<uint8_t>(1 + std::lround(shade * 62.0f));
    }
  }
  return pic;
}

}  // namespace mkassets
