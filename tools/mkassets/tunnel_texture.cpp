// The tunnel's 256 x 256 texture: bevelled steel panels in a brick bond with glowing seams and
// rivets. Every feature repeats with a period that divides 256, so the texture wraps seamlessly
// in angle and in depth.
#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "picture_makers.h"

namespace mkassets {
namespace {

constexpr int kSize = 256;
constexpr int kPanel = 32;  // 8 panels across and down
constexpr int kMetalFirst = 1, kMetalLast = 159;
constexpr int kGlowFirst = 160, kGlowLast = 255;

uint32_t PanelHash(int col, int row) {
  uint32_t h = static_cast<uint32_t>(col * 73856093) ^ static_cast<uint32_t>(row * 19349663);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

}  // namespace

Picture MakeTunnelTexture() {
  Picture pic = MakePicture(kSize, kSize);
  Ramp(pic.palette, kMetalFirst, kMetalLast,
       {{0.0f, 4, 6, 14}, {0.35f, 40, 52, 80}, {0.7f, 110, 128, 160}, {1.0f, 220, 230, 245}});
  Ramp(pic.palette, kGlowFirst, kGlowLast,
       {{0.0f, 0, 30, 40}, {0.5f, 0, 170, 200}, {0.85f, 120, 240, 255}, {1.0f, 255, 255, 255}});

  for (int v = 0; v < kSize; ++v) {
    const int row = v / kPanel;
    const int shift = (row % 2) * (kPanel / 2);  // brick bond: odd rows move half a panel
    for (int u = 0; u < kSize; ++u) {
      const int us = (u + shift) % kSize;
      const int col = us / kPanel;
      const float lx = static_cast<float>(us % kPanel) + 0.5f, ly = static_cast<float>(v % kPanel) + 0.5f;
      const float edge = std::min({lx, kPanel - lx, ly, kPanel - ly});
      const uint32_t h = PanelHash(col, row);

      if (edge < 1.5f) {
        // Seams glow, brightest where the seam of one row meets those of the next.
        const float cross = std::min(lx, kPanel - lx) < 2.0f && std::min(ly, kPanel - ly) < 2.0f ? 0.25f : 0.0f;
        const float pulse = 0.1f * std::sin(2.0f * 3.14159265f * u / 64.0f);
        pic.At(u, v) = RampIndex(kGlowFirst, kGlowLast, 0.55f + cross + pulse, u, v);
        continue;
      }
      const float grain = TileFractal(u / 16.0f, v / 16.0f, kSize / 16, 4, 0xFE77u);
      float shade = 0.42f + 0.14f * static_cast<float>(h % 5) / 4.0f + 0.18f * (grain - 0.5f);
      if (edge < 5.0f) {
        // Bevel lit from the top left: top and left faces bright, bottom and right dark.
        const float nearLeft = lx < 5.0f, nearTop = ly < 5.0f;
        const float nearRight = kPanel - lx < 5.0f, nearBottom = kPanel - ly < 5.0f;
        shade += 0.28f * (nearLeft + nearTop) - 0.24f * (nearRight + nearBottom);
      }
      // Rivets near the corners, and a round port in the middle of every third panel.
      for (float cx : {6.5f, kPanel - 6.5f}) {
        for (float cy : {6.5f, kPanel - 6.5f}) {
          const float d = std::hypot(lx - cx, ly - cy);
          if (d < 2.2f) shade = 0.35f + 0.5f * Clamp01(1.0f - (lx - cx + ly - cy + 2.2f) / 4.4f);
        }
      }
      const float port = std::hypot(lx - kPanel / 2.0f, ly - kPanel / 2.0f);
      if (h % 3 == 0 && port < 7.0f) {
        if (port < 5.0f) {
          pic.At(u, v) = RampIndex(kGlowFirst, kGlowLast, 0.3f + 0.5f * (1.0f - port / 5.0f), u, v);
          continue;
        }
        shade = 0.15f;
      }
      pic.At(u, v) = RampIndex(kMetalFirst, kMetalLast, shade, u, v);
    }
  }
  return pic;
}

}  // namespace mkassets
