// The three blurs. They run in place and in descending order, so some neighbours are already
// filtered when a pixel is computed; the pictures depend on that order. The running value chains
// every pixel to the one before, so the vector code works out a stretch's values from its start
// with a prefix sum instead of one pixel after the other.
#include "gfx/primitives.h"

#include "platform/machine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>

namespace gfx {
namespace {

// Index ranges of the filters: the cross blur covers the flames' band, the trail blurs every
// pixel whose eight neighbours lie inside the buffer.
constexpr int kCrossFirst = 12500, kCrossLast = 53000;
constexpr int kTrailFirst = 641, kTrailLast = 63040;
constexpr int kW = kBufferWidth;

constexpr int kRun = 16;  // pixels worked on at once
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

// The two steps of the chain. Both are acc' = (acc + share) / 4 with a share of the neighbour
// sum, which makes a stretch's values floor((acc + share0 + 4 share1 + ... ) / 4^k): a prefix sum.
// The running value of the cross and four-neighbour blurs is the sum's own share.
struct QuarterStep {
  static unsigned Next(unsigned acc, unsigned sum) { return (acc + sum) >> 2; }
  static constexpr int kShareShift = 0;
  static constexpr bool kLowByteFed = false;
};
// The eight-neighbour blur adds the running value and its low byte: while that is the whole value,
// (2 acc + sum) / 8 is (acc + sum / 2) / 4 rounded down, so the share is half the sum.
struct EighthStep {
  static unsigned Next(unsigned acc, unsigned sum) { return (acc + (acc & 0xFF) + sum) >> 3; }
  static constexpr int kShareShift = 1;
  static constexpr bool kLowByteFed = true;
};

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

// The neighbour sums of the kRun pixels from p up, eight to a register.
struct RunSums {
  __m128i low, high;
};

template <size_t N>
RunSums SumRun(const uint8_t* p, const Neighbours<N>& neighbours) {
  const __m128i zero = _mm_setzero_si128();
  RunSums sums{zero, zero};
  for (int d : neighbours) {
    __m128i bytes = LoadRun(p + d);
    sums.low = _mm_add_epi16(sums.low, _mm_unpacklo_epi8(bytes, zero));
    sums.high = _mm_add_epi16(sums.high, _mm_unpackhi_epi8(bytes, zero));
  }
  return sums;
}

// The running values of four pixels in a row (lane 3 first in the chain) from their shares at
// 6 fraction bits and the value before them, which becomes the value after the last. Lane p
// gains the shares of lanes p + 1 over 4, p + 2 over 16 and p + 3 over 64, so it holds
// 4^p (share3 + 4 share2 + ...) exactly, and pixel p's value is that plus acc * 4^p over 256. The
// chain from one four to the next is one add and one shift.
__m128i ScanFour(__m128i shares, unsigned& acc) {
  __m128i v = shares;
  v = _mm_add_epi32(v, _mm_srli_epi32(_mm_srli_si128(v, 4), 2));
  v = _mm_add_epi32(v, _mm_srli_epi32(_mm_srli_si128(v, 8), 4));
  const __m128i start = _mm_set1_epi32(int32_t(acc));
  acc = (acc + unsigned(_mm_cvtsi128_si32(v))) >> 8;
  return _mm_srli_epi32(_mm_add_epi32(v, _mm_madd_epi16(start, _mm_setr_epi32(1, 4, 16, 64))), 8);
}

// Eight pixels' values, lane 7 first in the chain, as 16-bit lanes.
template <typename Step>
__m128i ScanEight(__m128i sums, unsigned& acc) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i shares = _mm_slli_epi16(_mm_srli_epi16(sums, Step::kShareShift), 6);  // below 2^16
  const __m128i high = ScanFour(_mm_unpackhi_epi16(shares, zero), acc);
  const __m128i low = ScanFour(_mm_unpacklo_epi16(shares, zero), acc);
  return _mm_packs_epi32(low, high);
}

// Stores the running values of the kRun pixels at run and returns true, or returns false and
// leaves run and acc as they were where the step is not a prefix sum: the eight-neighbour step
// once a running value reaches 256.
template <typename Step>
bool ScanRun(const RunSums& sums, unsigned& acc, uint8_t* run) {
  const unsigned start = acc;
  const __m128i high = ScanEight<Step>(sums.high, acc);
  const __m128i low = ScanEight<Step>(sums.low, acc);
  if constexpr (Step::kLowByteFed) {
    const __m128i over = _mm_cmpgt_epi16(_mm_max_epi16(high, low), _mm_set1_epi16(0xFF));
    if (start > 0xFF || _mm_movemask_epi8(over) != 0) {
      acc = start;
      return false;
    }
  }
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run),
                   _mm_packus_epi16(_mm_and_si128(low, lowBytes), _mm_and_si128(high, lowBytes)));
  return true;
}

