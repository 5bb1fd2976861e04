// Implementation of the picture helpers; everything is integer-seeded and free of global state.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mkassets {
namespace {

// Computes the noise, dithering and palette values from which pictures are built. Hash turns a
// lattice point and a seed into fixed bits, Lattice wraps the point into the period, and TileNoise
// and TileFractal blend such points into seamless texture. Ramp writes a gradient into the
// palette, and RampIndex later picks entries from the same first..last range. Only Random carries
// state from call to call, so the order of its calls matters.
uint32_t Hash(int x, int y, uint32_t seed) {
  uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x8DA6B343u) ^ (static_cast<uint32_t>(y) * 0xD8163841u);
  h ^= h >> 13;
  h *= 0x85EBCA6Bu;
  h ^= h >> 16;
  return h;
}

// The second modulo brings negative coordinates into range: with period 8, -1 becomes 7 and 8
// becomes 0.
float Lattice(int x, int y, int period, uint32_t seed) {
  const int px = ((x % period) + period) % period;
  const int py = ((y % period) + period) % period;
  return static_cast<float>(Hash(px, py, seed) & 0xFFFF) / 65535.0f;
}

// 6-bit DAC step expanded back to 8 bits: 0 -> 0, 63 -> 255.
uint8_t DacStep(float v) {
  // For example, 128 rounds to step 32 and expands to 130; copying the top bits into the low ones
  // lets 63 reach 255.
  const int six = std::clamp(static_cast<int>(std::lround(v / 255.0f * 63.0f)), 0, 63);
  return static_cast<uint8_t>((six << 2) | (six >> 4));
}

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// Zero would stay zero forever, which is why the constructor replaces a zero seed.
uint32_t Random::Next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Keeping 24 bits fits a float exactly, so the largest result stays below 1.
float Random::Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The edges must differ; edge0 above edge1 gives a falling curve.
float Smoothstep(float edge0, float edge1, float v) {
  const float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

float TileNoise(float x, float y, int period, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const float a = Lattice(ix, iy, period, seed), b = Lattice(ix + 1, iy, period, seed);
  const float c = Lattice(ix, iy + 1, period, seed), d = Lattice(ix + 1, iy + 1, period, seed);
  return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

float TileFractal(float x, float y, int period, int octaves, uint32_t seed) {
  float sum = 0.0f, weight = 0.5f, total = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * TileNoise(x, y, period, seed + 977u * static_cast<uint32_t>(o));
    total += weight;
    x *= 2.0f;
    y *= 2.0f;
    // The period doubles with the coordinates, so each octave still repeats at the caller's
    // original period.
    period *= 2;
    weight *= 0.5f;
  }
  return sum / total;
}

void Ramp(Palette8& palette, int first, int last, std::initializer_list<ColourStop> stops) {
  const std::vector<ColourStop> s(stops);
  for (int i = first; i <= last; ++i) {
    const float t = last == first ? 0.0f : static_cast<float>(i - first) / static_cast<float>(last - first);
    // Stops must be in ascending order, with at least one given. The search halts at the last
    // pair, so s[k + 1] exists whenever there are two stops.
    size_t k = 0;
    while (k + 2 < s.size() && t > s[k + 1].at) ++k;
    const ColourStop& a = s[k];
    const ColourStop& b = s.size() > 1 ? s[k + 1] : s[k];
    const float u = b.at > a.at ? Clamp01((t - a.at) / (b.at - a.at)) : 0.0f;
    palette[i] = {DacStep(Mix(a.r, b.r, u)), DacStep(Mix(a.g, b.g, u)), DacStep(Mix(a.b, b.b, u))};
  }
}

uint8_t RampIndex(int first, int last, float t, int x, int y) {
  const float span = static_cast<float>(last - first);
  const float threshold = (static_cast<float>(kBayer4[y & 3][x & 3]) + 0.5f) / 16.0f;
  // On a ramp 16..31, shade 0.5 lies at 7.5; thresholds below one half give 23 and the others 24,
  // eight cells of each 4 x 4 block apiece.
  const int step = static_cast<int>(std::floor(Clamp01(t) * span + threshold));
  return static_cast<uint8_t>(std::clamp(first + step, first, last));
}

}  // namespace mkassets
