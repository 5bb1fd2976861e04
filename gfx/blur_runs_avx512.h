// The blurs' runs in AVX-512 registers: a stretch's sixteen running values as two prefix sums of
// eight pixels each, the chain between them and on to the next stretch worked out in 64 bits.
// Every function here is compiled for AVX-512 alone; callers check the processor.
#pragma once

#include <immintrin.h>

#include "gfx/blur_chain.h"
#include "gfx/blur_runs_sse2.h"

#define QUORV_GFX_AVX512 __attribute__((target("avx512f,avx512bw")))

// GCC 12 takes the deliberately undefined register inside its own AVX-512 intrinsics for an
// uninitialised variable once they are inlined here.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace gfx::blur {

struct Avx512Runs {
  static constexpr bool kVector = true;
  // A steady stretch is tried a wide one at a time: where that fails, stepping the wide stretch
  // costs less than the branches that would try each of its runs.
  static constexpr int kWideRun = 64;
  static constexpr int kRunsPerTry = kWideRun / kRun;
  static_assert(kWideRun < kBufferWidth, "a wide stretch never reaches the neighbours a row above its pixels");

  template <size_t N>
  QUORV_GFX_AVX512 static int FillWhileSteady(uint8_t* buf, int first, int i, const Neighbours<N>& neighbours,
                                              uint8_t value) {
    const __m512i each = _mm512_set1_epi8(int8_t(value));
    for (; i - kWideRun + 1 >= first; i -= kWideRun) {
      uint8_t* run = buf + i - kWideRun + 1;
      __mmask64 same = ~__mmask64(0);
      for (int d : neighbours) same &= _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(run + d), each);
      if (~same != 0) break;
      _mm512_storeu_si512(run, each);
    }
    return i;
  }

  QUORV_GFX_AVX512 static int HighestNonZero(const uint8_t* buf, int low, int high) {
    return Sse2Runs::HighestNonZero(buf, low, high);
  }
  QUORV_GFX_AVX512 static int LowestNonZero(const uint8_t* buf, int low, int high) {
    return Sse2Runs::LowestNonZero(buf, low, high);
  }
  QUORV_GFX_AVX512 static bool AllZero(const uint8_t* p, int count) { return Sse2Runs::AllZero(p, count); }

  // Lane p of each eight gains lane p + d of its eight over 4^d, zero past the eight's end.
  QUORV_GFX_AVX512 static __m512i AddLanesAbove(__m512i v, int d, __mmask16 inside, int shift) {
    const __m512i above = _mm512_add_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                           _mm512_set1_epi32(d));
    return _mm512_add_epi32(v, _mm512_srli_epi32(_mm512_maskz_permutexvar_epi32(inside, above, v), shift));
  }

  // With shares at 14 fraction bits, lane p of each eight ends as 4^p (share7 + 4 share6 + ...)
  // exactly, below 2^25; pixel p's value is that plus 4^p times the value before the eight, over
  // 2^16. Lane 8's sum carries the running value past the upper eight, lane 0's past both.
  template <typename Step, size_t N>
  QUORV_GFX_AVX512 static void StepRun(uint8_t* run, const Neighbours<N>& neighbours, unsigned& acc) {
    __m512i sums = _mm512_setzero_si512();
    for (int d : neighbours) {
      sums = _mm512_add_epi32(
          sums, _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + d))));
    }
    __m512i v = _mm512_slli_epi32(_mm512_srli_epi32(sums, Step::kShareShift), 14);
    v = AddLanesAbove(v, 1, 0x7F7F, 2);
    v = AddLanesAbove(v, 2, 0x3F3F, 4);
    v = AddLanesAbove(v, 4, 0x0F0F, 8);
    const uint64_t upper = uint32_t(_mm_cvtsi128_si32(_mm512_extracti32x4_epi32(v, 2)));
    const uint64_t lower = uint32_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(v)));
    const unsigned start = acc, middle = unsigned((start + upper) >> 16);
    const __m512i before = _mm512_mask_set1_epi32(_mm512_set1_epi32(int32_t(middle)), 0xFF00, int32_t(start));
    const __m512i powers = _mm512_set_epi32(14, 12, 10, 8, 6, 4, 2, 0, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i values = _mm512_srli_epi32(_mm512_add_epi32(v, _mm512_sllv_epi32(before, powers)), 16);
    if constexpr (Step::kLowByteFed) {
      if (start > 0xFF || _mm512_cmpgt_epu32_mask(values, _mm512_set1_epi32(0xFF)) != 0) {
        uint32_t each[kRun];
        _mm512_storeu_si512(each, sums);
        StepEach<Step>(each, acc, run);
        return;
      }
    }
    acc = unsigned((start + upper + (lower << 16)) >> 32);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run), _mm512_cvtepi32_epi8(values));
  }
};

}  // namespace gfx::blur

#pragma GCC diagnostic pop
