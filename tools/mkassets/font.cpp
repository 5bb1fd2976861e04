// Glyph outlines as polylines on the 4 x 6 grid ("x,y x,y|..." with '|' between strokes; a stroke
// of two equal points is a dot). Widths come from each glyph's own extent, so spacing is
// proportional.
#include "font.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace mkassets {
namespace {

// Strings become line segments here, and distances to those segments become shading normals.
// TextWidth and LayoutText walk a string through the same glyph lookup and advance by the same
// widths, so a width measured by one fits the strokes placed by the other. NearestStroke then
// takes the finished segments and one query point, and TubeAt turns its answer into a normal.
// Nothing is rasterised here: callers loop over pixels and must pass both functions the same
// units.
struct GlyphDef {
  char c;
  const char* strokes;
};

constexpr GlyphDef kGlyphs[] = {
    {'A', "0,6 0,2 2,0 4,2 4,6|0,4 4,4"},
    {'B', "0,3 3,3 4,4 4,5 3,6 0,6 0,0 3,0 4,1 4,2 3,3"},
    {'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {'D', "0,0 0,6 2,6 4,4 4,2 2,0 0,0"},
    {'E', "4,0 0,0 0,6 4,6|0,3 3,3"},
    {'F', "4,0 0,0 0,6|0,3 3,3"},
    {'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3"},
    {'H', "0,0 0,6|4,0 4,6|0,3 4,3"},
    {'I', "1,0 3,0|2,0 2,6|1,6 3,6"},
    {'J', "4,0 4,5 3,6 1,6 0,5"},
    {'K', "0,0 0,6|4,0 0,4|1.3,3 4,6"},
    {'L', "0,0 0,6 3.5,6"},
    {'M', "0,6 0,0 2,3 4,0 4,6"},
    {'N', "0,6 0,0 4,6 4,0"},
    {'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {'Q', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.5,4.5 4,6"},
    {'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
    {'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {'T', "0,0 4,0|2,0 2,6"},
    {'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
    {'V', "0,0 2,6 4,0"},
    {'W', "0,0 1,6 2,3 3,6 4,0"},
    {'X', "0,0 4,6|4,0 0,6"},
    {'Y', "0,0 2,3 4,0|2,3 2,6"},
    {'Z', "0,0 4,0 0,6 4,6"},
    {'0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|4,1 0,5"},
    {'1', "1,1 2,0 2,6|1,6 3,6"},
    {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
    {'3', "0,1 1,0 3,0 4,1 4,2 3,3 1,3|3,3 4,4 4,5 3,6 1,6 0,5"},
    {'4', "3,6 3,0 0,4 4,4"},
    {'5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"},
    {'6', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
    {'7', "0,0 4,0 1,6"},
    {'8', "1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
    {'9', "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 1,6 0,5"},
    {'.', "0,6 0,6"},
    {',', "0.6,5.4 0,7"},
    {'!', "0,0 0,4|0,6 0,6"},
    {'?', "0,1 1,0 3,0 4,1 4,2 2,3.5 2,4|2,6 2,6"},
    {'\'', "0,0 0,1.6"},
    {'-', "0,3 2.5,3"},
    {':', "0,1.5 0,1.5|0,5 0,5"},
};

constexpr float kSpaceWidth = 2.5f;

struct Glyph {
  std::vector<Segment> segments;  // grid units, left edge at 0
  float width = 0.0f;
};

// Each point after a stroke's first adds one segment from its predecessor. 'I' spans x 1 to 3, so
// it is moved left by 1 and gets width 2. Heights stay as written, which lets the comma reach down
// to 7.
Glyph ParseGlyph(const char* strokes) {
  Glyph g;
  std::stringstream all(strokes);
  std::string stroke;
  float minX = 1e9f, maxX = -1e9f;
  while (std::getline(all, stroke, '|')) {
    std::stringstream points(stroke);
    std::string point;
    // Reset for each stroke, or a segment would join the end of one stroke to the start of the
    // next.
    bool first = true;
    float px = 0, py = 0;
    while (points >> point) {
      const size_t comma = point.find(',');
      const float x = std::stof(point.substr(0, comma));
      const float y = std::stof(point.substr(comma + 1));
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      if (!first) g.segments.push_back({px, py, x, y});
      first = false;
      px = x;
      py = y;
    }
  }
  // The shift has to wait until all strokes are read, since a later one may hold the leftmost
  // point.
  for (Segment& s : g.segments) {
    s.x0 -= minX;
    s.x1 -= minX;
  }
  g.width = maxX - minX;
  return g;
}

const Glyph* FindGlyph(char c) {
  // Parsed once, in table order, so an index into kGlyphs also fits this vector. It never changes
  // afterwards, which keeps the returned pointers valid.
  static const std::vector<Glyph> parsed = [] {
    std::vector<Glyph> v;
    for (const GlyphDef& d : kGlyphs) v.push_back(ParseGlyph(d.strokes));
    return v;
  }();
  for (size_t i = 0; i < std::size(kGlyphs); ++i)
    if (kGlyphs[i].c == c) return &parsed[i];
  // Null means a space, which has width but no strokes; any other unknown character, lower case
  // included, throws.
  if (c == ' ') return nullptr;
  throw std::invalid_argument(std::string("font has no glyph for '") + c + "'");
}

}  // namespace

// Gaps count only between characters: "HI" is 4 + 1.5 + 2 = 7.5 steps, or 30 pixels at the default
// style. Slant and stroke thickness are left out, and empty text gives 0.
float TextWidth(const std::string& text, const TextStyle& style) {
  float w = 0.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = FindGlyph(text[i]);
    w += g ? g->width : kSpaceWidth;
    if (i + 1 < text.size()) w += style.gap;
  }
  return w * style.unit;
}

std::vector<Segment> LayoutText(const std::string& text, float x, float y, const TextStyle& style) {
  std::vector<Segment> out;
  float pen = 0.0f;
  for (char c : text) {
    const Glyph* g = FindGlyph(c);
    if (g) {
      for (const Segment& s : g->segments) {
        // Slant is measured from the baseline at 6, which stays put while the top moves right:
        // slant 0.18 at unit 6 shifts it by 6.48 pixels.
        auto px = [&](float gx, float gy) { return x + (pen + gx + (kGlyphHeight - gy) * style.slant) * style.unit; };
        out.push_back({px(s.x0, s.y0), y + s.y0 * style.unit, px(s.x1, s.y1), y + s.y1 * style.unit});
      }
    }
    pen += (g ? g->width : kSpaceWidth) + style.gap;
  }
  return out;
}

Nearest NearestStroke(const std::vector<Segment>& segments, float px, float py, float reach) {
  // Starting at reach makes it the result when nothing is nearer; dx and dy then point at no real
  // stroke.
  Nearest best{reach, reach, 0.0f};
  for (const Segment& s : segments) {
    if (px < std::min(s.x0, s.x1) - reach || px > std::max(s.x0, s.x1) + reach ||
        py < std::min(s.y0, s.y1) - reach || py > std::max(s.y0, s.y1) + reach)
      continue;
    const float ex = s.x1 - s.x0, ey = s.y1 - s.y0;
    const float len2 = ex * ex + ey * ey;
    // Clamping keeps the closest point on the segment: from (0,0)-(4,0), the point (5,1) gives
    // 20/16, cut to 1, hence offset (1,1). A dot has zero length and takes t = 0 instead of
    // dividing by zero.
    const float t = len2 > 0.0f ? std::clamp(((px - s.x0) * ex + (py - s.y0) * ey) / len2, 0.0f, 1.0f) : 0.0f;
    const float dx = px - (s.x0 + t * ex), dy = py - (s.y0 + t * ey);
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < best.distance) best = {d, dx, dy};
  }
  return best;
}

}  // namespace mkassets

namespace mkassets {

TubeNormal TubeAt(const Nearest& n, float halfWidth) {
  // This also keeps s below 1 for the square root, and returns before the division when halfWidth
  // is 0.
  if (n.distance >= halfWidth) return {0.0f, 0.0f, 0.0f};
  const float s = n.distance / halfWidth;
  // On the centre line there is no direction, so the normal is (0, 0, 1). At distance 3 of
  // half-width 5, s is 0.6 and nz 0.8.
  const float ox = n.distance > 0.0f ? n.dx / n.distance : 0.0f;
  const float oy = n.distance > 0.0f ? n.dy / n.distance : 0.0f;
  return {ox * s, oy * s, std::sqrt(1.0f - s * s)};
}

}  // namespace mkassets
