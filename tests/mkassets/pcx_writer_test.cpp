// The PCX writer against an independent decoder: header fields, runs that stop at row ends, the
// palette after its marker, and the refusal of sizes the layout cannot hold.
#include <gtest/gtest.h>

#include <stdexcept>

#include "pcx_writer.h"
#include "readers.h"

namespace {

using mkassets::EncodePcx;
using mkassets::MakePicture;
using mkassets::Picture;

// Rows that exercise every encoding case: a run longer than 63, single bytes at and above 0xC0,
// a run that would continue across the row end, and alternating values.
Picture Fixture() {
  Picture p = MakePicture(70, 3);
  for (int x = 0; x < 70; ++x) {
    p.At(x, 0) = 7;
    p.At(x, 1) = x < 2 ? 0xC0 : x < 4 ? 0xFF : static_cast<uint8_t>(x);
    p.At(x, 2) = x % 2 ? 0xC1 : 5;
  }
  p.At(69, 1) = 7;  // the same value as the row below starts with
  p.At(0, 2) = 7;
  for (int i = 0; i < 256; ++i) p.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 252};
  return p;
}

TEST(PcxWriter, DecodesBackToTheSamePixelsAndColours) {
  const Picture p = Fixture();
  const std::vector<uint8_t> file = EncodePcx(p);
  const readers::Pcx d = readers::ReadPcx(file);
  EXPECT_EQ(d.width, 70);
  EXPECT_EQ(d.height, 3);
  EXPECT_EQ(d.bytesPerLine, 70);
  EXPECT_EQ(d.bitsPerPixel, 8);
  EXPECT_EQ(d.planes, 1);
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(d.pixels, p.pixels);
  EXPECT_FALSE(d.runCrossesRow);
  EXPECT_EQ(d.marker, 0x0C);
  EXPECT_EQ(d.pixelDataEnd, file.size() - 769) << "the pixel data must end right at the palette marker";
  EXPECT_EQ(d.palette[0][0], 0);
  EXPECT_EQ(d.palette[255][0], 63);
  EXPECT_EQ(d.palette[4][0], 1);
  EXPECT_EQ(d.palette[0][2], 63);
}

TEST(PcxWriter, EncodesRunsAndHighBytesCompactly) {
  Picture p = MakePicture(64, 1);
  for (int x = 0; x < 64; ++x) p.At(x, 0) = 9;
  // 64 equal bytes: one full run of 63 and a single raw byte.
  std::vector<uint8_t> file = EncodePcx(p);
  ASSERT_EQ(file.size(), 128u + 3 + 769);
  EXPECT_EQ(file[128], 0xC0 | 63);
  EXPECT_EQ(file[129], 9);
  EXPECT_EQ(file[130], 9);

  p.At(0, 0) = 0xC5;  // a lone byte with both top bits set needs a count of 1
  file = EncodePcx(p);
  EXPECT_EQ(file[128], 0xC1);
  EXPECT_EQ(file[129], 0xC5);
}

TEST(PcxWriter, RefusesSizesTheLayoutCannotHold) {
  EXPECT_THROW(EncodePcx(MakePicture(0, 5)), std::invalid_argument);
  EXPECT_THROW(EncodePcx(MakePicture(101, 5)), std::invalid_argument);  // rows must be even
  Picture p = MakePicture(4, 4);
  p.pixels.pop_back();
  EXPECT_THROW(EncodePcx(p), std::invalid_argument);
}

}  // namespace
