// The frames of a voice a block of 16 at a time in AVX-512 registers. A fraction step below one
// sample carries at most once a frame, so a frame's position is its whole steps plus the carries
// before it: an interpolated voice (whole step 0) fetches the consecutive samples after its
// position, and each frame's output is the ramp from the value before its last carry by that
// carry's slope; a plain voice with a small whole step picks its samples from the bytes its block
// spans, and one read between samples picks the sample after each too. Every function here is
// compiled for the AVX-512 targets alone; callers check the processor.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define ZRV_VECTOR_BLOCKS 1

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "player/mix/mixer.h"

#define ZRV_AVX512 __attribute__((target("avx512f,avx512cd,avx512bw")))

// GCC 12 takes the deliberately undefined register inside its own AVX-512 intrinsics for an
// uninitialised variable once they are inlined here.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace zrv::avx512 {

static_assert(kBlockFrames == 16, "a block fills one register of 32-bit lanes");

// One side's interpolation state, the same in every lane: the output ramp, its slope, and the last
// value fetched.
struct RampSide {
  __m512i ramp, delta, last;
};

// The carries of a block: where each of its frames stands, and where the frame after it will.
struct BlockCarries {
  __m512i lastCarry;  // lane i: the index of the last carry before frame i (-1: none)
  __m512i since;      // lane i: the frames since then (since the block's start when none)
  __m512i lastOfAll;  // every lane: the index of the block's last carry (-1: none)
  __m512i after;      // every lane: the frames after it (all 16 when nothing carries)
  int count;
};

// The steps of a voice for a block: its fraction step, and the multiples that place the frames.
struct BlockSteps {
  uint32_t fractionStep;  // in the high word (the low word is 0)
  __m512i sums;           // lane i: (i + 1) × fraction step
  __m512i fractions;      // lane i: i × fraction step
  __m512i wholeParts;     // lane i: i × the step's high word
  __m512i step;           // the interpolation step
};

ZRV_AVX512 inline BlockSteps StepsOf(uint32_t stepFraction, uint32_t interpolationStep) {
  const __m512i frames = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m512i high = _mm512_mullo_epi32(_mm512_set1_epi32(int32_t(stepFraction >> 16)), frames);
  __m512i sums = _mm512_mullo_epi32(_mm512_set1_epi32(int32_t(stepFraction)), _mm512_add_epi32(frames, _mm512_set1_epi32(1)));
  __m512i fractions = _mm512_sub_epi32(sums, _mm512_set1_epi32(int32_t(stepFraction)));
  return {stepFraction, sums, fractions, high, _mm512_set1_epi32(int32_t(interpolationStep))};
}

ZRV_AVX512 inline BlockCarries CarriesOf(uint32_t fraction, const BlockSteps& steps) {
  // Frame i carries when fraction + (i + 1) × step wraps below the step.
  __m512i sums = _mm512_add_epi32(_mm512_set1_epi32(int32_t(fraction)), steps.sums);
  __mmask16 carries = _mm512_cmplt_epu32_mask(sums, _mm512_set1_epi32(int32_t(steps.fractionStep)));
  // The carries before frame i are the overflows of fraction + i × step; the step's low word is 0,
  // so they are those of the high words. Counted from -1, they index the last carry's value.
  __m512i lastCarry = _mm512_srai_epi32(
      _mm512_add_epi32(_mm512_set1_epi32(int32_t(fraction >> 16) - 0x10000), steps.wholeParts), 16);
  // Frames since the last carry before frame i: i − 1 − its frame, from the leading zeros of the
  // carries below i (32 when none, giving i).
  const __m512i below = _mm512_setr_epi32(0x0, 0x1, 0x3, 0x7, 0xF, 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF,
                                          0xFFF, 0x1FFF, 0x3FFF, 0x7FFF);
  const __m512i framesLess32 = _mm512_setr_epi32(-32, -31, -30, -29, -28, -27, -26, -25, -24, -23, -22, -21, -20,
                                                 -19, -18, -17);
  __m512i zeros = _mm512_lzcnt_epi32(_mm512_and_si512(_mm512_broadcastmw_epi32(carries), below));
  unsigned mask = carries;
  int count = std::popcount(mask);
  return {lastCarry, _mm512_add_epi32(zeros, framesLess32), _mm512_set1_epi32(count - 1),
          _mm512_set1_epi32(std::countl_zero(uint16_t(mask))), count};
}

