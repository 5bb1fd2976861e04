// The tunnel's tables hold, for the upper half of the screen, an angle index (the arctangent covers
// half a turn, so it runs twice round the centre) and a depth index 10000 / distance. A frame only
// adds the phase to both and fetches texels; no floating point at frame time.
#include "scenes/tunnel.h"

#include <cmath>
#include <cstring>

#include "gfx/pcx.h"
#include "gfx/primitives.h"
#include "gfx/wide_loops.h"
#include "platform/machine.h"
#include "scenes/common.h"

namespace scenes {

TunnelState tunnelState;

namespace {

constexpr uint16_t kCentreX = 160, kCentreY = 100;
constexpr uint16_t kFirstRow = 40, kLastRow = 100;
constexpr uint16_t kFirstColumn = 5, kLastColumn = 315;
constexpr uint16_t kMirrorBytes = 31680;  // 99 rows: bytes 1..31680 reappear turned at 63999..32320
constexpr uint16_t kMirroredFrom = gfx::kPixelBufferBytes - kMirrorBytes;  // the mirror writes all from here on
constexpr long double kDepthScale = 10000;

// frame[64000 - k] = frame[k] for k = 1 .. 31680, eight bytes at a time: a byte-swapped word holds
// its eight bytes in reverse order.
QUORV_WIDE_LOOPS void MirrorUpperHalf(uint8_t* frame) {
  static_assert(kMirrorBytes % 8 == 0);
  for (int k = 1; k <= kMirrorBytes; k += 8) {
    uint64_t word;
    std::memcpy(&word, frame + k, sizeof word);
    word = __builtin_bswap64(word);
    std::memcpy(frame + gfx::kPixelBufferBytes - k - 7, &word, sizeof word);
  }
}

}  // namespace

void TunnelPrecalc() {
  TunnelState& s = tunnelState;
  s.AngleTable = Allocate(kTunnelTableBytes);
  s.DistanceTable = Allocate(kTunnelTableBytes);
  uint8_t* angles = gfx::Pixels(s.AngleTable);
  uint8_t* distances = gfx::Pixels(s.DistanceTable);
  for (int y = 0; y < kTunnelRows; ++y) {
    for (int x = 0; x < kTunnelColumns; ++x) {
      int32_t dy = y - kCentreY, dx = x - kCentreX;
      double d = double(std::sqrt((long double)(dy * dy + dx * dx)));
      double a = x == kCentreX ? double(gfx::kPi / 2) : double(std::atan((long double)dy / dx));
      if (y >= kCentreY) a = double(gfx::kPi + a);  // the centre row
      int32_t ai = gfx::Round((long double)a * 256 / gfx::kPi);
      int32_t di = 0;
      if (d > 0) {
        di = gfx::Round(kDepthScale / d);
      } else {
        ai = 0;
      }
      // Low bytes of the two's-complement values: negative angles wrap into 128..255.
      angles[x * kTunnelRows + y] = uint8_t(ai);
      distances[x * kTunnelRows + y] = uint8_t(di);
    }
  }
}

void TunnelBegin() {
  TunnelState& s = tunnelState;
  FillBuffer(gfx::Screen, 0);
  s.TunnelTexture = Allocate(kTunnelTextureBytes);
  s.frame = Allocate(gfx::kPixelBufferBytes);
  gfx::LoadPcx("fugtext.pcx", s.TunnelTexture, kTunnelTextureBytes, 256, 256, 256, 0, 0, s.texturePalette);
  gfx::WriteDac(s.texturePalette);
}

QUORV_WIDE_LOOPS void TunnelRender(uint8_t p) {
  const TunnelState& s = tunnelState;
  const uint8_t* angles = gfx::Pixels(s.AngleTable);
  const uint8_t* distances = gfx::Pixels(s.DistanceTable);
  const uint8_t* texture = gfx::Pixels(s.TunnelTexture);
  uint8_t* frame = gfx::Pixels(s.frame);
  // Column by column, the order the tables are stored in; the texel offsets of a column are
  // worked out together first, which vectorises.
  constexpr int kRows = kLastRow - kFirstRow + 1;
  for (int column = kFirstColumn; column <= kLastColumn; ++column) {
    const uint8_t* angle = angles + column * kTunnelRows + kFirstRow;
    const uint8_t* distance = distances + column * kTunnelRows + kFirstRow;
    uint16_t offset[kRows];
    for (int k = 0; k < kRows; ++k) offset[k] = uint16_t(uint8_t(distance[k] + p) << 8 | uint8_t(angle[k] + p));
    uint8_t* pixel = frame + kFirstRow * gfx::kBufferWidth + column;
    for (int k = 0; k < kRows; ++k) pixel[k * gfx::kBufferWidth] = texture[offset[k]];
  }
  MirrorUpperHalf(frame);
}

void TunnelDraw(uint16_t t) {
  FillBuffer(tunnelState.frame, 0, kMirroredFrom);
  TunnelRender(uint8_t(t));
}

void TunnelFrame(uint16_t t) {
  TunnelDraw(t);
  PresentFrame(tunnelState.frame);
}

void TunnelEnd() {
  TunnelState& s = tunnelState;
  Release(s.TunnelTexture, kTunnelTextureBytes);
  Release(s.AngleTable, kTunnelTableBytes);
  Release(s.DistanceTable, kTunnelTableBytes);
  Release(s.frame, gfx::kPixelBufferBytes);
}

}  // namespace scenes
