// The eight generated pictures read back as the show reads them: sizes, palettes, pixel counts,
// the tunnel texture's wrap, and the rules of the scenes that show them (colour 0 around the
// "presents" window, transparent colour 0 and readable colours in the greetings texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "assets.h"
#include "canvas.h"
#include "picture_makers.h"
#include "readers.h"

namespace {

// Each picture is made only when a test asks for it, so that one test does not pay for all.
const std::vector<uint8_t>& Generated(const std::string& name) {
  static const std::map<std::string, mkassets::Picture (*)()> makers = {
      {"dm-zelta.pcx", mkassets::MakeLogo},          {"presents.pcx", mkassets::MakePresents},
      {"dm-quorv.pcx", mkassets::MakeTitle},         {"rose.pcx", mkassets::MakeRose},
      {"fugtext.pcx", mkassets::MakeTunnelTexture},  {"fr-greet.pcx", mkassets::MakeGreetBackground},
      {"greetext.pcx", mkassets::MakeGreetText},     {"saludo.pcx", mkassets::MakeFarewellText}};
  static std::map<std::string, std::vector<uint8_t>> made;
  auto it = made.find(name);
  if (it == made.end()) it = made.emplace(name, mkassets::EncodePcx(makers.at(name)())).first;
  return it->second;
}

readers::Pcx Decoded(const std::string& name) { return readers::ReadPcx(Generated(name)); }

// "dm-zelta.pcx" becomes "dmzelta".
std::string TestName(const std::string& file) {
  std::string name;
  for (char c : file.substr(0, file.find('.')))
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
  return name;
}

float Lum(const std::array<uint8_t, 3>& c) { return (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) / 63.0f; }

struct Expected {
  const char* name;
  uint16_t width, height;
};

class PictureFile : public testing::TestWithParam<Expected> {};

TEST_P(PictureFile, ReadsBackWithItsSizeAPaletteAndExactlyItsPixels) {
  const Expected e = GetParam();
  const std::vector<uint8_t>& file = Generated(e.name);
  const readers::Pcx p = readers::ReadPcx(file);
  EXPECT_EQ(p.width, e.width);
  EXPECT_EQ(p.height, e.height);
  EXPECT_EQ(p.bytesPerLine, e.width) << "rows must not be padded";
  EXPECT_EQ(p.bitsPerPixel, 8);
  EXPECT_EQ(p.planes, 1);
  EXPECT_EQ(p.pixels.size(), static_cast<size_t>(e.width) * e.height);
  EXPECT_EQ(p.pixelDataEnd, file.size() - 769) << "runs end exactly at the palette";
  EXPECT_FALSE(p.runCrossesRow);
  EXPECT_EQ(p.marker, 0x0C);
  // A deliberate picture uses many colours, and its palette is not a blank table.
  std::vector<bool> used(256, false);
  for (uint8_t v : p.pixels) used[v] = true;
  EXPECT_GE(std::count(used.begin(), used.end(), true), 12);
  int distinct = 0;
  for (size_t i = 1; i < 256; ++i) distinct += p.palette[i] != p.palette[i - 1];
  EXPECT_GE(distinct, 40);
}

INSTANTIATE_TEST_SUITE_P(Show, PictureFile,
                         testing::Values(Expected{"dm-zelta.pcx", 320, 200}, Expected{"presents.pcx", 102, 32},
                                         Expected{"dm-quorv.pcx", 320, 200}, Expected{"rose.pcx", 320, 200},
                                         Expected{"fugtext.pcx", 256, 256}, Expected{"fr-greet.pcx", 320, 200},
                                         Expected{"greetext.pcx", 320, 200}, Expected{"saludo.pcx", 320, 200}),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(Pictures, PresentsWindowBlendsIntoTheBlackScreenAroundIt) {
  const readers::Pcx p = Decoded("presents.pcx");
  EXPECT_EQ(p.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
  for (int x = 0; x < 102; ++x) {
    EXPECT_EQ(p.pixels[x], 0) << "top row, column " << x;
    EXPECT_EQ(p.pixels[31 * 102 + x], 0) << "bottom row, column " << x;
  }
  for (int y = 0; y < 32; ++y) {
    EXPECT_EQ(p.pixels[y * 102], 0);
    EXPECT_EQ(p.pixels[y * 102 + 101], 0);
  }
}

// Average colour step between neighbouring texels along one axis, and across the wrap.
double Step(const readers::Pcx& t, int dx, int dy, bool wrapOnly) {
  double sum = 0.0;
  int count = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const int x = dx ? b : a, y = dy ? b : a;
      if (wrapOnly != ((dx && x == 255) || (dy && y == 255))) continue;
      const int x2 = (x + dx) & 255, y2 = (y + dy) & 255;
      sum += std::fabs(Lum(t.palette[t.pixels[y * 256 + x]]) - Lum(t.palette[t.pixels[y2 * 256 + x2]]));
      ++count;
    }
  }
  return sum / count;
}

TEST(Pictures, TunnelTextureTilesInAngleAndDepth) {
  const readers::Pcx t = Decoded("fugtext.pcx");
  for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}}) {
    const double inside = Step(t, dx, dy, false);
    const double seam = Step(t, dx, dy, true);
    EXPECT_LT(seam, 1.5 * inside + 0.01) << "wrap seam along " << (dx ? "angle" : "depth");
  }
}

