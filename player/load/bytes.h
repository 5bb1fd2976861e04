// A bounds-checked little-endian reader over a byte buffer: bytes past the end read as 0, so no
// header field can be read out of bounds whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrv {

struct ByteReader {
  const uint8_t* data;
  size_t size;

  uint8_t U8(size_t at) const { return at < size ? data[at] : 0; }
  int8_t S8(size_t at) const { return int8_t(U8(at)); }
  uint16_t U16(size_t at) const { return uint16_t(U8(at) | U8(at + 1) << 8); }
  uint32_t U32(size_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
};

}  // namespace zrv