template <typename Step>
void StepRun(const RunSums& sums, unsigned& acc, uint8_t* run) {
  if (ScanRun<Step>(sums, acc, run)) return;
  uint16_t each[kRun];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(each), sums.low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(each + 8), sums.high);
  for (int k = kRun - 1; k >= 0; --k) {
    acc = Step::Next(acc, each[k]);
    run[k] = uint8_t(acc);
  }
}
#endif

// The in-place pass every blur makes, from index last down to first: the step gives the next
// running value from the sum of the pixel's neighbours, and its low byte is stored. Where all the
// neighbours of a stretch are the running value and the step gives it back from their sum, it
// keeps through the stretch, which is filled at once. A stretch's neighbours are read before any
// of it is stored, as its pixels see them one by one: those of the row below lie past the stretch
// and are filtered already, those of the row above (at least a row less one pixel away) lie before
// it, and the left one is in the stretch but not yet filtered when its pixel reads it.
template <typename Step, size_t N>
void ChainBlur(uint8_t* buf, int first, int last, unsigned acc, const Neighbours<N>& neighbours) {
  int i = last;
#if defined(__SSE2__)
  while (true) {
    if (acc <= 0xFF && Step::Next(acc, unsigned(N) * acc) == acc) {
      i = FillWhileSteady(buf, first, i, neighbours, _mm_set1_epi8(int8_t(acc)));
    }
    if (i - kRun + 1 < first) break;
    uint8_t* run = buf + i - kRun + 1;
    StepRun<Step>(SumRun(run, neighbours), acc, run);
    i -= kRun;
  }
#endif
  for (; i >= first; --i) {
    acc = Step::Next(acc, SumAt(buf + i, neighbours));
    buf[i] = uint8_t(acc);
  }
}

}  // namespace

// Left and upper neighbours are still unfiltered; right and lower ones already hold new values.
// The running value is the right neighbour just stored, as it never passes 255.
void BlurCross(uint8_t* buf) {
  ChainBlur<QuarterStep>(buf, kCrossFirst, kCrossLast, buf[kCrossLast + 1], Neighbours<3>{-1, kW, -kW});
}

// The running value is carried from pixel to pixel, which smears a trail toward lower addresses.
// It stays below 341, so its 16-bit wrap is never reached; it can pass 255, and only its low byte
// is stored.
void TrailBlur4(uint8_t* buf) {
  ChainBlur<QuarterStep>(buf, kTrailFirst, kTrailLast, 0, Neighbours<4>{-kW - 1, kW, -kW, kW - 1});
}

// The right neighbour is the low byte just stored, the other seven are off that chain; the full
// running value (below 292) is carried on. The first pixel takes its right neighbour as it is.
void TrailBlur8(uint8_t* buf) {
  constexpr Neighbours<7> kOthers = {-kW - 1, kW, -kW, kW - 1, kW + 1, -kW + 1, -1};
  unsigned acc = (buf[kTrailLast + 1] + SumAt(buf + kTrailLast, kOthers)) >> 3;
  buf[kTrailLast] = uint8_t(acc);
  ChainBlur<EighthStep>(buf, kTrailFirst, kTrailLast - 1, acc, kOthers);
}

}  // namespace gfx
