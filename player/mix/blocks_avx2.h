// The frames of a voice a block of 16 at a time in AVX2 registers, two of eight 32-bit lanes, as
// blocks_avx512.h renders them in one: the same carries and ramps, worked out with lane permutes,
// blends and a prefix maximum instead of two-register permutes and leading-zero counts, and the
// samples and volume table entries fetched by gathers. Every function here is compiled for AVX2
// alone; callers check the processor.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// One side's interpolation state, the same in every lane.
struct RampSide {
  __m256i ramp, delta, last;
};

struct BlockCarries {
  Lanes lastCarry;    // lane i: the index of the last carry before frame i (-1: none)
  Lanes since;        // lane i: the frames since then (since the block's start when none)
  __m256i lastOfAll;  // every lane: the index of the block's last carry (-1: none)
  __m256i after;      // every lane: the frames after it (all 16 when nothing carries)
  int count;
};

struct BlockSteps {
  uint32_t fractionStep;  // in the high word (the low word is 0)
  Lanes fractions;        // lane i: i × fraction step
  Lanes wholeParts;       // lane i: i × the step's high word
  __m256i step;           // the interpolation step
};

ZRV_AVX2 inline BlockSteps StepsOf(uint32_t stepFraction, uint32_t interpolationStep) {
  const __m256i fraction = _mm256_set1_epi32(int32_t(stepFraction));
  const __m256i high = _mm256_set1_epi32(int32_t(stepFraction >> 16));
  const Lanes frames = {FrameNumbers(0), FrameNumbers(8)};
  return {stepFraction, Multiply(Both(fraction), frames), Multiply(Both(high), frames),
          _mm256_set1_epi32(int32_t(interpolationStep))};
}

// The largest of lanes 0..i in every lane i of 16 non-negative lanes.
ZRV_AVX2 inline __m256i PrefixMaximum8(__m256i v) {
  v = _mm256_max_epi32(v, _mm256_slli_si256(v, 4));
  v = _mm256_max_epi32(v, _mm256_slli_si256(v, 8));
  return _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3)));
}
ZRV_AVX2 inline Lanes PrefixMaximum(Lanes x) {
  __m256i low = PrefixMaximum8(x.low);
  __m256i high = _mm256_max_epi32(PrefixMaximum8(x.high), _mm256_permutevar8x32_epi32(low, _mm256_set1_epi32(7)));
  return {low, high};
}

ZRV_AVX2 inline BlockCarries CarriesOf(uint32_t fraction, const BlockSteps& steps) {
  const __m256i start = _mm256_set1_epi32(int32_t(fraction));
  const __m256i stepHigh = _mm256_set1_epi32(int32_t(steps.fractionStep >> 16));
  // The fraction at frame i, i ≥ 1, is below the step when the advance before frame i carried (the
  // step's low word is 0, so the high words decide).
  const __m256i before0 = _mm256_cmpgt_epi32(stepHigh, _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.low), 16));
  const __m256i before8 = _mm256_cmpgt_epi32(stepHigh, _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.high), 16));
  // Frame i's own carry is the one before frame i + 1; the one before frame 16 comes from the sum.
  const bool last = uint32_t(fraction + steps.fractionStep * kBlockFrames) < steps.fractionStep;
  const unsigned before = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(before0))) |
                          unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(before8))) << 8;
  const unsigned mask = (before >> 1) | unsigned(last) << 15;
  // The frame just after the last carry before frame i (0 when none), as in blocks_avx512.h.
  const Lanes after = PrefixMaximum({_mm256_and_si256(before0, FrameNumbers(0)), _mm256_and_si256(before8, FrameNumbers(8))});
  const __m256i carries = _mm256_set1_epi32(int32_t(fraction >> 16) - 0x10000);
  const int count = std::popcount(mask);
  return {{_mm256_srai_epi32(_mm256_add_epi32(carries, steps.wholeParts.low), 16),
           _mm256_srai_epi32(_mm256_add_epi32(carries, steps.wholeParts.high), 16)},
          {_mm256_sub_epi32(FrameNumbers(0), after.low), _mm256_sub_epi32(FrameNumbers(8), after.high)},
          _mm256_set1_epi32(count - 1),
          _mm256_set1_epi32(std::countl_zero(uint16_t(mask))),
          count};
}

// Lane index[i] (-1..15) of the 16 lanes for each lane i, or instead where index[i] is -1.
ZRV_AVX2 inline __m256i Pick(const Lanes& lanes, __m256i index, __m256i instead) {
  __m256 fromLow = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(lanes.low, index));
  __m256 fromHigh = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(lanes.high, index));
  __m256 picked = _mm256_blendv_ps(fromLow, fromHigh, _mm256_castsi256_ps(_mm256_slli_epi32(index, 28)));
  return _mm256_castps_si256(_mm256_blendv_ps(picked, _mm256_castsi256_ps(instead), _mm256_castsi256_ps(index)));
}
ZRV_AVX2 inline Lanes Pick(const Lanes& lanes, const Lanes& index, __m256i instead) {
  return {Pick(lanes, index.low, instead), Pick(lanes, index.high, instead)};
}

