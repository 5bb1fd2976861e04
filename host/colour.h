// The DAC's 6-bit colour components as 8-bit ones, shared by everything that shows or stores the
// VGA picture, so the window and the recorded frames agree to the bit.
#pragma once

#include <array>
#include <cstdint>

namespace host {

// kDacTo8Bit[v] = v * 255 / 63 rounded to nearest; 255 * v is never an odd multiple of 31.5, so
// there are no ties. 0 -> 0, 63 -> 255.
constexpr std::array<uint8_t, 64> kDacTo8Bit = [] {
  std::array<uint8_t, 64> table{};
  for (int v = 0; v < 64; ++v) table[v] = uint8_t((v * 255 + 31) / 63);
  return table;
}();

}  // namespace host