// How a side scales its samples: a 16-bit voice's multiplier, or an 8-bit voice's row of the volume
// table, held in eight registers of 32 entries.
template <bool kWide>
struct SideScale {
  __m512i multiplier;
};
template <>
struct SideScale<false> {
  __m512i entries[8];
};

// An 8-bit voice's row as its exact product (see RowProduct).
struct ProductScale {
  __m512i multiplier, bias;  // bias: 2^shift − 1, which turns the shift of a negative product toward zero
  __m128i shift;
};

// The scale of a side as the routines take it: kProduct, an 8-bit voice's row by products.
template <bool kWide, bool kProduct>
using ScaleForm = std::conditional_t<kProduct && !kWide, ProductScale, SideScale<kWide>>;

template <bool kWide, bool kProduct, class Scale>
ZRV_AVX512 inline ScaleForm<kWide, kProduct> ScaleOf(const Scale& scale) {
  if constexpr (kProduct && !kWide) {
    const RowProduct& p = *scale.product;
    const int shift = std::max(p.shift, 0);  // the unused second side of a single-valued voice may have none
    return {_mm512_set1_epi32(p.multiplier), _mm512_set1_epi32(int32_t((uint32_t(1) << shift) - 1)),
            _mm_cvtsi32_si128(shift)};
  } else if constexpr (kWide) {
    return {_mm512_set1_epi32(scale.multiplier)};
  } else {
    SideScale<false> row;
    for (int part = 0; part < 8; ++part) row.entries[part] = _mm512_loadu_si512(scale.row + 32 * part);
    return row;
  }
}

// The samples the next 16 carries fetch, from the one after the position on: 8-bit in the word
// lanes of the low half, 16-bit in the 32-bit lanes. The load ends at the 16th sample, within what
// the routines' reach covers.
// kProduct: 8-bit samples too in 32-bit lanes, signed.
template <bool kWide, bool kProduct>
ZRV_AVX512 inline __m512i ConsecutiveSamples(const uint8_t* at) {
  if constexpr (kWide) {
    return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2)));
  } else if constexpr (kProduct) {
    return _mm512_cvtepi8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)));
  } else {
    return _mm512_castsi256_si512(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1))));
  }
}

// The most whole samples a plain voice may step per frame here: its block then spans at most 64
// samples, the entries of two registers of words.
constexpr uint32_t kMaxWholeStep = 3;

// The samples at the positions (sample offsets from the cursor, below 64, in 32-bit lanes), in the
// lanes of ConsecutiveSamples. Only the samples of the block's span are read.
template <bool kWide>
ZRV_AVX512 inline __m512i PlacedSamples(const uint8_t* at, __m512i positions, uint32_t spanSamples) {
  __m512i index = _mm512_castsi256_si512(_mm512_cvtepi32_epi16(positions));
  if constexpr (kWide) {
    __mmask32 low = uint32_t(uint64_t(1) << std::min(spanSamples, 32u)) - 1;
    __mmask32 high = uint32_t((uint64_t(1) << (std::max(spanSamples, 32u) - 32)) - 1);
    __m512i words = _mm512_permutex2var_epi16(_mm512_maskz_loadu_epi16(low, at), index,
                                              _mm512_maskz_loadu_epi16(high, at + 64));
    return _mm512_cvtepi16_epi32(_mm512_castsi512_si256(words));
  } else {
    __mmask64 span = spanSamples >= 64 ? ~uint64_t(0) : (uint64_t(1) << spanSamples) - 1;
    __m512i bytes = _mm512_maskz_loadu_epi8(span, at);
    return _mm512_permutex2var_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(bytes)), index,
                                     _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(bytes, 1)));
  }
}

// The bytes of PlacedSamples<false> as the signed samples in 32-bit lanes.
ZRV_AVX512 inline __m512i SignedBytes(__m512i placed) {
  return _mm512_srai_epi32(_mm512_slli_epi32(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(placed)), 24), 24);
}

// The table entries of 32 8-bit samples (bytes in word lanes), in word lanes.
ZRV_AVX512 inline __m512i Entries(__m512i samples, const SideScale<false>& scale) {
  // Bits 0..5 of a byte pick one of 64 entries from two registers; bits 6 and 7 pick the pair.
  const __m512i* e = scale.entries;
  __mmask32 bit6 = _mm512_test_epi16_mask(samples, _mm512_set1_epi16(0x40));
  __mmask32 bit7 = _mm512_test_epi16_mask(samples, _mm512_set1_epi16(0x80));
  __m512i low = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(e[0], samples, e[1]),
                                        _mm512_permutex2var_epi16(e[2], samples, e[3]));
  __m512i high = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(e[4], samples, e[5]),
                                         _mm512_permutex2var_epi16(e[6], samples, e[7]));
  return _mm512_mask_blend_epi16(bit7, low, high);
}

