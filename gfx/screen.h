// The thin layer between the effects and the VGA: display modes, the retrace wait that paces every
// frame, the colour table (DAC) with the two 64-step fades, and the block copy of finished frames.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/memory.h"

namespace gfx {

using platform::FarPtr;

struct Rgb {
  uint8_t r, g, b;  // 0..63 each
};
using Palette = std::array<Rgb, 256>;
static_assert(sizeof(Palette) == 768);

// A PixelBuffer is 320 x 200 bytes, row-major, reached through a far pointer (offsets within it
// are 16-bit). Screen is the visible one.
constexpr uint16_t kBufferWidth = 320;
constexpr uint16_t kBufferHeight = 200;
constexpr uint16_t kPixelBufferBytes = 64000;
constexpr FarPtr Screen = platform::kVideoMemory;
constexpr int kFadeSteps = 64;
// A poll of the status register takes at least one bus cycle, so a frame holds at most about 14,300
// of them; a retrace wait gives up after a second's worth.
constexpr uint32_t kRetracePollLimit = uint32_t(platform::kNanosPerSecond / platform::kPortAccessNanos);

inline uint8_t* Pixels(FarPtr buffer) { return platform::RealPtr(buffer); }

void SetVideoMode(uint8_t mode);
void WaitRetrace();
void SetDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void ReadDac(Palette& pal);
void WriteDac(const Palette& pal);
void FadeOut(uint8_t first, uint8_t last);
void FadeTo(uint8_t first, uint8_t last, const Palette& target);
void BlockCopy(FarPtr src, FarPtr dst, uint16_t count);

}  // namespace gfx
