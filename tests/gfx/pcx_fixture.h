// Small PCX pictures written by the tests themselves, a scratch directory to hold them, and a
// sentinel fill of memory so that a write outside a buffer shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "tests/temp_file.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;
using Rgb8 = std::array<uint8_t, 768>;  // 8-bit colours as a PCX file holds them

constexpr uint8_t kSentinel = 0xA5;

// Run-length encoding of one row at a time (no run crosses a row end), as usual writers do.
inline Bytes EncodeRows(const Bytes& pixels, uint16_t width) {
  Bytes out;
  for (size_t rowStart = 0; rowStart < pixels.size(); rowStart += width) {
    size_t end = std::min(pixels.size(), rowStart + width);
    for (size_t i = rowStart; i < end;) {
      size_t run = 1;
      while (i + run < end && run < 63 && pixels[i + run] == pixels[i]) ++run;
      if (run > 1 || pixels[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
      out.push_back(pixels[i]);
      i += run;
    }
  }
  return out;
}

// A whole file: 128 header bytes, the encoded pixels as given, the marker and the colours.
inline Bytes PcxFile(const Bytes& encoded, const Rgb8& colours) {
  Bytes file(128, 0);
  file[0] = 0x0A;  // manufacturer
  file[1] = 5;     // version
  file[2] = 1;     // run-length encoding
  file[3] = 8;     // bits per pixel
  for (uint8_t b : encoded) file.push_back(b);
  file.push_back(0x0C);
  for (uint8_t c : colours) file.push_back(c);
  return file;
}

inline Rgb8 Colours(uint8_t seed) {
  Rgb8 c;
  for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i * 7 + seed);
  return c;
}

inline Bytes Pattern(size_t count, uint8_t seed) {
  Bytes p(count);
  for (size_t i = 0; i < count; ++i) p[i] = uint8_t((i * 31 + i / 320 * 17 + seed) % 251);
  return p;
}

// A scratch directory, removed with everything in it at the end of the test.
struct ScratchDir {
  testfiles::ScratchDir dir{"quorv-gfx"};
  std::string path = dir.Path().string();
  void Write(const std::string& name, const Bytes& bytes) const {
    std::FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

// Linear memory [from, to) filled with the sentinel.
inline void FillSentinel(uint32_t from, uint32_t to) {
  for (uint32_t a = from; a < to; ++a) platform::memory->bytes[a] = kSentinel;
}

struct Block {
  platform::FarPtr start;
  uint32_t size;
};

// The first address of [from, to) outside the blocks that lost the sentinel, or -1.
inline int64_t FirstChangedOutside(uint32_t from, uint32_t to, const std::vector<Block>& blocks) {
  for (uint32_t a = from; a < to; ++a) {
    bool inside = false;
    for (const Block& b : blocks) {
      uint32_t s = platform::Linear(b.start);
      if (a >= s && a < s + b.size) inside = true;
    }
    if (!inside && platform::memory->bytes[a] != kSentinel) return a;
  }
  return -1;
}

}  // namespace fixture
