// PCX decoding through the DOS file services. The file is read front to back in small chunks
// through a heap block; the pixel stream is bounded by the colour table at the end, so a damaged
// file can neither run the decoder past its data nor make it write outside the destination.
#include "gfx/pcx.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace gfx {
namespace {

constexpr uint16_t kChunkBytes = 4096;
constexpr uint8_t kRunMark = 0xC0;  // both top bits set: a run of (b AND 63) copies of the next byte
constexpr uint8_t kRunCount = 0x3F;
constexpr uint8_t kSeekStart = 0, kSeekEnd = 2;

// The bytes of one region of the file, delivered one at a time from a chunk in memory.
struct ByteStream {
  uint16_t handle;
  FarPtr chunk;
  uint32_t left;  // bytes of the region not yet read into the chunk
  uint16_t fill = 0, pos = 0;
  uint16_t error = 0;
};

bool NextByte(ByteStream& s, uint8_t& b) {
  if (s.pos == s.fill) {
    if (s.left == 0) {
      s.error = kPcxTooShort;
      return false;
    }
    uint16_t want = uint16_t(std::min<uint32_t>(s.left, kChunkBytes)), done = 0;
    s.error = platform::DosRead(s.handle, s.chunk, want, done);
    if (s.error == 0 && done == 0) s.error = kPcxTooShort;  // the file shrank under us
    if (s.error != 0) return false;
    s.left -= done;
    s.fill = done;
    s.pos = 0;
  }
  b = Pixels(s.chunk)[s.pos++];
  return true;
}

struct Window {
  uint8_t* dest;
  uint32_t destBytes;
  uint16_t stride, width, height, x0, y0;
};

uint16_t DecodePixels(ByteStream& s, const Window& w) {
  if (w.width == 0 || w.height == 0) return 0;
  uint16_t col = 0, row = 0;
  auto put = [&](uint8_t v) {
    uint16_t offset = uint16_t(uint32_t(w.y0 + row) * w.stride + w.x0 + col);  // 16-bit on purpose
    if (offset < w.destBytes) w.dest[offset] = v;
    if (++col == w.width) {
      col = 0;
      ++row;
    }
  };
  while (row < w.height) {
    uint8_t b, v;
    if (!NextByte(s, b)) return s.error;
    if (b < kRunMark) {
      put(b);
      continue;
    }
    if (!NextByte(s, v)) return s.error;
    // A run may cross row ends; its part beyond the window's last pixel is dropped.
    for (int n = b & kRunCount; n > 0 && row < w.height; --n) put(v);
  }
  return 0;
}

uint16_t ReadPalette(ByteStream& s, Palette& pal) {
  for (Rgb& entry : pal) {
    uint8_t rgb[3];
    for (uint8_t& c : rgb) {
      if (!NextByte(s, c)) return s.error;
    }
    entry = {uint8_t(rgb[0] >> 2), uint8_t(rgb[1] >> 2), uint8_t(rgb[2] >> 2)};
  }
  return 0;
}

uint16_t Decode(uint16_t handle, FarPtr chunk, const Window& w, Palette& pal) {
  uint32_t size = 0, position = 0;
  if (uint16_t error = platform::DosSeek(handle, kSeekEnd, 0, size)) return error;
  if (size < uint32_t(kPcxHeaderBytes) + kPcxPaletteBytes) return kPcxTooShort;
  uint32_t paletteStart = size - kPcxPaletteBytes;
  if (uint16_t error = platform::DosSeek(handle, kSeekStart, kPcxHeaderBytes, position)) return error;
  ByteStream pixels{handle, chunk, paletteStart - kPcxHeaderBytes};
  if (uint16_t error = DecodePixels(pixels, w)) return error;
  if (uint16_t error = platform::DosSeek(handle, kSeekStart, int32_t(paletteStart), position)) return error;
  ByteStream colours{handle, chunk, kPcxPaletteBytes};
  return ReadPalette(colours, pal);
}

const char* ErrorText(uint16_t error) {
  switch (error) {
    case platform::kDosFileNotFound: return "file not found";
    case platform::kDosPathNotFound: return "path not found";
    case platform::kDosTooManyFiles: return "too many open files";
    case platform::kDosAccessDenied: return "access denied";
    case kPcxTooShort: return "the file ends before the picture does";
    default: return "read error";
  }
}

}  // namespace

uint16_t ReadPcx(const char* name, FarPtr dest, uint32_t destBytes, uint16_t stride, uint16_t width,
                 uint16_t height, uint16_t x0, uint16_t y0, Palette& pal) {
  FarPtr chunk = platform::GetMem(kChunkBytes);
  uint16_t handle = 0;
  uint16_t error = platform::DosOpen(name, 0, handle);
  if (error == 0) {
    error = Decode(handle, chunk, {Pixels(dest), destBytes, stride, width, height, x0, y0}, pal);
    platform::DosClose(handle);
  }
  platform::FreeMem(chunk, kChunkBytes);
  return error;
}

void LoadPcx(const char* name, FarPtr dest, uint32_t destBytes, uint16_t stride, uint16_t width,
             uint16_t height, uint16_t x0, uint16_t y0, Palette& pal) {
  uint16_t error = ReadPcx(name, dest, destBytes, stride, width, height, x0, y0, pal);
  if (error == 0) return;
  char line[320];
  int n = std::snprintf(line, sizeof line, "Cannot read picture %.255s: %s.\r\n", name, ErrorText(error));
  platform::ConsoleWrite(reinterpret_cast<const uint8_t*>(line), size_t(std::min(n, int(sizeof line) - 1)));
  platform::Halt(error);
}

}  // namespace gfx
