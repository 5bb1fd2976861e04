// The rose: a bloom of petals laid on a golden-angle spiral from the outside in, on a curved stem
// with thorns and serrated leaves, before a dark wine-coloured vignette with soft lights.
#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.h"
#include "font.h"
#include "picture_makers.h"

namespace mkassets {
namespace {

// The rose is painted in two stages around a shared Canvas. Each drawing function stores a
// material and a brightness for the pixels it covers, overwriting what was there, so the call
// order in MakeRose is the depth order, from the background up to the petals. Only the last loop
// picks colours: the material selects one of these four palette ranges and the brightness a place
// within it.
constexpr int kBackFirst = 1, kBackLast = 63;
constexpr int kRedFirst = 64, kRedLast = 159;
constexpr int kGreenFirst = 160, kGreenLast = 223;
constexpr int kGlintFirst = 224, kGlintLast = 255;

constexpr float kPi = 3.14159265f;
constexpr float kBloomX = 160.0f, kBloomY = 76.0f, kBloomR = 52.0f;
// Applied to the petals' vertical offsets and to their shape alike, so bloom and petals flatten
// together.
constexpr float kSquash = 0.78f;  // the bloom is seen slightly from the side

enum class Stuff : uint8_t { Back, Red, Green, Glint };

// Two parallel row-major arrays. Put limits the brightness but not the position: callers must keep
// x within 0..319 and y within 0..199.
struct Canvas {
  std::vector<Stuff> stuff = std::vector<Stuff>(320 * 200, Stuff::Back);
  std::vector<float> shade = std::vector<float>(320 * 200, 0.0f);
  void Put(int x, int y, Stuff s, float v) {
    stuff[static_cast<size_t>(y) * 320 + x] = s;
    shade[static_cast<size_t>(y) * 320 + x] = Clamp01(v);
  }
};

struct Point {
  float x, y;
};

// Cubic curve: t = 0 gives a and t = 1 gives d, while b and c only pull the curve towards
// themselves.
Point Bezier(Point a, Point b, Point c, Point d, float t) {
  const float u = 1.0f - t;
  return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
          u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// A leaf between base and tip: a lens whose edge carries small teeth, with a midrib and veins.
void DrawLeaf(Canvas& c, Point base, Point tip, float width, bool serrated) {
  // Base and tip must differ, because the axis is divided by its length.
  const float ax = tip.x - base.x, ay = tip.y - base.y;
  const float len = std::sqrt(ax * ax + ay * ay);
  const float ux = ax / len, uy = ay / len;
  // A margin of width is enough, since the outline's half-width never exceeds it; the clipping
  // keeps Put inside the picture.
  const int x0 = static_cast<int>(std::max(0.0f, std::min(base.x, tip.x) - width));
  const int x1 = static_cast<int>(std::min(319.0f, std::max(base.x, tip.x) + width));
  const int y0 = static_cast<int>(std::max(0.0f, std::min(base.y, tip.y) - width));
  const int y1 = static_cast<int>(std::min(199.0f, std::max(base.y, tip.y) + width));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float px = x + 0.5f - base.x, py = y + 0.5f - base.y;
      // s runs from 0 at the base to 1 at the tip, and q is the signed distance from the axis in
      // pixels. With base (0,0) and tip (10,0), the point (5,2) has s = 0.5 and q = 2.
      const float s = (px * ux + py * uy) / len;
      const float q = -px * uy + py * ux;
      if (s <= 0.0f || s >= 1.0f) continue;
      // The exponent 0.8 moves the widest place towards the base, to about 0.42 of the length.
      float w = width * std::pow(std::sin(kPi * std::pow(s, 0.8f)), 0.9f);
      // Fourteen teeth along the leaf: each starts at full width, narrows by up to a tenth, then
      // jumps back.
      if (serrated) w *= 1.0f - 0.1f * (s * 14.0f - std::floor(s * 14.0f));
      if (std::fabs(q) >= w) continue;
      const float across = q / w;
      // Distance to the nearest whole number, so veins run where the expression is whole. Further
      // from the midrib s must grow to match, which slants them towards the tip by about 0.13 of
      // the length.
      const float vein = std::fabs((s * 7.0f - std::fabs(across) * 0.9f) - std::round(s * 7.0f - std::fabs(across) * 0.9f));
      float v = 0.45f + 0.25f * across + 0.15f * (1.0f - s);
      if (std::fabs(q) < 0.7f) v += 0.3f;                    // midrib
      if (vein < 0.06f && std::fabs(across) > 0.1f) v += 0.12f;  // side veins
      if (std::fabs(across) > 0.9f) v -= 0.2f;                 // darker rim
      c.Put(x, y, Stuff::Green, v);
    }
  }
}

// A triangle of half-width 2.2 at the base, narrowing to nothing at the tip: halfway along it is
// 1.1 and the shade 0.4. The 3-pixel margin covers the base but is not clipped, so both points
// must lie well inside the picture.
void DrawThorn(Canvas& c, Point base, Point tip) {
  const float ax = tip.x - base.x, ay = tip.y - base.y;
  const float len2 = ax * ax + ay * ay;
  for (int y = static_cast<int>(std::min(base.y, tip.y)) - 3; y <= static_cast<int>(std::max(base.y, tip.y)) + 3; ++y) {
    for (int x = static_cast<int>(std::min(base.x, tip.x)) - 3; x <= static_cast<int>(std::max(base.x, tip.x)) + 3; ++x) {
      const float px = x + 0.5f - base.x, py = y + 0.5f - base.y;
      const float t = (px * ax + py * ay) / len2;
      const float q = std::fabs(-px * ay + py * ax) / std::sqrt(len2);
      if (t >= 0.0f && t <= 1.0f && q < 2.2f * (1.0f - t)) c.Put(x, y, Stuff::Green, 0.25f + 0.3f * (1.0f - t));
    }
  }
}

void DrawStem(Canvas& c) {
  // The curve starts beneath the petals and ends at y = 204, below the last row, so neither
  // rounded end of the tube shows.
  const Point a{160, 104}, b{148, 140}, cc{180, 168}, d{168, 204};
  constexpr int kSteps = 40;
  constexpr float kHalf = 3.4f;
  std::vector<Segment> stem;
  for (int i = 0; i < kSteps; ++i) {
    // Neighbouring pieces compute their shared joint from the same t, so the chain has no gaps.
    const Point p = Bezier(a, b, cc, d, static_cast<float>(i) / kSteps);
    const Point q = Bezier(a, b, cc, d, static_cast<float>(i + 1) / kSteps);
    stem.push_back({p.x, p.y, q.x, q.y});
  }
  for (int y = 100; y < 200; ++y) {
    for (int x = 130; x < 200; ++x) {
      const Nearest n = NearestStroke(stem, x + 0.5f, y + 0.5f, kHalf + 1.0f);
      if (n.distance >= kHalf) continue;
      const TubeNormal t = TubeAt(n, kHalf);
      // The core gets 0.72, the left edge about 0.44 and the right edge about 0.
      c.Put(x, y, Stuff::Green, 0.22f + 0.5f * t.nz - 0.22f * t.nx);  // lit from the left
    }
  }
  // Thorns start on the stem's centre line and are drawn after it, so their bases merge with it.
  DrawThorn(c, Bezier(a, b, cc, d, 0.3f), {150, 125});
  DrawThorn(c, Bezier(a, b, cc, d, 0.55f), {178, 148});
  DrawThorn(c, Bezier(a, b, cc, d, 0.8f), {166, 178});
}

void DrawPetals(Canvas& c) {
  constexpr int kPetals = 34;
  constexpr float kGoldenAngle = 2.39996323f;
  for (int i = 0; i < kPetals; ++i) {
    // From the first petal to the last, t goes from 0 to 1, the distance from the centre shrinks
    // from 27.5 to 1.5 and the radius from 31.2 to 5.2. Inner petals therefore come later and
    // cover the outer ones.
    const float t = static_cast<float>(i) / (kPetals - 1);
    const float a = i * kGoldenAngle + 0.4f;
    const float dist = kBloomR * 0.5f * std::pow(1.0f - t, 0.85f) + 1.5f;
    const float radius = kBloomR * (0.5f * std::pow(1.0f - t, 0.7f) + 0.1f);
    const float cx = kBloomX + std::cos(a) * dist, cy = kBloomY + std::sin(a) * dist * kSquash;
    const float dirX = std::cos(a), dirY = std::sin(a);
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y) {
      for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
        if (x < 0 || x >= 320 || y < 0 || y >= 200) continue;
        // Undoing the squash lets a plain circle test draw an ellipse 0.78 times as tall as it is
        // wide.
        const float u = x + 0.5f - cx, v = (y + 0.5f - cy) / kSquash;
        const float r = std::sqrt(u * u + v * v) / radius;
        if (r >= 1.0f) continue;
        // Cosine of the angle to the petal's own direction: 1 on the side away from the bloom's
        // centre, -1 towards it. The petal's middle has no direction and takes 0.
        const float outward = r > 0.0f ? (u * dirX + v * dirY) / (r * radius) : 0.0f;
        // The rolled rim away from the centre catches the light; the base lies in the shadow
        // of the petals above it.
        float s = 0.22f + 0.42f * r * (0.55f + 0.45f * outward);
        s += 0.32f * Smoothstep(0.8f, 0.95f, r) * (0.6f + 0.4f * outward);
        // Light from the upper left: a pixel 26 left of and 26 above the bloom's centre gains 0.1.
        s += 0.1f * (-(x - kBloomX) - (y - kBloomY)) / kBloomR;
        // Inner petals sit deeper and are darker, the last by a factor of 0.7.
        s *= 1.0f - 0.3f * t * t;
        // A dark outline parts overlapping petals. It replaces the sum, so it must follow the
        // other shading steps.
        if (r > 0.965f) s = 0.1f;
        c.Put(x, y, Stuff::Red, s);
      }
    }
  }
}

