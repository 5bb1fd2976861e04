// Small helpers shared by the picture generators: a seeded random source, periodic value noise,
// colour ramps in the palette, and the mapping of a shade 0..1 onto a ramp with ordered dithering.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "pcx_writer.h"

namespace mkassets {

// xorshift32: the same seed gives the same pictures and sounds on every run.
struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next();
  float Unit();                // 0 <= u < 1
  float Signed() { return 2.0f * Unit() - 1.0f; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

float Clamp01(float v);
float Smoothstep(float edge0, float edge1, float v);
float Mix(float a, float b, float t);

// Value noise 0..1 that repeats every `period` units in x and in y (period >= 1).
float TileNoise(float x, float y, int period, uint32_t seed);
// Sum of octaves, each twice the frequency and half the weight; repeats every `period` units.
float TileFractal(float x, float y, int period, int octaves, uint32_t seed);

struct ColourStop {
  float at;  // 0..1 along the ramp
  uint8_t r, g, b;
};

// Fills palette entries first..last with a gradient through the stops. Values are rounded to the
// 6-bit steps of the VGA colour table, so that a loader's shift by 2 returns exactly those steps.
void Ramp(Palette8& palette, int first, int last, std::initializer_list<ColourStop> stops);

// Index on the ramp first..last for shade t (0..1); the 4 x 4 Bayer threshold at (x, y) spreads
// the rounding so that gradients show no bands.
uint8_t RampIndex(int first, int last, float t, int x, int y);

}  // namespace mkassets
