// The frames of a plain 16-bit voice of a small whole step (read between its samples or not) a
// block of 16 at a time in AVX2 registers, two of eight 32-bit lanes, as blocks_avx512.h renders
// them in one, its samples fetched by gathers. Interpolated and 8-bit voices stay frame by frame
// here: their ramps' lane picks and their table gathers cost more in AVX2 than the SSE2 frames
// (measured with mix_bench's BM_Routine). Every function here is compiled for AVX2 alone; callers
// check the processor.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "player/mix/mixer.h"

#define ZRV_AVX2 __attribute__((target("avx2")))

// Returning registers from functions that are always inlined into AVX2 code changes no real ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zrv::avx2 {

static_assert(kBlockFrames == 16, "a block fills two registers of 32-bit lanes");

// 16 lanes: frames 0..7, then 8..15.
struct Lanes {
  __m256i low, high;
};

ZRV_AVX2 inline Lanes Both(__m256i x) { return {x, x}; }
ZRV_AVX2 inline __m256i FrameNumbers(int from) {
  return _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(from));
}

ZRV_AVX2 inline Lanes Add(Lanes a, Lanes b) { return {_mm256_add_epi32(a.low, b.low), _mm256_add_epi32(a.high, b.high)}; }
ZRV_AVX2 inline Lanes Sub(Lanes a, Lanes b) { return {_mm256_sub_epi32(a.low, b.low), _mm256_sub_epi32(a.high, b.high)}; }
ZRV_AVX2 inline Lanes Multiply(Lanes a, Lanes b) {
  return {_mm256_mullo_epi32(a.low, b.low), _mm256_mullo_epi32(a.high, b.high)};
}
template <int kShift>
ZRV_AVX2 inline Lanes ShiftRight(Lanes a) {
  return {_mm256_srai_epi32(a.low, kShift), _mm256_srai_epi32(a.high, kShift)};
}

struct BlockCarries {
  Lanes lastCarry;  // lane i: the index of the last carry before frame i (-1: none)
  int count;
};

struct BlockSteps {
  uint32_t fractionStep;  // in the high word (the low word is 0)
  Lanes fractions;        // lane i: i × fraction step
  Lanes wholeParts;       // lane i: i × the step's high word
};

ZRV_AVX2 inline BlockSteps StepsOf(uint32_t stepFraction) {
  const __m256i fraction = _mm256_set1_epi32(int32_t(stepFraction));
  const __m256i high = _mm256_set1_epi32(int32_t(stepFraction >> 16));
  const Lanes frames = {FrameNumbers(0), FrameNumbers(8)};
  return {stepFraction, Multiply(Both(fraction), frames), Multiply(Both(high), frames)};
}

ZRV_AVX2 inline BlockCarries CarriesOf(uint32_t fraction, const BlockSteps& steps) {
  // The advance of frame i carries when fraction + (i + 1) × step wraps below the step (its low
  // word is 0, so the high words decide); the one of frame 15 comes from the sum.
  const __m256i start = _mm256_set1_epi32(int32_t(fraction));
  const __m256i stepHigh = _mm256_set1_epi32(int32_t(steps.fractionStep >> 16));
  const __m256i before0 = _mm256_cmpgt_epi32(stepHigh, _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.low), 16));
  const __m256i before8 = _mm256_cmpgt_epi32(stepHigh, _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.high), 16));
  const bool last = uint32_t(fraction + steps.fractionStep * kBlockFrames) < steps.fractionStep;
  const unsigned before = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(before0))) |
                          unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(before8))) << 8;
  // The carries before frame i, counted from -1, as in blocks_avx512.h.
  const __m256i carries = _mm256_set1_epi32(int32_t(fraction >> 16) - 0x10000);
  return {{_mm256_srai_epi32(_mm256_add_epi32(carries, steps.wholeParts.low), 16),
           _mm256_srai_epi32(_mm256_add_epi32(carries, steps.wholeParts.high), 16)},
          std::popcount((before >> 1) | unsigned(last) << 15)};
}

// The low words of the lanes, sign-extended.
ZRV_AVX2 inline __m256i LowWords(__m256i x) { return _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16); }

ZRV_AVX2 inline Lanes Scaled(Lanes samples, __m256i multiplier) {
  return ShiftRight<11>(Multiply(samples, Both(multiplier)));
}

