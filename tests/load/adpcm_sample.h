// A 4-bit ADPCM sample for the loader tests: the table and nibbles a file holds, and the frames they
// decode to, worked out by hand.
#pragma once

#include <cstdint>
#include <vector>

namespace adpcmsample {

using Bytes = std::vector<uint8_t>;

// Deltas 0, 1, 3, 7, 15, 31, 63, 127, then -1, -3, -7, -15, -31, -63, -127, -128.
inline const Bytes kTable = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F,
                             0xFF, 0xFD, 0xF9, 0xF1, 0xE1, 0xC1, 0x81, 0x80};
// Ten frames, low nibble first: +127 +127 +1 -128 -1 +0 -31 -7 +3 -127.
inline const Bytes kNibbles = {0x77, 0xF1, 0x08, 0xAC, 0xE3};
// The running byte, wrapping at 256.
inline const Bytes kDecoded = {0x7F, 0xFE, 0xFF, 0x7F, 0x7E, 0x7E, 0x5F, 0x58, 0x5F, 0xE0};

inline Bytes Packed() {
  Bytes out = kTable;
  out.insert(out.end(), kNibbles.begin(), kNibbles.end());
  return out;
}

// The first n decoded frames, then zeros up to total.
inline Bytes DecodedThenSilence(size_t n, size_t total) {
  Bytes out(kDecoded.begin(), kDecoded.begin() + long(n));
  out.resize(total, 0);
  return out;
}

}  // namespace adpcmsample
