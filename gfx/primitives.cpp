// Degree tables, the random generator, line drawing and the three blurs. The blurs run in place
// and in descending order, so some neighbours are already filtered when a pixel is computed; the
// pictures depend on that order.
#include "gfx/primitives.h"

#include "platform/machine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cmath>
#include <cstdlib>

namespace gfx {

DegreeTables degreeTables;
uint32_t RandomSeed = 0;

namespace {

constexpr uint32_t kRandomMultiplier = 134775813;

// Index ranges of the filters: the cross blur covers the flames' band, the trail blurs every
// pixel whose eight neighbours lie inside the buffer.
constexpr int kCrossFirst = 12500, kCrossLast = 53000;
constexpr int kTrailFirst = 641, kTrailLast = 63040;
constexpr int kW = kBufferWidth;

}  // namespace

void BuildDegreeTables() {
  for (int i = 0; i < kDegrees; ++i) {
    long double radians = (long double)i * kPi / 180;
    degreeTables.sin[i] = double(std::sin(radians));
    degreeTables.cos[i] = double(std::cos(radians));
  }
}

// floor(seed * n / 2^32): the top 16 bits of the 48-bit product.
uint16_t RandomBelow(uint16_t n) {
  RandomSeed = RandomSeed * kRandomMultiplier + 1;
  return uint16_t((uint64_t(RandomSeed) * n) >> 32);
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t* buf) {
  int32_t dx = x2 - x1, dy = y2 - y1;
  int32_t ax = std::abs(dx), ay = std::abs(dy);
  int16_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int32_t err = 0;
  int16_t x = x1, y = y1;
  if (ax > ay) {
    for (int32_t i = 0; i < ax; ++i) {
      err += ay;
      if (err >= ax) {
        err -= ax;
        y = int16_t(y + sy);
      }
      PutPixel(buf, x, y, colour);
      x = int16_t(x + sx);
    }
  } else {
    // The minor step comes before the plot, so an exact diagonal starts one pixel across.
    for (int32_t i = 0; i < ay; ++i) {
      err += ax;
      if (err >= ay) {
        err -= ay;
        x = int16_t(x + sx);
      }
      PutPixel(buf, x, y, colour);
      y = int16_t(y + sy);
    }
  }
}

namespace {

constexpr int kRun = 16;  // pixels tested at once for a stretch the chain leaves as it is
static_assert(kRun < kW, "a stretch never reaches the neighbours a row above its pixels");

// The neighbours of a pixel that are off the pixel-to-pixel chain, as offsets from it.
template <size_t N>
using Neighbours = std::array<int, N>;

template <size_t N>
unsigned SumAt(const uint8_t* p, const Neighbours<N>& neighbours) {
  unsigned sum = 0;
  for (int d : neighbours) sum += p[d];
  return sum;
}

#if defined(__SSE2__)
__m128i LoadRun(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Whether every neighbour of the kRun pixels from p up is the byte that fills each.
template <size_t N>
bool NeighboursAllAre(const uint8_t* p, const Neighbours<N>& neighbours, __m128i each) {
  __m128i same = _mm_set1_epi8(-1);
  for (int d : neighbours) same = _mm_and_si128(same, _mm_cmpeq_epi8(LoadRun(p + d), each));
  return _mm_movemask_epi8(same) == 0xFFFF;
}

// Fills stretch after stretch with the byte in each, from the one that ends at pixel i down, while
// all their neighbours hold it too; returns the pixel where that stops.
template <size_t N>
int FillWhileSteady(uint8_t* buf, int first, int i, const Neighbours<N>& neighbours, __m128i each) {
  for (; i - kRun + 1 >= first; i -= kRun) {
    uint8_t* run = buf + i - kRun + 1;
    if (!NeighboursAllAre(run, neighbours, each)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run), each);
  }
  return i;
}

// The neighbour sums of the kRun pixels from p up.
template <size_t N>
void SumRun(const uint8_t* p, const Neighbours<N>& neighbours, uint16_t* sums) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = zero, high = zero;
  for (int d : neighbours) {
    __m128i bytes = LoadRun(p + d);
    low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
    high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 8), high);
}
#endif

// The in-place pass every blur makes, from index last down to first: step(acc, sum) gives the next
// running value from the sum of the pixel's neighbours, and its low byte is stored. Where all the
// neighbours of a stretch are the running value and the step gives it back from their sum, it
// keeps through the stretch, which is filled at once. A stretch's neighbours are read before any
// of it is stored, as its pixels see them one by one: those of the row below lie past the stretch
// and are filtered already, those of the row above (at least a row less one pixel away) lie before
// it, and the left one is in the stretch but not yet filtered when its pixel reads it.
template <size_t N, typename Step>
void ChainBlur(uint8_t* buf, int first, int last, unsigned acc, const Neighbours<N>& neighbours, Step step) {
  int i = last;
#if defined(__SSE2__)
  while (true) {
    if (acc <= 0xFF && step(acc, unsigned(N) * acc) == acc) {
      i = FillWhileSteady(buf, first, i, neighbours, _mm_set1_epi8(int8_t(acc)));
    }
    if (i - kRun + 1 < first) break;
    uint8_t* run = buf + i - kRun + 1;
    uint16_t sums[kRun];
    SumRun(run, neighbours, sums);
    for (int k = kRun - 1; k >= 0; --k) {
      acc = step(acc, sums[k]);
      run[k] = uint8_t(acc);
    }
    i -= kRun;
  }
#endif
  for (; i >= first; --i) {
    acc = step(acc, SumAt(buf + i, neighbours));
    buf[i] = uint8_t(acc);
  }
}

}  // namespace

// Left and upper neighbours are still unfiltered; right and lower ones already hold new values.
void BlurCross(uint8_t* buf) {
  ChainBlur(buf, kCrossFirst, kCrossLast, buf[kCrossLast + 1], Neighbours<3>{-1, kW, -kW},
            [](unsigned right, unsigned others) { return (others + right) >> 2; });
}

// The running value is carried from pixel to pixel, which smears a trail toward lower addresses.
// It stays below 341, so its 16-bit wrap is never reached; it can pass 255, and only its low byte
// is stored.
void TrailBlur4(uint8_t* buf) {
  ChainBlur(buf, kTrailFirst, kTrailLast, 0, Neighbours<4>{-kW - 1, kW, -kW, kW - 1},
            [](unsigned acc, unsigned sum) { return (acc + sum) >> 2; });
}

// The right neighbour is the low byte just stored, the other seven are off that chain; the full
// running value (below 292) is carried on. The first pixel takes its right neighbour as it is.
void TrailBlur8(uint8_t* buf) {
  constexpr Neighbours<7> kOthers = {-kW - 1, kW, -kW, kW - 1, kW + 1, -kW + 1, -1};
  unsigned acc = (buf[kTrailLast + 1] + SumAt(buf + kTrailLast, kOthers)) >> 3;
  buf[kTrailLast] = uint8_t(acc);
  ChainBlur(buf, kTrailFirst, kTrailLast - 1, acc, kOthers,
            [](unsigned acc, unsigned sum) { return (acc + (acc & 0xFF) + sum) >> 3; });
}

}  // namespace gfx