// How a side scales its samples: a 16-bit voice's multiplier, or an 8-bit voice's volume row.
template <bool kWide>
struct SideScale {
  __m256i multiplier;
};
template <>
struct SideScale<false> {
  const int16_t* row;
};

template <bool kWide, class Scale>
ZRV_AVX2 inline SideScale<kWide> ScaleOf(const Scale& scale) {
  if constexpr (kWide) {
    return {_mm256_set1_epi32(scale.multiplier)};
  } else {
    return {scale.row};
  }
}

// The low words of the lanes, sign-extended.
ZRV_AVX2 inline __m256i LowWords(__m256i x) { return _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16); }

// The table entries of 8-bit samples (0..255 in 32-bit lanes). Each gather reads the entry after
// too; after the last row's last entry that is the next field of the mixer's state.
static_assert(offsetof(MixState, volumeTableDue) >= offsetof(MixState, volumeTable) + sizeof(MixState::volumeTable) &&
              offsetof(MixState, volumeTableDue) + 2 <= sizeof(MixState));
ZRV_AVX2 inline __m256i Entries(__m256i samples, const int16_t* row) {
  return LowWords(_mm256_i32gather_epi32(reinterpret_cast<const int*>(row), samples, 2));
}

template <bool kWide>
ZRV_AVX2 inline Lanes Scaled(Lanes samples, const SideScale<kWide>& scale) {
  if constexpr (kWide) {
    return ShiftRight<11>(Multiply(samples, Both(scale.multiplier)));
  } else {
    return {Entries(samples.low, scale.row), Entries(samples.high, scale.row)};
  }
}

// The samples the next 16 carries fetch, from the one after the position on.
template <bool kWide>
ZRV_AVX2 inline Lanes ConsecutiveSamples(const uint8_t* at) {
  auto* p = reinterpret_cast<const __m128i*>(at + kWide + 1);
  if constexpr (kWide) {
    return {_mm256_cvtepi16_epi32(_mm_loadu_si128(p)), _mm256_cvtepi16_epi32(_mm_loadu_si128(p + 1))};
  } else {
    return {_mm256_cvtepu8_epi32(_mm_loadl_epi64(p)),
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 9)))};
  }
}

// The samples at the positions (sample offsets from at) and the ones after them. A 16-bit gather
// reads both at once, within the reach; an 8-bit one reads from a copy of the block's span, since
// its four bytes would go past the reach.
template <bool kWide>
ZRV_AVX2 inline void Split(__m256i words, __m256i& sample, __m256i& next) {
  if constexpr (kWide) {
    sample = LowWords(words), next = _mm256_srai_epi32(words, 16);
  } else {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    sample = _mm256_and_si256(words, byte), next = _mm256_and_si256(_mm256_srli_epi32(words, 8), byte);
  }
}

template <bool kWide>
ZRV_AVX2 inline void PlacedSamples(const uint8_t* at, Lanes positions, uint32_t spanSamples, Lanes& samples,
                                   Lanes& nexts) {
  if constexpr (kWide) {
    const int* base = reinterpret_cast<const int*>(at);
    Split<true>(_mm256_i32gather_epi32(base, positions.low, 2), samples.low, nexts.low);
    Split<true>(_mm256_i32gather_epi32(base, positions.high, 2), samples.high, nexts.high);
  } else {
    alignas(32) uint8_t span[96] = {};
    std::memcpy(span, at, spanSamples + 1);
    const int* base = reinterpret_cast<const int*>(span);
    Split<false>(_mm256_i32gather_epi32(base, positions.low, 1), samples.low, nexts.low);
    Split<false>(_mm256_i32gather_epi32(base, positions.high, 1), samples.high, nexts.high);
  }
}

// a + ((b − a) × weight >> 15) in every lane.
ZRV_AVX2 inline Lanes Between(Lanes a, Lanes b, Lanes weights) {
  return Add(a, ShiftRight<15>(Multiply(Sub(b, a), weights)));
}

template <bool kWide>
ZRV_AVX2 inline Lanes ScaledBetween(Lanes samples, Lanes nexts, Lanes weights, const SideScale<kWide>& scale) {
  if constexpr (kWide) {
    return Scaled<true>(Between(samples, nexts, weights), scale);
  } else {
    return Between(Scaled<false>(samples, scale), Scaled<false>(nexts, scale), weights);
  }
}

