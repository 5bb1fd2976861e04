// The textured tunnel: per-pixel angle and depth indices computed once, a phase added to both
// every frame, and the lower half drawn as the upper half turned by 180 degrees.
#pragma once

#include <cstdint>

#include "gfx/screen.h"
#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kTunnelColumns = 320, kTunnelRows = 101;
constexpr uint16_t kTunnelTableBytes = kTunnelColumns * kTunnelRows;  // 32320, indexed x * 101 + y
constexpr uint32_t kTunnelTextureBytes = 256 * 256;

struct TunnelState {
  platform::FarPtr AngleTable{}, DistanceTable{};
  platform::FarPtr TunnelTexture{};  // texel (u, v) at v * 256 + u
  platform::FarPtr frame{};
  gfx::Palette texturePalette{};
};
extern TunnelState tunnelState;

void TunnelPrecalc();
void TunnelBegin();
void TunnelFrame(uint16_t t);
void TunnelEnd();

void TunnelRender(uint8_t p);
// The frame without its retrace wait and copy to the screen.
void TunnelDraw(uint16_t t);

}  // namespace scenes