void DrawBackground(Canvas& c) {
  Random random(0x5EED0003u);
  struct Light {
    float x, y, r, v;
  };
  std::vector<Light> lights;
  for (int i = 0; i < 22; ++i)
    lights.push_back({random.Unit() * 320.0f, random.Unit() * 200.0f, 6.0f + random.Unit() * 16.0f, 0.1f + 0.15f * random.Unit()});
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const float dx = (x - 160.0f) / 170.0f, dy = (y - 90.0f) / 120.0f;
      // Brightest at (160, 90) with 0.62, falling to about 0.13 at 170 pixels to either side.
      float v = 0.62f * std::exp(-(dx * dx + dy * dy) * 1.6f);
      for (const Light& l : lights) {
        const float d = std::hypot(x - l.x, y - l.y) / l.r;
        // The fourth power keeps a light nearly flat inside, 0.94 of its strength at half its
        // radius, yet brings it to 0 at the rim without a step.
        if (d < 1.0f) v += l.v * (1.0f - d * d * d * d);
      }
      // Each pixel is written here, so the background has to be drawn before everything else.
      c.Put(x, y, Stuff::Back, v);
    }
  }
  for (int i = 0; i < 40; ++i) {
    // The margin of 2 keeps the four neighbours set below inside the picture.
    const int x = 2 + random.Below(316), y = 2 + random.Below(196);
    c.Put(x, y, Stuff::Glint, 0.8f);
    for (auto [ox, oy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) c.Put(x + ox, y + oy, Stuff::Glint, 0.3f);
  }
}

}  // namespace

