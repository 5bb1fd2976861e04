// The 256-colour PCX loader: run-length pixels decoded into a window of a destination buffer, and
// the colour table from the file's last 768 bytes turned into the 6-bit Palette. The header is not
// interpreted; the caller gives the picture's size.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

namespace gfx {

constexpr uint16_t kPcxHeaderBytes = 128;
constexpr uint16_t kPcxPaletteBytes = 768;
// The run time's "disk read error": the file ends before its window is full or has no colour table.
constexpr uint16_t kPcxTooShort = 100;

// Decodes name (relative to the current DOS directory) into dest, a buffer of destBytes bytes:
// picture pixel (col, row) goes to the 16-bit offset (y0 + row) * stride + x0 + col; an offset
// outside the buffer, and a run past the window's last pixel, are dropped. Returns 0, the DOS error
// of a failed open, seek or read, or kPcxTooShort.
uint16_t ReadPcx(const char* name, FarPtr dest, uint32_t destBytes, uint16_t stride, uint16_t width,
                 uint16_t height, uint16_t x0, uint16_t y0, Palette& pal);

// ReadPcx for the show's own pictures: a picture that cannot be read is reported in one line
// naming the file, and the program ends with the error number as its exit code.
void LoadPcx(const char* name, FarPtr dest, uint32_t destBytes, uint16_t stride, uint16_t width,
             uint16_t height, uint16_t x0, uint16_t y0, Palette& pal);

}  // namespace gfx
