// Sample data: lengths and loops normalised for the chosen store, the data read, converted to
// signed form and given its 512-byte tail in conventional memory, EMS or XMS, and the addresses
// the mixer reads.
#pragma once

#include <cstdint>

namespace zrv {

// Stored lengths, loop modes and the 16-bit flag for the store just chosen.
void PrepareSamples();
// Reads every playable sample into the store; PlayerError on failure.
void LoadSamples();
// Conventional memory and EMS: end and loop addresses as offsets within the sample's segment.
void SetUpSampleAddresses();

// The conversions, on n bytes in place.
// Unsigned to signed: (b + 0x80) mod 256 for 8-bit data; for 16-bit data only each word's high byte
// changes, since adding 0x80 to the low bytes too would put an error of 128 on every sample.
void ConvertUnsigned(uint8_t* data, uint32_t n, uint8_t bits);
void DecodeDelta8(uint8_t* data, uint32_t n);
// n / 2 little-endian delta words become n / 2 bytes (high bytes of the sums) from the start.
void DecodeDelta16To8(uint8_t* data, uint32_t n);
void DecodeDelta16(uint8_t* data, uint32_t n);

// 4-bit ADPCM: a table of 16 signed deltas, then two nibbles a byte, the low one first, each the
// index of the delta to add to a running byte that starts at 0. Bytes in the file for n frames:
uint32_t Adpcm4Bytes(uint32_t n);
// Decodes n frames from the table and nibbles at packed into out; out may lie before packed in the
// same buffer as long as it ends before the nibbles still to be read.
void DecodeAdpcm4(const uint8_t* packed, uint8_t* out, uint32_t n);

}  // namespace zrv
