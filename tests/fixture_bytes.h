// Little-endian writers for the files the tests build byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixturebytes {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}
// At most width characters of s, over what the bytes hold.
inline void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t width) {
  for (size_t i = 0; i < width && i < s.size(); ++i) b[at + i] = uint8_t(s[i]);
}

}  // namespace fixturebytes