// One side's 16 outputs from the values of the next 16 carries, and its state after them.
ZRV_AVX2 inline Lanes RampBlockSide(RampSide& side, Lanes values, const BlockCarries& c, __m256i step) {
  const __m256i up = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
  const Lanes previous = {
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(values.low, up), side.last, 0x01),
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(values.high, up),
                         _mm256_permutevar8x32_epi32(values.low, _mm256_set1_epi32(7)), 0x01)};
  const Lanes slopes = ShiftRight<12>(Multiply(Sub(values, previous), Both(step)));
  const Lanes out = Add(Pick(previous, c.lastCarry, side.ramp), Multiply(Pick(slopes, c.lastCarry, side.delta), c.since));
  const __m256i ramp = Pick(previous, c.lastOfAll, side.ramp);
  side.delta = Pick(slopes, c.lastOfAll, side.delta);
  side.last = Pick(values, c.lastOfAll, side.last);
  side.ramp = _mm256_add_epi32(ramp, _mm256_mullo_epi32(side.delta, c.after));
  return out;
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

// The blocks of a run as avx512::VoiceBlocks renders them, with the same parameters and result.
template <bool kStereo, bool kInterpolate, bool kSurround, bool kTwin, bool kWide, bool kFirst, bool kLinear,
          class Cursor, class Scale, class GoOn>
ZRV_AVX2 int VoiceBlocks(Voice& v, Cursor& cursor, const Scale& first, const Scale& second, int32_t* out, int blocks,
                         GoOn goOn) {
  constexpr bool kPair = kStereo && !kSurround && !kTwin;
  constexpr uint32_t kWidth = kWide ? 2 : 1;
  const BlockSteps steps = StepsOf(cursor.stepFraction, v.interpolationStep);
  const SideScale<kWide> scaleA = ScaleOf<kWide>(first);
  const SideScale<kWide> scaleB = ScaleOf<kWide>(second);
  const uint32_t whole = cursor.wholeBytes / kWidth;
  const __m256i wholes = _mm256_set1_epi32(int32_t(whole));
  const Lanes wholeSteps = Add(Multiply({FrameNumbers(0), FrameNumbers(8)}, Both(wholes)), Both(_mm256_set1_epi32(1)));
  RampSide a{_mm256_set1_epi32(v.rampLeft), _mm256_set1_epi32(v.deltaLeft), _mm256_set1_epi32(v.lastLeft)};
  RampSide b{_mm256_set1_epi32(v.rampRight), _mm256_set1_epi32(v.deltaRight), _mm256_set1_epi32(v.lastRight)};
  const uint8_t* at = cursor.at;
  uint32_t fraction = cursor.fraction;
  int done = 0;
  for (;;) {
    const BlockCarries c = CarriesOf(fraction, steps);
    Lanes outA, outB;
    if constexpr (kInterpolate) {
      const Lanes samples = ConsecutiveSamples<kWide>(at);
      outA = RampBlockSide(a, Scaled<kWide>(samples, scaleA), c, steps.step);
      if constexpr (kPair) outB = RampBlockSide(b, Scaled<kWide>(samples, scaleB), c, steps.step);
    } else {
      Lanes samples, nexts;
      PlacedSamples<kWide>(at, Add(c.lastCarry, wholeSteps), kBlockFrames * (whole + 1), samples, nexts);
      if constexpr (kLinear) {
        const __m256i start = _mm256_set1_epi32(int32_t(fraction));
        const Lanes weights = {_mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.low), 17),
                               _mm256_srli_epi32(_mm256_add_epi32(start, steps.fractions.high), 17)};
        outA = ScaledBetween<kWide>(samples, nexts, weights, scaleA);
        if constexpr (kPair) outB = ScaledBetween<kWide>(samples, nexts, weights, scaleB);
      } else {
        outA = Scaled<kWide>(samples, scaleA);
        if constexpr (kPair) outB = Scaled<kWide>(samples, scaleB);
      }
    }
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
  if constexpr (kInterpolate) {
    v.rampLeft = _mm256_cvtsi256_si32(a.ramp), v.deltaLeft = _mm256_cvtsi256_si32(a.delta);
    v.lastLeft = _mm256_cvtsi256_si32(a.last);
  }
  if constexpr (kInterpolate && kPair) {
    v.rampRight = _mm256_cvtsi256_si32(b.ramp), v.deltaRight = _mm256_cvtsi256_si32(b.delta);
    v.lastRight = _mm256_cvtsi256_si32(b.last);
  }
  if constexpr (kInterpolate && kTwin) v.rampRight = v.rampLeft, v.deltaRight = v.deltaLeft, v.lastRight = v.lastLeft;
  return done;
}

}  // namespace zrv::avx2

#pragma GCC diagnostic pop

#endif
