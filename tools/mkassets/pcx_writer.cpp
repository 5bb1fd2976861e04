// Writes the PCX layout: a 128-byte header, each row run-length encoded on its own (runs never
// cross a row end, as most readers expect), then the marker byte and 256 RGB triples.
#include "pcx_writer.h"

#include <stdexcept>

namespace mkassets {
namespace {

void PutWord(std::vector<uint8_t>& out, size_t offset, uint16_t value) {
  out[offset] = static_cast<uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void EncodeRow(const uint8_t* row, uint16_t width, std::vector<uint8_t>& out) {
  int x = 0;
  while (x < width) {
    const uint8_t value = row[x];
    int run = 1;
    while (x + run < width && run < kPcxMaxRun && row[x + run] == value) ++run;
    // A single byte below 0xC0 stands for itself; anything else needs a count byte.
    if (run > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

Picture MakePicture(uint16_t width, uint16_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * height, 0);
  return picture;
}

std::vector<uint8_t> EncodePcx(const Picture& picture) {
  if (picture.width == 0 || picture.height == 0 || picture.width % 2 != 0)
    throw std::invalid_argument("PCX pictures need a non-zero size and an even width");
  if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    throw std::invalid_argument("PCX picture pixel count does not match its size");

  std::vector<uint8_t> out(kPcxHeaderBytes, 0);
  out[0] = 0x0A;  // manufacturer: ZSoft
  out[1] = 5;     // version 3.0, with the 256-colour table at the end
  out[2] = 1;     // run-length encoding
  out[3] = 8;     // bits per pixel and plane
  PutWord(out, 4, 0);
  PutWord(out, 6, 0);
  PutWord(out, 8, static_cast<uint16_t>(picture.width - 1));
  PutWord(out, 10, static_cast<uint16_t>(picture.height - 1));
  PutWord(out, 12, 72);  // resolution in dots per inch, informative only
  PutWord(out, 14, 72);
  out[65] = 1;  // one colour plane
  PutWord(out, 66, picture.width);  // bytes per row: exactly the width
  PutWord(out, 68, 1);              // palette type: colour
  PutWord(out, 70, picture.width);  // screen size the picture was made for
  PutWord(out, 72, picture.height);

  for (int y = 0; y < picture.height; ++y)
    EncodeRow(&picture.pixels[static_cast<size_t>(y) * picture.width], picture.width, out);

  out.push_back(kPcxPaletteMarker);
  for (const Rgb8& c : picture.palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

}  // namespace mkassets
