// The S3M commands whose meaning hangs on their info byte (D, E, F and S), decoded into the
// internal effects: by the pattern converter, or by the replayer when the info byte is recalled
// from the channel's memory as it plays.
#pragma once

#include <cstdint>

#include "player/load/song.h"

namespace zrv {

struct S3mEffect {
  uint8_t type;
  uint8_t parameter;
};

// D: XY with X or Y 0 slides by the other, DxF is a fine slide up, DFy a fine slide down, and
// any other pair slides down by Y.
constexpr S3mEffect S3mVolumeSlide(uint8_t x) {
  uint8_t hi = x >> 4, lo = x & 15;
  if (hi == 0 || lo == 0) return {kFxVolumeSlide, x};
  if (lo == 15) return {kFxExtended, uint8_t(0xA0 + hi)};
  if (hi == 15) return {kFxExtended, uint8_t(0xB0 + lo)};
  return {kFxVolumeSlide, lo};
}

// E and F: Fy fine, Ey extra fine, anything else a portamento by x.
constexpr S3mEffect S3mPortamento(uint8_t x, bool up) {
  if ((x >> 4) == 15) return {kFxExtended, uint8_t((up ? 0x10 : 0x20) + (x & 15))};
  if ((x >> 4) == 14) return {up ? kFxExtraFinePortaUp : kFxExtraFinePortaDown, uint8_t(x & 15)};
  return {up ? kFxPortaUp : kFxPortaDown, x};
}

// Sxy by x: the extended effect it stands for (ORed with y); 0xFF = none. S8x pans.
constexpr uint8_t kS3mSpecialEffects[16] = {0xFF, 0x30, 0xFF, 0x40, 0x70, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0x60, 0xC0, 0xD0, 0xE0, 0xFF};
constexpr uint8_t kS3mPanning = 8;
constexpr S3mEffect S3mSpecial(uint8_t x) {
  if ((x >> 4) == kS3mPanning) return {kFxSetPanning4Bit, uint8_t(x & 15)};
  return {kFxExtended, uint8_t(kS3mSpecialEffects[x >> 4] | (x & 15))};
}

// The internal effect of a D, E, F or S command kept as written (kFxS3mVolumeSlide and on).
constexpr S3mEffect DecodeS3mCommand(uint8_t effect, uint8_t x) {
  switch (effect) {
    case kFxS3mVolumeSlide: return S3mVolumeSlide(x);
    case kFxS3mPortaDown: return S3mPortamento(x, false);
    case kFxS3mPortaUp: return S3mPortamento(x, true);
    case kFxS3mSpecial: return S3mSpecial(x);
    default: return {effect, x};
  }
}

// Command n (letters A = 1 .. X = 24) with info x as the internal effect; D, E and F with a zero
// info take remembered. Under ST3's memory D, E, F and S stay as written for the replayer.
S3mEffect TranslateS3mCommand(uint8_t n, uint8_t x, uint8_t remembered);

}  // namespace zrv
