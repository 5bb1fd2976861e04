// The frames of a plain voice of a small whole step (read between its samples or not) a block of
// 16 at a time in AVX2 registers, two of eight 32-bit lanes, as blocks_avx512.h renders them in
// one; 8-bit voices only where their volume rows are exact products. A 16-bit voice's samples are
// fetched by gathers, an 8-bit voice's (of a whole step up to one) picked from 16-byte windows, by
// the carries before each frame, which come from a table indexed by each half's carry mask.
// Interpolated voices stay frame by frame here: their ramps' lane picks cost more in AVX2 than the
// SSE2 frames, with gathers or with consecutive loads (measured with mix_bench's BM_Routine).
// Every function here is compiled for AVX2 alone; callers check the processor.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "player/mix/mixer.h"

#define ZRV_AVX2 __attribute__((target("avx2")))

// Returning registers from functions that are always inlined into AVX2 code changes no real ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zrv::avx2 {

static_assert(kBlockFrames == 16, "a block fills two registers of 32-bit lanes");

// The most whole samples an 8-bit plain voice may step per frame here: each half of its block
// then spans at most 15 bytes, one window.
constexpr uint32_t kMaxWholeStep8 = 1;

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

// For each of the 256 carry masks of a half block (bit i: frame i's advance carries) and each of
// its frames: the carries before the frame.
struct HalfCarries {
  uint8_t before[256][8];
};

constexpr HalfCarries MakeHalfCarries() {
  HalfCarries t{};
  for (int mask = 0; mask < 256; ++mask) {
    for (int frame = 0; frame < 8; ++frame) {
      t.before[mask][frame] = uint8_t(std::popcount(unsigned(mask) & ((1u << frame) - 1)));
    }
  }
  return t;
}
inline constexpr HalfCarries kHalfCarries = MakeHalfCarries();

ZRV_AVX2 inline __m128i HalfRow(const uint8_t (&row)[8]) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)); }

struct BlockCarries {
  unsigned mask;  // bit i: frame i's advance carries
  int count;
};

struct BlockSteps {
  uint32_t fractionStep;  // in the high word (the low word is 0)
  Lanes fractions;        // lane i: i × fraction step
};

ZRV_AVX2 inline BlockSteps StepsOf(uint32_t stepFraction) {
  const Lanes frames = {FrameNumbers(0), FrameNumbers(8)};
  return {stepFraction, Multiply(Both(_mm256_set1_epi32(int32_t(stepFraction))), frames)};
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
  const unsigned mask = (before >> 1) | unsigned(last) << 15;
  return {mask, std::popcount(mask)};
}

// Byte i: the carries before frame i, in the low eight bytes of each half.
struct CarryBytes {
  __m128i low, high;
};
ZRV_AVX2 inline CarryBytes CarriesBefore(unsigned mask) {
  const __m128i high = _mm_add_epi8(HalfRow(kHalfCarries.before[mask >> 8]), _mm_set1_epi8(char(std::popcount(mask & 0xFF))));
  return {HalfRow(kHalfCarries.before[mask & 0xFF]), high};
}
ZRV_AVX2 inline Lanes Widened(CarryBytes bytes) { return {_mm256_cvtepu8_epi32(bytes.low), _mm256_cvtepu8_epi32(bytes.high)}; }

// How a side scales its samples: a 16-bit voice's multiplier, or an 8-bit voice's row as its exact
// product (see RowProduct).
template <bool kWide>
struct SideScale {
  __m256i multiplier;
};
template <>
struct SideScale<false> {
  __m256i multiplier, bias;  // bias: 2^shift − 1, which turns the shift of a negative product toward zero
  __m128i shift;
};

template <bool kWide, class Scale>
ZRV_AVX2 inline SideScale<kWide> ScaleOf(const Scale& scale) {
  if constexpr (kWide) {
    return {_mm256_set1_epi32(scale.multiplier)};
  } else {
    const RowProduct& p = *scale.product;
    const int shift = std::max(p.shift, 0);  // the unused second side of a single-valued voice may have none
    return {_mm256_set1_epi32(p.multiplier), _mm256_set1_epi32(int32_t((uint32_t(1) << shift) - 1)),
            _mm_cvtsi32_si128(shift)};
  }
}

ZRV_AVX2 inline __m256i Scaled(__m256i samples, const SideScale<true>& scale) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(samples, scale.multiplier), 11);
}
ZRV_AVX2 inline __m256i Scaled(__m256i samples, const SideScale<false>& scale) {
  __m256i product = _mm256_mullo_epi32(samples, scale.multiplier);
  product = _mm256_add_epi32(product, _mm256_and_si256(_mm256_srai_epi32(product, 31), scale.bias));
  return _mm256_sra_epi32(product, scale.shift);
}
template <bool kWide>
ZRV_AVX2 inline Lanes Scaled(Lanes samples, const SideScale<kWide>& scale) {
  return {Scaled(samples.low, scale), Scaled(samples.high, scale)};
}

// The low words of the lanes, sign-extended.
ZRV_AVX2 inline __m256i LowWords(__m256i x) { return _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16); }

// The 16-bit samples at the positions (sample offsets from at) and the ones after them: each
// gather reads both, within the reach.
ZRV_AVX2 inline void PlacedWords(const uint8_t* at, Lanes positions, Lanes& samples, Lanes& nexts) {
  const int* base = reinterpret_cast<const int*>(at);
  const __m256i low = _mm256_i32gather_epi32(base, positions.low, 2);
  const __m256i high = _mm256_i32gather_epi32(base, positions.high, 2);
  samples = {LowWords(low), LowWords(high)};
  nexts = {_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16)};
}

