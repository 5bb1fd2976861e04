// The closing pictures: a night sky with an aurora over dark hills, and the two text pictures
// laid over it (the greetings, then the farewell). The texts use colour 0 as transparent and only
// the background's bright letter colours and their dark rim, so they read over any part of it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas.h"
#include "font.h"
#include "picture_makers.h"

namespace mkassets {
namespace {

// Three 320 x 200 pictures are painted with one shared palette, so that text pixels keep their
// colours when laid over the background. The background settles each pixel from front to back, as
// hill, star, aurora or sky, and the first that applies ends the work on it. For the texts, Layout
// gives each line a size and a height, and MakeTextPicture centres and shades it, leaving
// untouched pixels at 0.
constexpr int kSkyFirst = 1, kSkyLast = 127;
constexpr int kAuroraFirst = 128, kAuroraLast = 191;
constexpr int kHillFirst = 192, kHillLast = 207;
constexpr int kStarFirst = 208, kStarLast = 223;

// The six ranges meet without overlapping and start at 1, so index 0 stays free for the texts'
// transparency.
void GreetPalette(Palette8& p) {
  Ramp(p, kSkyFirst, kSkyLast, {{0.0f, 0, 0, 12}, {0.6f, 14, 6, 48}, {1.0f, 46, 16, 74}});
  Ramp(p, kAuroraFirst, kAuroraLast,
       {{0.0f, 4, 4, 30}, {0.45f, 10, 90, 84}, {0.8f, 40, 170, 110}, {1.0f, 120, 210, 150}});
  Ramp(p, kHillFirst, kHillLast, {{0.0f, 0, 0, 4}, {1.0f, 20, 10, 40}});
  Ramp(p, kStarFirst, kStarLast, {{0.0f, 70, 70, 110}, {1.0f, 240, 240, 255}});
  Ramp(p, kGreetTextOutline, kGreetTextFirst - 1, {{0.0f, 0, 0, 0}, {1.0f, 30, 10, 0}});
  Ramp(p, kGreetTextFirst, 255, {{0.0f, 230, 120, 20}, {0.6f, 255, 210, 80}, {1.0f, 255, 255, 230}});
}

struct TextLine {
  std::string text;
  float unit;
  float top;
};

Picture MakeTextPicture(const std::vector<TextLine>& lines) {
  Picture pic = MakePicture(320, 200);
  GreetPalette(pic.palette);
  for (const TextLine& line : lines) {
    const TextStyle style{line.unit, 1.5f, 0.0f};
    // The measured width leaves out stroke thickness, which spills over equally on both sides.
    // "HASTA LUEGO!" measures 58.5 steps, or 234 pixels at unit 4, and starts at x = 43.
    const float left = (320.0f - TextWidth(line.text, style)) / 2.0f;
    const std::vector<Segment> strokes = LayoutText(line.text, left, line.top, style);
    // Strokes scale with the letters but the rim stays 1.4 pixels wide: unit 4 gives 2.4 and 3.8,
    // unit 2.2 gives 1.32 and 2.72.
    const float halfWidth = 0.6f * line.unit;
    const float rim = halfWidth + 1.4f;
    const float height = kGlyphHeight * line.unit;
    const int y0 = std::max(0, static_cast<int>(line.top - rim) - 1);
    // The extra line.unit makes room for the comma, whose tail hangs one step below the baseline.
    // The heading at top 12 covers rows 7 to 44.
    const int y1 = std::min(199, static_cast<int>(line.top + height + line.unit + rim) + 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = 0; x < 320; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        // The reach exceeds the rim, so a pixel with no stroke nearby comes back beyond it and is
        // skipped below.
        const Nearest n = NearestStroke(strokes, px, py, rim + 1.0f);
        if (n.distance >= rim) continue;
        if (n.distance >= halfWidth) {
          pic.At(x, y) = static_cast<uint8_t>(kGreetTextOutline + 2);
          continue;
        }
        // Letters run from white at the top to gold at the bottom, lighter along the stroke's core.
        const TubeNormal t = TubeAt(n, halfWidth);
        // The core of a stroke at the top reaches 1.0 and so index 255; the edge of one at the
        // bottom falls to about 0.25, index 244.
        const float v = 0.25f + 0.55f * (1.0f - Clamp01((py - line.top) / height)) + 0.2f * t.nz;
        pic.At(x, y) = static_cast<uint8_t>(kGreetTextFirst + std::lround(Clamp01(v) * (255 - kGreetTextFirst)));
      }
    }
  }
  return pic;
}

// Lines below the heading, centred, one every `step` rows.
std::vector<TextLine> Layout(const std::string& heading, const std::vector<std::string>& body) {
  std::vector<TextLine> lines{{heading, 4.0f, 12.0f}};
  const float step = 20.5f;
  // Seven body lines fit: the last starts at 50 + 6 * 20.5 = 173 and its ink ends near row 191. An
  // eighth would start at 193.5 and be cut off at the bottom.
  float top = 50.0f;
  for (const std::string& text : body) {
    lines.push_back({text, 2.2f, top});
    top += step;
  }
  return lines;
}

}  // namespace