TEST(Pictures, TitleBottomRowsCarryThePictureThatSlidesInFirst) {
  const readers::Pcx t = Decoded("dm-quorv.pcx");
  std::vector<bool> used(256, false);
  int lit = 0;
  for (int y = 180; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = t.pixels[y * 320 + x];
      used[v] = true;
      lit += Lum(t.palette[v]) > 0.25f;
    }
  }
  EXPECT_GE(std::count(used.begin(), used.end(), true), 12);
  EXPECT_GT(lit, 640);
}

class GreetText : public testing::TestWithParam<const char*> {};

TEST_P(GreetText, IsTransparentAroundReadableLettersInTheBackgroundsColours) {
  const readers::Pcx text = Decoded(GetParam());
  const readers::Pcx back = Decoded("fr-greet.pcx");
  EXPECT_EQ(text.pixels[0], 0) << "pixel 0 stands in for rows past the end";
  int letters = 0, readable = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = text.pixels[y * 320 + x];
      if (v == 0) continue;
      ASSERT_GE(v, mkassets::kGreetTextOutline) << "text uses a colour of the background's picture at " << x << "," << y;
      // The text jumps up by as much as 3 rows, and only screen rows 0..196 are shown.
      ASSERT_GE(y, 3);
      ASSERT_LE(y, 196);
      if (v < mkassets::kGreetTextFirst) continue;
      ++letters;
      readable += Lum(back.palette[v]) - Lum(back.palette[back.pixels[y * 320 + x]]) >= 0.3f;
    }
  }
  EXPECT_GT(letters, 3000);
  EXPECT_GE(readable, letters * 99 / 100);
  // The letters are drawn with colours the background's palette really holds.
  for (int i = mkassets::kGreetTextOutline; i < 256; ++i) EXPECT_EQ(text.palette[i], back.palette[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Show, GreetText, testing::Values("greetext.pcx", "saludo.pcx"),
                         [](const auto& info) { return TestName(info.param); });

TEST(Assets, AreTheSameOnEveryRunAndInTheDataDirectory) {
  const std::vector<mkassets::AssetFile> first = mkassets::MakeAllAssets();
  const std::vector<mkassets::AssetFile> second = mkassets::MakeAllAssets();
  ASSERT_EQ(first.size(), 9u);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].name;
    // The build ran the generator into the data directory; its files must be the current ones.
    std::ifstream in(std::filesystem::path(QUORV_DATA_DIR) / first[i].name, std::ios::binary);
    if (!in) {
      ADD_FAILURE() << first[i].name << " is missing from " << QUORV_DATA_DIR;
      continue;
    }
    const std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, first[i].bytes) << first[i].name;
  }
}

}  // namespace
