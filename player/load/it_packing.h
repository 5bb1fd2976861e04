// Impulse Tracker's compressed samples (IT 2.14, and 2.15 with its second delta): blocks of a
// length word and a bit stream of deltas whose width changes as the stream says, each block
// decoding to at most 32768 frames at 8 bits or 16384 at 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrv {

constexpr uint32_t kItBlockFrames8 = 0x8000;
constexpr uint32_t kItBlockFrames16 = 0x4000;

// Frames one block of a sample of bits 8 or 16 holds.
constexpr uint32_t ItBlockFrames(uint8_t bits) { return bits == 16 ? kItBlockFrames16 : kItBlockFrames8; }

// Decodes the bit stream of one block (its length word left out) into frames frames of signed
// little-endian data at out (1 or 2 bytes a frame); the 2.15 form (twice) sums the deltas twice.
// A stream that ends early or turns invalid leaves the rest of the block as 0. Returns the frames
// decoded from the stream.
uint32_t DecodeItBlock(const uint8_t* stream, size_t bytes, uint8_t* out, uint32_t frames, uint8_t bits, bool twice);

}  // namespace zrv