Picture MakeGreetBackground() {
  Picture pic = MakePicture(320, 200);
  GreetPalette(pic.palette);
  Random random(0x5EED0004u);
  std::vector<uint8_t> stars(pic.pixels.size(), 0);
  // Zero means no star, so brightness starts at 1; with at most 15 the index stays inside the star
  // range. Two stars on one spot leave only the later.
  for (int i = 0; i < 220; ++i) stars[static_cast<size_t>(random.Below(200)) * 320 + random.Below(320)] = static_cast<uint8_t>(1 + random.Below(15));

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // The noise is sampled by column alone, which gives each column one ridge height.
      const float hill = 168.0f + 20.0f * TileFractal(px / 60.0f, 3.0f, 16, 4, 0xC0FFEEu);
      if (py > hill) {
        // The ridge catches the light at 0.6, fading to about 0.22 four rows further down.
        pic.At(x, y) = RampIndex(kHillFirst, kHillLast, 0.6f * std::exp(-(py - hill) / 4.0f), x, y);
        continue;
      }
      // Aurora: a wavy curtain whose rays rise slowly above its lower edge and stop sharply below.
      const float edge = 96.0f + 16.0f * std::sin(px / 41.0f) + 8.0f * std::sin(px / 13.0f + 1.3f);
      const float above = edge - py;
      // Both branches give 1 at the edge, so they join without a seam. The light drops to 0.37
      // over 34 rows upwards but over only 3 downwards.
      const float body = above > 0.0f ? std::exp(-above / 34.0f) : std::exp(above / 3.0f);
      const float rays = 0.55f + 0.45f * TileFractal(px / 5.0f, 0.0f, 64, 3, 0xA0A0u);
      const float aurora = 0.75f * body * rays * (0.6f + 0.4f * std::sin(px / 70.0f + 0.5f));
      const size_t i = static_cast<size_t>(y) * 320 + x;
      // Bright aurora hides a star; its pixel then falls through to the aurora colour.
      if (stars[i] && aurora < 0.3f) {
        pic.pixels[i] = static_cast<uint8_t>(kStarFirst + stars[i]);
        continue;
      }
      if (aurora > 0.03f) {
        pic.At(x, y) = RampIndex(kAuroraFirst, kAuroraLast, aurora, x, y);
        continue;
      }
      // Hill pixels are already done, so py / hill stays within 0 to 1 and the sky is lightest at
      // the ridge.
      pic.At(x, y) = RampIndex(kSkyFirst, kSkyLast, py / hill, x, y);
    }
  }
  return pic;
}

// Each character needs a glyph in the font's table, or the lookup throws and no picture is made.
Picture MakeGreetText() {
  return MakeTextPicture(Layout("GREETINGS", {
                                                 "TO EVERY CODER, ARTIST",
                                                 "AND MUSICIAN OF THE SCENE,",
                                                 "TO EVERY PARTY AND CREW",
                                                 "THAT KEEPS OLD MACHINES",
                                                 "SINGING AND SHINING,",
                                                 "AND TO YOU, WHO WATCHED",
                                                 "UNTIL THE LAST PIXEL!",
                                             }));
}

Picture MakeFarewellText() {
  return MakeTextPicture(Layout("HASTA LUEGO!", {
                                                    "THANK YOU FOR WATCHING",
                                                    "QUORV BY ZELTARON.",
                                                    "KEEP CODING, DRAWING",
                                                    "AND MAKING MUSIC -",
                                                    "THE SCENE IS ALL OF US.",
                                                    "UNTIL NEXT TIME!",
                                                }));
}

}  // namespace mkassets