// The samples at the positions (sample offsets from at) and the ones after them: each gather
// reads both, within the reach.
ZRV_AVX2 inline void PlacedSamples(const uint8_t* at, Lanes positions, Lanes& samples, Lanes& nexts) {
  const int* base = reinterpret_cast<const int*>(at);
  const __m256i low = _mm256_i32gather_epi32(base, positions.low, 2);
  const __m256i high = _mm256_i32gather_epi32(base, positions.high, 2);
  samples = {LowWords(low), LowWords(high)};
  nexts = {_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16)};
}

// a + ((b − a) × weight >> 15) in every lane.
ZRV_AVX2 inline Lanes Between(Lanes a, Lanes b, Lanes weights) {
  return Add(a, ShiftRight<15>(Multiply(Sub(b, a), weights)));
}

template <bool kFirst>
ZRV_AVX2 inline void Emit8(int32_t* slots, __m256i values) {
  __m256i* at = reinterpret_cast<__m256i*>(slots);
  _mm256_storeu_si256(at, kFirst ? values : _mm256_add_epi32(_mm256_loadu_si256(at), values));
}

template <bool kFirst>
ZRV_AVX2 inline void Emit16(int32_t* slots, Lanes values) {
  Emit8<kFirst>(slots, values.low);
  Emit8<kFirst>(slots + 8, values.high);
}

// 16 frames of left and right values, interleaved.
template <bool kFirst>
ZRV_AVX2 inline void EmitPairs8(int32_t* slots, __m256i left, __m256i right) {
  __m256i a = _mm256_unpacklo_epi32(left, right), b = _mm256_unpackhi_epi32(left, right);
  Emit8<kFirst>(slots, _mm256_permute2x128_si256(a, b, 0x20));
  Emit8<kFirst>(slots + 8, _mm256_permute2x128_si256(a, b, 0x31));
}
template <bool kFirst>
ZRV_AVX2 inline void EmitPairs(int32_t* slots, Lanes left, Lanes right) {
  EmitPairs8<kFirst>(slots, left.low, right.low);
  EmitPairs8<kFirst>(slots + 16, left.high, right.high);
}

// The blocks of a run of a plain 16-bit voice as avx512::VoiceBlocks renders them, with the same
// parameters and result.
template <bool kStereo, bool kSurround, bool kTwin, bool kFirst, bool kLinear, class Cursor, class Scale, class GoOn>
ZRV_AVX2 int VoiceBlocks(Cursor& cursor, const Scale& first, const Scale& second, int32_t* out, int blocks,
                         GoOn goOn) {
  constexpr bool kPair = kStereo && !kSurround && !kTwin;
  const BlockSteps steps = StepsOf(cursor.stepFraction);
  const __m256i scaleA = _mm256_set1_epi32(first.multiplier), scaleB = _mm256_set1_epi32(second.multiplier);
  // Frame i is at i × whole step + the carries before it, the carries counted from -1.
  const __m256i whole = _mm256_set1_epi32(int32_t(cursor.wholeBytes / 2));
  const Lanes wholeSteps = Add(Multiply({FrameNumbers(0), FrameNumbers(8)}, Both(whole)), Both(_mm256_set1_epi32(1)));
  const uint8_t* at = cursor.at;
  uint32_t fraction = cursor.fraction;
  int done = 0;
  for (;;) {
    const BlockCarries c = CarriesOf(fraction, steps);
    Lanes samples, nexts, outA, outB;
    PlacedSamples(at, Add(c.lastCarry, wholeSteps), samples, nexts);
    if constexpr (kLinear) {
      const __m256i start = _mm256_set1_epi32(int32_t(fraction));
      const Lanes weights = {_mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.low), 17),
                             _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.high), 17)};
      samples = Between(samples, nexts, weights);
    }
    outA = Scaled(samples, scaleA);
    if constexpr (kPair) outB = Scaled(samples, scaleB);
    if constexpr (kSurround) {
      EmitPairs<kFirst>(out, Sub(Both(_mm256_setzero_si256()), outA), outA);
    } else if constexpr (kTwin) {
      EmitPairs<kFirst>(out, outA, outA);
    } else if constexpr (kStereo) {
      EmitPairs<kFirst>(out, outA, outB);
    } else {
      Emit16<kFirst>(out, outA);
    }
    at += cursor.wholeBytes * kBlockFrames + c.count * 2;
    fraction += cursor.stepFraction * kBlockFrames;
    out += kBlockValues;
    cursor.at = at;
    cursor.fraction = fraction;
    if (++done == blocks || !goOn(done)) break;
    at = cursor.at;  // goOn may have wrapped the voice into its loop
    fraction = cursor.fraction;
  }
  return done;
}

}  // namespace zrv::avx2

#pragma GCC diagnostic pop

#endif