// The scaled values of samples (in the lanes of ConsecutiveSamples), as the scalar Scaler gives them.
ZRV_AVX512 inline __m512i Scaled(__m512i samples, const ProductScale& scale) {
  __m512i product = _mm512_mullo_epi32(samples, scale.multiplier);
  product = _mm512_mask_add_epi32(product, _mm512_cmplt_epi32_mask(product, _mm512_setzero_si512()), product, scale.bias);
  return _mm512_sra_epi32(product, scale.shift);
}

template <bool kWide>
ZRV_AVX512 inline __m512i Scaled(__m512i samples, const SideScale<kWide>& scale) {
  if constexpr (kWide) {
    return _mm512_srai_epi32(_mm512_mullo_epi32(samples, scale.multiplier), 11);
  } else {
    return _mm512_cvtepi16_epi32(_mm512_castsi512_si256(Entries(samples, scale)));
  }
}

// a + ((b − a) × weight >> 15) in every lane: the weights have 15 bits, so the product fits.
ZRV_AVX512 inline __m512i Between(__m512i a, __m512i b, __m512i weights) {
  return _mm512_add_epi32(a, _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(b, a), weights), 15));
}

// The scaled values read between samples and the ones after them (both in the lanes of
// PlacedSamples), as the scalar routine reads them: a 16-bit voice scales the sample read between,
// an 8-bit one reads between the two table entries, looked up together.
ZRV_AVX512 inline __m512i ScaledBetween(__m512i samples, __m512i nexts, __m512i weights, const ProductScale& scale) {
  return Between(Scaled(SignedBytes(samples), scale), Scaled(SignedBytes(nexts), scale), weights);
}

template <bool kWide>
ZRV_AVX512 inline __m512i ScaledBetween(__m512i samples, __m512i nexts, __m512i weights,
                                        const SideScale<kWide>& scale) {
  if constexpr (kWide) {
    return Scaled<true>(Between(samples, nexts, weights), scale);
  } else {
    __m512i entries = Entries(_mm512_inserti64x4(samples, _mm512_castsi512_si256(nexts), 1), scale);
    return Between(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(entries)),
                   _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(entries, 1)), weights);
  }
}

// Lane index[i] of lanes for each lane i, or instead (the same in every lane) where index[i] is -1:
// its low five bits name the last lane of the second register.
ZRV_AVX512 inline __m512i Pick(__m512i lanes, __m512i index, __m512i instead) {
  return _mm512_permutex2var_epi32(lanes, index, instead);
}

// One side's 16 outputs from the values of the next 16 carries, and its state after them. After
// the m-th carry the ramp starts at value m − 1 (value 0: the last one before the block) and climbs
// by the m-th slope; ramp + delta added k times wraps to ramp + k × delta.
ZRV_AVX512 inline __m512i RampBlockSide(RampSide& side, __m512i values, const BlockCarries& c, __m512i step) {
  const __m512i up = _mm512_setr_epi32(16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);  // 16: the last
  __m512i previous = _mm512_permutex2var_epi32(values, up, side.last);
  __m512i slopes = _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(values, previous), step), 12);
  __m512i out = _mm512_add_epi32(Pick(previous, c.lastCarry, side.ramp),
                                 _mm512_mullo_epi32(Pick(slopes, c.lastCarry, side.delta), c.since));
  // The state of the frame after the block.
  __m512i ramp = Pick(previous, c.lastOfAll, side.ramp);
  side.delta = Pick(slopes, c.lastOfAll, side.delta);
  side.last = Pick(values, c.lastOfAll, side.last);
  side.ramp = _mm512_add_epi32(ramp, _mm512_mullo_epi32(side.delta, c.after));
  return out;
}

template <bool kFirst>
ZRV_AVX512 inline void Emit16(int32_t* slots, __m512i values) {
  _mm512_storeu_si512(slots, kFirst ? values : _mm512_add_epi32(_mm512_loadu_si512(slots), values));
}

// 16 frames of left and right values, interleaved.
template <bool kFirst>
ZRV_AVX512 inline void EmitPairs(int32_t* slots, __m512i left, __m512i right) {
  const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  Emit16<kFirst>(slots, _mm512_permutex2var_epi32(left, low, right));
  Emit16<kFirst>(slots + 16, _mm512_permutex2var_epi32(left, high, right));
}

