// The blurs' runs in SSE2 registers: a steady stretch filled sixteen bytes at a time, and a
// stretch's running values as four prefix sums of four pixels each.
#pragma once

#include <emmintrin.h>

#include "gfx/blur_chain.h"

namespace gfx::blur {

struct Sse2Runs {
  static constexpr bool kVector = true;
  static constexpr int kRunsPerTry = 1;

  static __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

  // Whether every neighbour of the kRun pixels from p up is the byte that fills each.
  template <size_t N>
  static bool NeighboursAllAre(const uint8_t* p, const Neighbours<N>& neighbours, __m128i each) {
    __m128i same = _mm_set1_epi8(-1);
    for (int d : neighbours) same = _mm_and_si128(same, _mm_cmpeq_epi8(Load(p + d), each));
    return _mm_movemask_epi8(same) == 0xFFFF;
  }

  // Fills stretch after stretch with value, from the one that ends at pixel i down, while all
  // their neighbours hold it too; returns the pixel where that stops.
  template <size_t N>
  static int FillWhileSteady(uint8_t* buf, int first, int i, const Neighbours<N>& neighbours, uint8_t value) {
    const __m128i each = _mm_set1_epi8(int8_t(value));
    for (; i - kRun + 1 >= first; i -= kRun) {
      uint8_t* run = buf + i - kRun + 1;
      if (!NeighboursAllAre(run, neighbours, each)) break;
      Store(run, each);
    }
    return i;
  }

  // The mask of the zero bytes among the sixteen from p up.
  static unsigned ZeroBytes(const uint8_t* p) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(p), _mm_setzero_si128())));
  }

  // The highest index from low to high of a non-zero byte, or low - 1.
  static int HighestNonZero(const uint8_t* buf, int low, int high) {
    int i = high;
    for (; i - kRun + 1 >= low; i -= kRun) {
      const unsigned lit = ~ZeroBytes(buf + i - kRun + 1) & 0xFFFF;
      if (lit != 0) return i - kRun + 1 + 31 - __builtin_clz(lit);
    }
    for (; i >= low && buf[i] == 0; --i) {}
    return i;
  }

  // The lowest index from low to high of a non-zero byte, or high + 1.
  static int LowestNonZero(const uint8_t* buf, int low, int high) {
    int i = low;
    for (; i + kRun - 1 <= high; i += kRun) {
      const unsigned lit = ~ZeroBytes(buf + i) & 0xFFFF;
      if (lit != 0) return i + __builtin_ctz(lit);
    }
    for (; i <= high && buf[i] == 0; ++i) {}
    return i;
  }

  static bool AllZero(const uint8_t* p, int count) { return LowestNonZero(p, 0, count - 1) == count; }

  // The running values of four pixels in a row (lane 3 first in the chain) from their shares at
  // 6 fraction bits and the value before them, which becomes the value after the last. Lane p
  // gains the shares of lanes p + 1 over 4, p + 2 over 16 and p + 3 over 64, so it holds
  // 4^p (share3 + 4 share2 + ...) exactly, and pixel p's value is that plus acc * 4^p over 256.
  // The chain from one four to the next is one add and one shift.
  static __m128i ScanFour(__m128i shares, unsigned& acc) {
    __m128i v = shares;
    v = _mm_add_epi32(v, _mm_srli_epi32(_mm_srli_si128(v, 4), 2));
    v = _mm_add_epi32(v, _mm_srli_epi32(_mm_srli_si128(v, 8), 4));
    const __m128i start = _mm_set1_epi32(int32_t(acc));
    acc = (acc + unsigned(_mm_cvtsi128_si32(v))) >> 8;
    return _mm_srli_epi32(_mm_add_epi32(v, _mm_madd_epi16(start, _mm_setr_epi32(1, 4, 16, 64))), 8);
  }

  // Eight pixels' values from their neighbour sums, lane 7 first in the chain, as 16-bit lanes.
  template <typename Step>
  static __m128i ScanEight(__m128i sums, unsigned& acc) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i shares = _mm_slli_epi16(_mm_srli_epi16(sums, Step::kShareShift), 6);  // below 2^16
    const __m128i high = ScanFour(_mm_unpackhi_epi16(shares, zero), acc);
    const __m128i low = ScanFour(_mm_unpacklo_epi16(shares, zero), acc);
    return _mm_packs_epi32(low, high);
  }

  template <typename Step, size_t N>
  static void StepRun(uint8_t* run, const Neighbours<N>& neighbours, unsigned& acc) {
    const __m128i zero = _mm_setzero_si128();
    __m128i low = zero, high = zero;  // the neighbour sums of pixels 0..7 and 8..15
    for (int d : neighbours) {
      __m128i bytes = Load(run + d);
      low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
      high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
    }
    const unsigned start = acc;
    const __m128i highValues = ScanEight<Step>(high, acc);
    const __m128i lowValues = ScanEight<Step>(low, acc);
    if constexpr (Step::kLowByteFed) {
      const __m128i over = _mm_cmpgt_epi16(_mm_max_epi16(highValues, lowValues), _mm_set1_epi16(0xFF));
      if (start > 0xFF || _mm_movemask_epi8(over) != 0) {
        uint32_t sums[kRun];
        Store(reinterpret_cast<uint8_t*>(sums), _mm_unpacklo_epi16(low, zero));
        Store(reinterpret_cast<uint8_t*>(sums + 4), _mm_unpackhi_epi16(low, zero));
        Store(reinterpret_cast<uint8_t*>(sums + 8), _mm_unpacklo_epi16(high, zero));
        Store(reinterpret_cast<uint8_t*>(sums + 12), _mm_unpackhi_epi16(high, zero));
        acc = start;
        StepEach<Step>(sums, acc, run);
        return;
      }
    }
    const __m128i lowBytes = _mm_set1_epi16(0xFF);
    Store(run, _mm_packus_epi16(_mm_and_si128(lowValues, lowBytes), _mm_and_si128(highValues, lowBytes)));
  }
};

}  // namespace gfx::blur
