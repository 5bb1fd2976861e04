// The pictures' own lettering: a stroke font drawn on a 4 x 6 grid (capitals, digits and a few
// signs), laid out as line segments so that a picture can shade letters from their distance field.
#pragma once

#include <string>
#include <vector>

namespace mkassets {

struct Segment {
  float x0, y0, x1, y1;
};

struct TextStyle {
  float unit = 4.0f;   // pixels per grid step; a capital is 6 steps tall
  float gap = 1.5f;    // grid steps between two glyphs
  float slant = 0.0f;  // rightward shift per step of height (italics)
};

constexpr float kGlyphHeight = 6.0f;

// Throws std::invalid_argument for a character the font does not have.
float TextWidth(const std::string& text, const TextStyle& style);
// Segments of the text with the top-left of its first glyph at (x, y), in pixels.
std::vector<Segment> LayoutText(const std::string& text, float x, float y, const TextStyle& style);

struct Nearest {
  float distance;  // from the query point to the closest point of any stroke
  float dx, dy;    // query point minus that closest point
};

// Segments whose bounds lie farther than `reach` from the point are skipped; then the result
// has a distance of at least `reach`.
Nearest NearestStroke(const std::vector<Segment>& segments, float px, float py, float reach);

}  // namespace mkassets

namespace mkassets {

// Surface normal of a stroke drawn as a round tube of half-width `halfWidth`, at a point whose
// nearest stroke is `n` (y grows downwards, z towards the viewer). Outside the tube nz is 0.
struct TubeNormal {
  float nx, ny, nz;
};
TubeNormal TubeAt(const Nearest& n, float halfWidth);

}  // namespace mkassets
