// 256-colour PCX files as the show reads them: one 8-bit plane, run-length encoded rows of exactly
// the picture's width, and the colour table after a 0x0C marker at the end of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkassets {

struct Rgb8 {
  uint8_t r, g, b;  // 0..255 each
};
using Palette8 = std::array<Rgb8, 256>;

// Pixels are colour indices, row-major, width x height.
struct Picture {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;
  Palette8 palette{};

  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture MakePicture(uint16_t width, uint16_t height);

constexpr size_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxPaletteMarker = 0x0C;
constexpr size_t kPcxPaletteBytes = 768;
constexpr int kPcxMaxRun = 63;  // the count lives in the low six bits of a 0xC0 byte

// Throws std::invalid_argument for an empty or odd-width picture (PCX rows hold an even number of
// bytes, and the show's loader expects no padding) or a pixel count that does not match the size.
std::vector<uint8_t> EncodePcx(const Picture& picture);

}  // namespace mkassets