ZRV_AVX2 inline __m128i Window(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
ZRV_AVX2 inline Lanes SignedLanes(__m128i low, __m128i high) {
  return {_mm256_cvtepi8_epi32(low), _mm256_cvtepi8_epi32(high)};
}

// The 8-bit samples of a block of a whole step up to kMaxWholeStep8 (and, kNexts, the ones after
// them), signed in 32-bit lanes. A still voice reads 16 bytes at the cursor (the ones after: from
// the next byte on); one stepping a sample a frame reads each half's 15 bytes and the one after
// from where the half starts. Only the reach is read: 16 × (whole step + 1) + 1 bytes.
template <bool kNexts>
ZRV_AVX2 inline void PlacedBytes(const uint8_t* at, uint32_t whole, unsigned mask, Lanes& samples, Lanes& nexts) {
  const CarryBytes before = CarriesBefore(mask);
  const __m128i one = _mm_set1_epi8(1);
  if (whole == 0) {
    const __m128i window = Window(at);
    samples = SignedLanes(_mm_shuffle_epi8(window, before.low), _mm_shuffle_epi8(window, before.high));
    if constexpr (kNexts) {
      const __m128i after = Window(at + 1);
      nexts = SignedLanes(_mm_shuffle_epi8(after, before.low), _mm_shuffle_epi8(after, before.high));
    }
    return;
  }
  // Frame i of a half is at its carries before + i; the second half starts at frame 8's place.
  const __m128i frames = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
  const int halfStart = 8 + std::popcount(mask & 0xFF);
  const __m128i low = _mm_add_epi8(before.low, frames);
  const __m128i high = _mm_add_epi8(_mm_sub_epi8(before.high, _mm_set1_epi8(char(halfStart - 8))), frames);
  const __m128i lowWindow = Window(at), highWindow = Window(at + halfStart);
  samples = SignedLanes(_mm_shuffle_epi8(lowWindow, low), _mm_shuffle_epi8(highWindow, high));
  if constexpr (kNexts) {
    nexts = SignedLanes(_mm_shuffle_epi8(lowWindow, _mm_add_epi8(low, one)),
                        _mm_shuffle_epi8(highWindow, _mm_add_epi8(high, one)));
  }
}

// a + ((b − a) × weight >> 15) in every lane.
ZRV_AVX2 inline Lanes Between(Lanes a, Lanes b, Lanes weights) {
  return Add(a, ShiftRight<15>(Multiply(Sub(b, a), weights)));
}

// The values of a plain block, read between samples (kLinear) by the weights or not: a 16-bit
// voice scales the sample read between, an 8-bit one reads between the two scaled samples.
template <bool kWide, bool kLinear>
ZRV_AVX2 inline Lanes PlainValues(Lanes samples, Lanes nexts, Lanes weights, const SideScale<kWide>& scale) {
  if constexpr (!kLinear) {
    return Scaled(samples, scale);
  } else if constexpr (kWide) {
    return Scaled(Between(samples, nexts, weights), scale);
  } else {
    return Between(Scaled(samples, scale), Scaled(nexts, scale), weights);
  }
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

// The blocks of a run of a plain voice as avx512::VoiceBlocks renders them, with the same
// parameters and result; an 8-bit voice's rows are products.
template <bool kStereo, bool kSurround, bool kTwin, bool kWide, bool kFirst, bool kLinear, class Cursor, class Scale,
          class GoOn>
ZRV_AVX2 int VoiceBlocks(Cursor& cursor, const Scale& first, const Scale& second, int32_t* out, int blocks,
                         GoOn goOn) {
  constexpr bool kPair = kStereo && !kSurround && !kTwin;
  constexpr uint32_t kWidth = kWide ? 2 : 1;
  const BlockSteps steps = StepsOf(cursor.stepFraction);
  const SideScale<kWide> scaleA = ScaleOf<kWide>(first), scaleB = ScaleOf<kWide>(second);
  const uint32_t whole = cursor.wholeBytes / kWidth;
  const Lanes wholeSteps = Multiply({FrameNumbers(0), FrameNumbers(8)}, Both(_mm256_set1_epi32(int32_t(whole))));
  const uint8_t* at = cursor.at;
  uint32_t fraction = cursor.fraction;
  int done = 0;
  for (;;) {
    const BlockCarries c = CarriesOf(fraction, steps);
    Lanes samples{}, nexts{}, weights{}, outA, outB;
    if constexpr (kWide) {
      PlacedWords(at, Add(Widened(CarriesBefore(c.mask)), wholeSteps), samples, nexts);
    } else {
      PlacedBytes<kLinear>(at, whole, c.mask, samples, nexts);
    }
    if constexpr (kLinear) {
      const __m256i start = _mm256_set1_epi32(int32_t(fraction));
      weights = {_mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.low), 17),
                 _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.high), 17)};
    }
    outA = PlainValues<kWide, kLinear>(samples, nexts, weights, scaleA);
    if constexpr (kPair) outB = PlainValues<kWide, kLinear>(samples, nexts, weights, scaleB);
    if constexpr (kSurround) {
      EmitPairs<kFirst>(out, Sub(Both(_mm256_setzero_si256()), outA), outA);
    } else if constexpr (kTwin) {
      EmitPairs<kFirst>(out, outA, outA);
    } else if constexpr (kStereo) {
      EmitPairs<kFirst>(out, outA, outB);
    } else {
      Emit16<kFirst>(out, outA);
    }
    at += cursor.wholeBytes * kBlockFrames + c.count * kWidth;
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