Picture MakeRose() {
  Picture pic = MakePicture(320, 200);
  Ramp(pic.palette, kBackFirst, kBackLast, {{0.0f, 0, 0, 0}, {0.5f, 54, 0, 24}, {1.0f, 130, 34, 76}});
  Ramp(pic.palette, kRedFirst, kRedLast,
       {{0.0f, 18, 0, 4}, {0.3f, 108, 0, 14}, {0.6f, 200, 14, 30}, {0.85f, 250, 70, 80}, {1.0f, 255, 196, 190}});
  Ramp(pic.palette, kGreenFirst, kGreenLast,
       {{0.0f, 0, 10, 0}, {0.4f, 20, 80, 16}, {0.75f, 84, 160, 40}, {1.0f, 200, 240, 120}});
  Ramp(pic.palette, kGlintFirst, kGlintLast, {{0.0f, 120, 40, 80}, {1.0f, 255, 240, 250}});

  Canvas c;
  DrawBackground(c);
  DrawStem(c);
  DrawLeaf(c, {158, 140}, {104, 128}, 15.0f, true);
  DrawLeaf(c, {176, 166}, {232, 150}, 16.0f, true);
  DrawLeaf(c, {170, 186}, {206, 196}, 8.0f, true);
  // Sepals under the bloom, pointing down and out.
  for (int k = 0; k < 5; ++k) {
    // The angles run from 27 to 153 degrees in steps of 31.5. Since y grows downwards, all five
    // point below the bloom.
    const float a = kPi * (0.15f + 0.175f * k);
    DrawLeaf(c, {kBloomX, kBloomY + 22.0f}, {kBloomX + std::cos(a) * 50.0f, kBloomY + 22.0f + std::sin(a) * 26.0f}, 6.0f, false);
  }
  // Drawn last to cover the top of the stem and the bases of the sepals.
  DrawPetals(c);

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t i = static_cast<size_t>(y) * 320 + x;
      const float v = c.shade[i];
      switch (c.stuff[i]) {
        // Index 0 lies outside the four ranges and keeps the palette's initial black, which the
        // darkest background uses.
        case Stuff::Back: pic.pixels[i] = v < 0.02f ? 0 : RampIndex(kBackFirst, kBackLast, v, x, y); break;
        case Stuff::Red: pic.pixels[i] = RampIndex(kRedFirst, kRedLast, v, x, y); break;
        case Stuff::Green: pic.pixels[i] = RampIndex(kGreenFirst, kGreenLast, v, x, y); break;
        case Stuff::Glint: pic.pixels[i] = RampIndex(kGlintFirst, kGlintLast, v, x, y); break;
      }
    }
  }
  return pic;
}

}  // namespace mkassets
