// The numeric and drawing tools the effects share: degree tables, rounding, the seeded random
// generator, line drawing, axis rotations, perspective projection and the three in-place blurs.
// Real arithmetic is x87 extended precision (long double), as the pictures depend on it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "gfx/screen.h"

namespace gfx {

constexpr int kDegrees = 361;  // whole degrees 0..360

// The extended value nearest to pi (64 significant bits: 0xC90FDAA22168C235 x 2^-62).
constexpr long double kPi = 3.14159265358979323846264338327950288L;

struct DegreeTables {
  std::array<double, kDegrees> sin{};
  std::array<double, kDegrees> cos{};
};
extern DegreeTables degreeTables;

// 32-bit generator state; 0 at program start, so the show is the same on every run.
extern uint32_t RandomSeed;

// Point records of the 3D scenes; arrays of them hold point 1 at element 0.
struct Point3 {
  int16_t x, y, z;
};
struct ProjPoint {
  int16_t x, y, z, sx, sy;
};
static_assert(sizeof(Point3) == 6 && sizeof(ProjPoint) == 10);

struct ScreenPos {
  int16_t sx, sy;
};

void BuildDegreeTables();

// To the nearest integer, ties to even, as a 32-bit value: the FPU's own store of an integer,
// which rounds by the control word's mode (to nearest, as the run time leaves it). A value
// outside the 32-bit range (none of the scenes makes one) gives -2^31, its integer indefinite.
inline int32_t Round(long double v) {
  static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format");
  int32_t r;
  __asm__("fistpl %0" : "=m"(r) : "t"(v) : "st");
  return r;
}
// The same, where the result lands in a 16-bit field: only its low 16 bits remain.
inline int16_t Round16(long double v) { return int16_t(uint16_t(uint32_t(Round(v)))); }

// An angle above 360 is taken modulo 360 before it indexes the degree tables.
inline uint16_t DegreeIndex(uint16_t angle) { return angle > 360 ? uint16_t(angle % 360) : angle; }

uint16_t RandomBelow(uint16_t n);

// Writes colour at the 16-bit offset y * 320 + x of a PixelBuffer; an offset past the buffer's
// 64000 bytes is skipped.
inline void PutPixel(uint8_t* buf, int16_t x, int16_t y, uint8_t colour) {
  uint16_t offset = uint16_t(y * kBufferWidth + x);
  if (offset < kPixelBufferBytes) buf[offset] = colour;
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t* buf);

// Rotations of points 1..n from src into dst (different arrays); every coordinate is rounded.
template <typename P>
void RotateX(const P* src, P* dst, uint16_t n, uint16_t angle) {
  long double s = degreeTables.sin[DegreeIndex(angle)], c = degreeTables.cos[DegreeIndex(angle)];
  for (uint16_t k = 0; k < n; ++k) {
    long double y = src[k].y, z = src[k].z;
    dst[k].x = src[k].x;
    dst[k].y = Round16(y * c - z * s);
    dst[k].z = Round16(y * s + z * c);
  }
}

template <typename P>
void RotateY(const P* src, P* dst, uint16_t n, uint16_t angle) {
  long double s = degreeTables.sin[DegreeIndex(angle)], c = degreeTables.cos[DegreeIndex(angle)];
  for (uint16_t k = 0; k < n; ++k) {
    long double x = src[k].x, z = src[k].z;
    dst[k].x = Round16(x * c - z * s);
    dst[k].y = src[k].y;
    dst[k].z = Round16(x * s + z * c);
  }
}

template <typename P>
void RotateZ(const P* src, P* dst, uint16_t n, uint16_t angle) {
  long double s = degreeTables.sin[DegreeIndex(angle)], c = degreeTables.cos[DegreeIndex(angle)];
  for (uint16_t k = 0; k < n; ++k) {
    long double x = src[k].x, y = src[k].y;
    dst[k].x = Round16(x * c - y * s);
    dst[k].y = Round16(x * s + y * c);
    dst[k].z = src[k].z;
  }
}

// The chain every 3D scene uses: X from the model into work, then Y and Z, each from a copy of
// the previous stage's work array. The rounding at every stage shapes the result.
template <typename P>
void RotateChain(const P* model, P* work, P* copy, uint16_t n, uint16_t angle) {
  RotateX(model, work, n, angle);
  for (uint16_t k = 0; k < n; ++k) copy[k] = work[k];
  RotateY(copy, work, n, angle);
  for (uint16_t k = 0; k < n; ++k) copy[k] = work[k];
  RotateZ(copy, work, n, angle);
}

// Perspective with the eye at z = K: f = K / (K - z), kept as a double. Callers keep K - z > 0.
inline double PerspectiveFactor(int16_t z, int16_t K) {
  return double((long double)K / (long double)(int32_t(K) - z));
}
inline ScreenPos ProjectWith(int16_t x, int16_t y, double f) {
  return {int16_t(Round16((long double)x * f) + 160), int16_t(Round16((long double)y * f) + 100)};
}
inline ScreenPos ProjectPoint(int16_t x, int16_t y, int16_t z, int16_t K) {
  return ProjectWith(x, y, PerspectiveFactor(z, K));
}

// ProjectPoint for one K, with the factors of the depths K - kDepths .. K - 1 worked out once
// (the scenes' points lie there); other depths are worked out on each call.
class Perspective {
 public:
  static constexpr int kDepths = 256;
  explicit Perspective(int16_t K) : K_(K) {
    for (int d = 0; d < kDepths; ++d) factors_[d] = PerspectiveFactor(int16_t(K - 1 - d), K);
  }
  ScreenPos Project(int16_t x, int16_t y, int16_t z) const {
    const int32_t d = int32_t(K_) - 1 - z;
    return ProjectWith(x, y, d >= 0 && d < kDepths ? factors_[d] : PerspectiveFactor(z, K_));
  }

 private:
  int16_t K_;
  std::array<double, kDepths> factors_{};
};

// The vector units the blurs may use, narrowest first; all give the same bytes. They take the
// widest the processor has unless capped (to compare them).
enum class BlurUnits : uint8_t { kPlain, kSse2, kAvx512 };
// Caps the units to widest and returns the ones now in use.
BlurUnits UseBlurUnits(BlurUnits widest);

void BlurCross(uint8_t* buf);
void TrailBlur4(uint8_t* buf);
void TrailBlur8(uint8_t* buf);

}  // namespace gfx