// The blocks of a run through a cursor on host pointers, interpolated (whole step 0) or plain
// (whole step up to kMaxWholeStep), scaled by first (mono, surround or left) and second (right),
// storing (kFirst) or adding, until the blocks run out or goOn (given the blocks done) says to stop;
// returns the blocks rendered. kTwin: a stereo voice whose sides scale and ramp alike, so that one
// side is worked out and heard on both. kLinear: a plain voice read between each sample and the
// next by the position's fraction (in 15 bits). kProduct: an 8-bit voice whose rows are products.
template <bool kStereo, bool kInterpolate, bool kSurround, bool kTwin, bool kWide, bool kFirst, bool kLinear,
          bool kProduct, class Cursor, class Scale, class GoOn>
ZRV_AVX512 int VoiceBlocks(Voice& v, Cursor& cursor, const Scale& first, const Scale& second, int32_t* out,
                           int blocks, GoOn goOn) {
  constexpr bool kPair = kStereo && !kSurround && !kTwin;  // a value for each side
  constexpr uint32_t kWidth = kWide ? 2 : 1;
  const BlockSteps steps = StepsOf(cursor.stepFraction, v.interpolationStep);
  const ScaleForm<kWide, kProduct> scaleA = ScaleOf<kWide, kProduct>(first);
  const ScaleForm<kWide, kProduct> scaleB = ScaleOf<kWide, kProduct>(second);
  // Plain: frame i is at i × whole step + the carries before it, the carries counted from -1.
  const uint32_t whole = cursor.wholeBytes / kWidth;
  const __m512i wholeSteps = _mm512_add_epi32(
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(int32_t(whole))),
      _mm512_set1_epi32(1));
  RampSide a{_mm512_set1_epi32(v.rampLeft), _mm512_set1_epi32(v.deltaLeft), _mm512_set1_epi32(v.lastLeft)};
  RampSide b{_mm512_set1_epi32(v.rampRight), _mm512_set1_epi32(v.deltaRight), _mm512_set1_epi32(v.lastRight)};
  // The position is held here, where the 32-bit output stores cannot be taken to change it.
  const uint8_t* at = cursor.at;
  uint32_t fraction = cursor.fraction;
  int done = 0;
  for (;;) {
    const BlockCarries c = CarriesOf(fraction, steps);
    __m512i outA, outB;
    if constexpr (kInterpolate) {
      __m512i samples = ConsecutiveSamples<kWide, kProduct>(at);
      outA = RampBlockSide(a, Scaled(samples, scaleA), c, steps.step);
      if constexpr (kPair) outB = RampBlockSide(b, Scaled(samples, scaleB), c, steps.step);
    } else {
      const __m512i positions = _mm512_add_epi32(c.lastCarry, wholeSteps);
      const uint32_t span = kBlockFrames * (whole + 1);
      __m512i samples = PlacedSamples<kWide>(at, positions, span);
      if constexpr (kLinear) {
        // The samples after, from the next sample on; the reach covers the one past the span.
        __m512i nexts = PlacedSamples<kWide>(at + kWidth, positions, span);
        __m512i weights = _mm512_srli_epi32(_mm512_add_epi32(_mm512_set1_epi32(int32_t(fraction)), steps.fractions), 17);
        outA = ScaledBetween(samples, nexts, weights, scaleA);
        if constexpr (kPair) outB = ScaledBetween(samples, nexts, weights, scaleB);
      } else {
        if constexpr (kProduct && !kWide) samples = SignedBytes(samples);
        outA = Scaled(samples, scaleA);
        if constexpr (kPair) outB = Scaled(samples, scaleB);
      }
    }
    if constexpr (kSurround) {
      EmitPairs<kFirst>(out, _mm512_sub_epi32(_mm512_setzero_si512(), outA), outA);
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
  if constexpr (kInterpolate) {
    v.rampLeft = _mm512_cvtsi512_si32(a.ramp), v.deltaLeft = _mm512_cvtsi512_si32(a.delta);
    v.lastLeft = _mm512_cvtsi512_si32(a.last);
  }
  if constexpr (kInterpolate && kPair) {
    v.rampRight = _mm512_cvtsi512_si32(b.ramp), v.deltaRight = _mm512_cvtsi512_si32(b.delta);
    v.lastRight = _mm512_cvtsi512_si32(b.last);
  }
  if constexpr (kInterpolate && kTwin) v.rampRight = v.rampLeft, v.deltaRight = v.deltaLeft, v.lastRight = v.lastLeft;
  return done;
}

}  // namespace zrv::avx512

#pragma GCC diagnostic pop

#endif
