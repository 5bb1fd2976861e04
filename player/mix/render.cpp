// The rendering routines: one template instantiated per storage (flat or segmented), output (stereo or
// mono), sample width, interpolation and surround, storing for voice 0 and adding for the others, and
// picked by the mode bits once per voice for the blocks between two ticks. Interpolated stereo uses
// SSE2 registers where there are any; where the processor has AVX-512 (and ZRV_SIMD allows it),
// interpolated voices whose fetches are consecutive samples and plain voices of small steps render
// a block at a time in it, and where it has AVX2 the plain voices of small steps.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu.h"
#include "platform/machine.h"
#include "player/mix/blocks_avx2.h"
#include "player/mix/blocks_avx512.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"
#include "player/mix/vector_level.h"
#include "player/mix/voice_filter.h"

namespace zrv {
namespace {

using platform::memory;

// The fewest blocks an 8-bit voice renders a block at a time: below, loading its volume rows costs
// more than the blocks gain (measured with mix_bench's BM_Mixer over runs of 1 to 4 blocks).
constexpr int kVectorRowBlocks = 4;

// Signed 32-bit products and sums wrap as on the processor instead of overflowing.
inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// A volume byte names a row of the volume table; rows above 64 do not exist.
inline int RowIndex(int32_t volume) {
  uint8_t row = uint8_t(volume);
  return row > 64 ? 64 : row;
}
inline const int16_t* Row(int32_t volume) { return mix->volumeTable + RowIndex(volume) * 256; }

template <bool kFirst>
inline void Emit(int32_t& slot, int32_t value) {
  if constexpr (kFirst) {
    slot = value;
  } else {
    slot = Add32(slot, value);
  }
}

// The position of a segmented voice as the routines step it: offset in the low word, fraction in
// the high word. The offset wraps inside its 64 KiB segment, and a whole step that carries out of
// the low word carries into the fraction.
template <bool kWide>
struct WrappingCursor {
  static constexpr uint32_t kWidth = kWide ? 2 : 1;
  const uint8_t* segment;
  uint32_t position;
  uint32_t step;  // whole step in bytes in the low word, fraction in the high word

  WrappingCursor(const uint8_t* base, const Voice& v)
      : segment(base), position(v.position), step((v.step & 0xFFFF0000) | uint16_t((v.step & 0xFFFF) * kWidth)) {}

  // The advance after a frame; true when the fraction carried into the next sample.
  bool Advance() {
    bool carry = __builtin_add_overflow(position, step, &position);
    if (carry) position = (position & 0xFFFF0000) | uint16_t(position + kWidth);
    return carry;
  }
  void SkipBlock() {
    for (int frame = 0; frame < kBlockFrames; ++frame) Advance();
  }
  // 8-bit: the table column (the byte); 16-bit: the signed word.
  int32_t Sample() const {
    uint16_t o = uint16_t(position);
    if constexpr (kWide) {
      return int16_t(segment[o] | segment[uint16_t(o + 1)] << 8);
    } else {
      return segment[o];
    }
  }
  // The sample after the current one, and the position's fraction (in the high word).
  int32_t NextSample() const {
    uint16_t o = uint16_t(position + kWidth);
    if constexpr (kWide) {
      return int16_t(segment[o] | segment[uint16_t(o + 1)] << 8);
    } else {
      return segment[o];
    }
  }
  uint32_t Fraction() const { return position & 0xFFFF0000; }
  uint32_t Position() const { return position; }  // the offset in the low word
  bool Still() const { return uint16_t(step) == 0; }  // moves only on a carry
  void Store(Voice& v) const { v.position = position; }
};

// A voice's position as a host pointer, for a block that stays inside reachable memory (flat) or
// inside its segment without wrapping (segmented). kStill: the whole step is 0, as it is for every
// interpolated voice.
template <bool kFlat, bool kWide, bool kStill>
struct DirectCursor {
  static constexpr uint32_t kWidth = kWide ? 2 : 1;
  const uint8_t* base;  // flat: address 0; segmented: the segment
  const uint8_t* at;
  uint32_t fraction;      // in the high word
  uint32_t stepFraction;  // in the high word
  uint32_t wholeBytes;

  DirectCursor(const uint8_t* memoryBase, const Voice& v)
      : base(memoryBase),
        at(memoryBase + (kFlat ? v.position : uint16_t(v.position))),
        fraction(kFlat ? v.fraction : v.position & 0xFFFF0000),
        stepFraction(v.step & 0xFFFF0000),
        wholeBytes((v.step & 0xFFFF) * kWidth) {}

  bool Advance() {
    bool carry = __builtin_add_overflow(fraction, stepFraction, &fraction);
    if constexpr (!kStill) at += wholeBytes;
    at += carry ? kWidth : 0;
    return carry;
  }
  // The 16 advances at once: the carries are the overflows of the summed fraction.
  void SkipBlock() {
    uint64_t sum = uint64_t(fraction) + uint64_t(stepFraction) * kBlockFrames;
    fraction = uint32_t(sum);
    at += wholeBytes * kBlockFrames + uint32_t(sum >> 32) * kWidth;
  }
  int32_t Sample() const {
    if constexpr (kWide) {
      return int16_t(at[0] | at[1] << 8);
    } else {
      return at[0];
    }
  }
  int32_t NextSample() const {
    if constexpr (kWide) {
      return int16_t(at[2] | at[3] << 8);
    } else {
      return at[1];
    }
  }
  uint32_t Fraction() const { return fraction; }
  uint32_t Position() const { return uint32_t(at - base); }  // flat: the address; segmented: the offset
  bool Still() const { return kStill || wholeBytes == 0; }
  void Store(Voice& v) const {
    uint32_t offset = uint32_t(at - base);
    if constexpr (kFlat) {
      v.position = offset;
      v.fraction = fraction;
    } else {
      v.position = (fraction & 0xFFFF0000) | offset;
    }
  }
};

// The scaled value of a fetched sample for one volume: a table entry, or a 16-bit multiplier product.
// An 8-bit row carries its exact product form too, for the vector routines.
template <bool kWide>
struct Scaler {
  const int16_t* row;
  const RowProduct* product;
  int32_t multiplier;

  explicit Scaler(int32_t volume)
      : row(kWide ? nullptr : Row(volume)),
        product(kWide ? nullptr : &mix->rowProduct[RowIndex(volume)]),
        multiplier(volume) {}
  int32_t operator()(int32_t sample) const {
    if constexpr (kWide) {
      return Wrap32(int64_t(sample) * multiplier) >> 11;
    } else {
      return row[sample];
    }
  }
};

// Whether a position has reached the sample's end: segmented voices compare offsets.
template <bool kFlat>
bool AtEnd(uint32_t position, uint32_t endAddress) {
  return kFlat ? position >= endAddress : uint16_t(position) >= uint16_t(endAddress);
}

// Once per block: wrap an overshoot into the loop, or stop a voice that ran past its end.
template <bool kFlat>
void EndOfBlock(Voice& v) {
  if (!AtEnd<kFlat>(v.position, v.endAddress)) return;
  const SampleHeader* s = v.sampleIndex < kMaxStoredSamples ? &song->samples[v.sampleIndex] : nullptr;
  if constexpr (kFlat) {
    uint32_t loopLength = s ? uint32_t(s->loopLength) : 0;
    if (v.loopMode == 1 && loopLength != 0) {
      v.position = (v.position - s->loopAddress) % loopLength + s->loopAddress;
      return;
    }
    v.position = v.endAddress;
  } else {
    uint16_t loopLength = s ? uint16_t(s->loopLength) : 0;
    if (v.loopMode == 1 && loopLength != 0) {
      uint16_t loopOffset = uint16_t(s->loopAddress);
      uint16_t offset = uint16_t(uint16_t(uint16_t(v.position) - loopOffset) % loopLength + loopOffset);
      v.position = (v.position & 0xFFFF0000) | offset;
      return;
    }
    v.position = (v.position & 0xFFFF0000) | uint16_t(v.endAddress);
  }
  v.active = 0;
}

// The bytes a flat routine may touch in its blocks must be reachable (as platform::LinearPtr would
// allow them); a voice pointing elsewhere falls silent.
bool FlatReachable(const Voice& v, uint32_t width, int blocks) {
  uint64_t end = v.position + (uint64_t(blocks) * kBlockFrames * ((v.step & 0xFFFF) + 1) + 1) * width;
  return end <= platform::kRealMemoryBytes || (memory->flatAccess && end <= memory->bytes.size());
}

// Segmented blocks whose offsets cannot wrap (nor carry out of the low word).
bool InsideSegment(const Voice& v, uint32_t width, int blocks) {
  return uint16_t(v.position) + (uint64_t(blocks) * kBlockFrames * ((v.step & 0xFFFF) + 1) + 1) * width <= 0x10000;
}

// Whether a cursor on host pointers can take the voice through its next blocks.
template <bool kFlat>
bool DirectReach(const Voice& v, uint32_t width, int blocks) {
  return kFlat ? FlatReachable(v, width, blocks) : InsideSegment(v, width, blocks);
}

// The zeros of a block that voice 0 stores without sounding, in vector stores: the string store a
// fill of its 64 or 128 bytes compiles to costs more in starting than in storing.
template <bool kStereo>
void ClearBlock(int32_t* out) {
  constexpr int kValues = (kStereo ? 2 : 1) * kBlockFrames;
#if defined(__SSE2__)
  for (int i = 0; i < kValues; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_setzero_si128());
#else
  std::fill_n(out, kValues, 0);
#endif
}

// A voice whose volumes and ramps are all zero renders exact zeros.
template <bool kWide, bool kInterpolate, bool kSingle>
bool Silent(const Voice& v) {
  auto zero = [](int32_t volume) { return kWide ? volume == 0 : uint8_t(volume) == 0; };
  bool quiet = kSingle ? zero(v.volumeMono) : zero(v.volumeLeft) && zero(v.volumeRight);
  if constexpr (kInterpolate) {
    quiet = quiet && v.rampLeft == 0 && v.lastLeft == 0 && v.deltaLeft == 0;
    if constexpr (!kSingle) quiet = quiet && v.rampRight == 0 && v.lastRight == 0 && v.deltaRight == 0;
  }
  return quiet;
}

// Whether both sides of a stereo voice give the same values: the same scaling and, interpolated,
// the same ramps (a centred voice's, once they have met).
template <bool kInterpolate, bool kWide>
bool SameSides(const Voice& v, const Scaler<kWide>& left, const Scaler<kWide>& right) {
  bool same = kWide ? left.multiplier == right.multiplier : left.row == right.row;
  if constexpr (kInterpolate) {
    same = same && v.rampLeft == v.rampRight && v.lastLeft == v.lastRight && v.deltaLeft == v.deltaRight;
  }
  return same;
}

template <class Cursor>
constexpr bool kDirect = false;
template <bool kFlat, bool kWide, bool kStill>
constexpr bool kDirect<DirectCursor<kFlat, kWide, kStill>> = true;

// Cursors whose fetches are the consecutive samples after the position.
template <class Cursor>
constexpr bool kConsecutive = false;
template <bool kFlat, bool kWide>
constexpr bool kConsecutive<DirectCursor<kFlat, kWide, true>> = true;

#if defined(__SSE2__)

// The interpolating stereo frames with the left and right values side by side in the low half of
// SSE2 registers, so that one add moves both ramps and the stereo frame is written at once.
template <bool kWide, bool kFirst, class Cursor>
void RampStereo(Voice& v, Cursor& cursor, const Scaler<kWide>& left, const Scaler<kWide>& right, int32_t* out,
                int frames) {
  static_assert(offsetof(Voice, rampRight) == offsetof(Voice, rampLeft) + 4 &&
                offsetof(Voice, lastRight) == offsetof(Voice, lastLeft) + 4 &&
                offsetof(Voice, deltaRight) == offsetof(Voice, deltaLeft) + 4);
  auto pair = [](int32_t& leftField) { return reinterpret_cast<__m128i*>(&leftField); };  // left, then right
  __m128i ramp = _mm_loadl_epi64(pair(v.rampLeft));
  __m128i delta = _mm_loadl_epi64(pair(v.deltaLeft));
  __m128i last = _mm_loadl_epi64(pair(v.lastLeft));
  const __m128i step = _mm_set1_epi32(int32_t(v.interpolationStep));
#pragma GCC unroll 16
  for (int frame = 0; frame < frames; ++frame) {
    __m128i* at = reinterpret_cast<__m128i*>(out + 2 * frame);
    _mm_storel_epi64(at, kFirst ? ramp : _mm_add_epi32(_mm_loadl_epi64(at), ramp));
    ramp = _mm_add_epi32(ramp, delta);
    if (cursor.Advance()) {
      int32_t s = cursor.Sample();
      __m128i next;
      if constexpr (kWide) {
        next = _mm_unpacklo_epi32(_mm_cvtsi32_si128(left(s)), _mm_cvtsi32_si128(right(s)));
      } else {
        // Both table entries go into the high halves of lanes 0 and 1 (whatever the rest holds), and
        // the arithmetic shift moves them down sign-extended.
        next = _mm_insert_epi16(_mm_insert_epi16(last, left.row[s], 1), right.row[s], 3);
        next = _mm_srai_epi32(next, 16);
      }
      ramp = last;
      // The 32-bit products (new − last) × step of both sides, from lanes 0 and 2.
      __m128i difference = _mm_shuffle_epi32(_mm_sub_epi32(next, last), _MM_SHUFFLE(3, 1, 2, 0));
      __m128i product = _mm_shuffle_epi32(_mm_mul_epu32(difference, step), _MM_SHUFFLE(3, 1, 2, 0));
      delta = _mm_srai_epi32(product, 12);
      last = next;
    }
  }
  _mm_storel_epi64(pair(v.rampLeft), ramp);
  _mm_storel_epi64(pair(v.deltaLeft), delta);
  _mm_storel_epi64(pair(v.lastLeft), last);
}
#endif

// One frame's values: a pair for stereo, -a and a for surround, a for mono.
template <bool kStereo, bool kSurround, bool kFirst>
inline void Put(int32_t* out, int frame, int32_t a, int32_t b) {
  if constexpr (kSurround) {
    Emit<kFirst>(out[2 * frame], -a);
    Emit<kFirst>(out[2 * frame + 1], a);
  } else if constexpr (kStereo) {
    Emit<kFirst>(out[2 * frame], a);
    Emit<kFirst>(out[2 * frame + 1], b);
  } else {
    Emit<kFirst>(out[frame], a);
  }
}

// The interpolated frames of one voice (a block's 16, or a part-block's), a frame at a time.
template <bool kStereo, bool kSurround, bool kWide, bool kFirst, class Cursor>
void RampFrames(Voice& v, Cursor& cursor, const Scaler<kWide>& first, const Scaler<kWide>& second, int32_t* out,
                int frames) {
  constexpr bool kSingle = kSurround || !kStereo;  // one value per frame
#if defined(__SSE2__)
  if constexpr (kStereo && !kSurround && kDirect<Cursor>) {
    RampStereo<kWide, kFirst>(v, cursor, first, second, out, frames);
    return;
  }
#endif
  // The output ramps from the previously fetched sample to the one just fetched, one sample
  // behind the position.
  const int32_t step = int32_t(v.interpolationStep);
  int32_t rampA = v.rampLeft, rampB = v.rampRight;
  int32_t deltaA = v.deltaLeft, deltaB = v.deltaRight;
  int32_t lastA = v.lastLeft, lastB = v.lastRight;
#pragma GCC unroll 16
  for (int frame = 0; frame < frames; ++frame) {
    Put<kStereo, kSurround, kFirst>(out, frame, rampA, rampB);
    rampA = Add32(rampA, deltaA);
    if constexpr (!kSingle) rampB = Add32(rampB, deltaB);
    if (cursor.Advance()) {
      int32_t s = cursor.Sample();
      int32_t nextA = first(s);
      rampA = lastA;
      deltaA = Wrap32(int64_t(Add32(nextA, -lastA)) * step) >> 12;
      lastA = nextA;
      if constexpr (!kSingle) {
        int32_t nextB = second(s);
        rampB = lastB;
        deltaB = Wrap32(int64_t(Add32(nextB, -lastB)) * step) >> 12;
        lastB = nextB;
      }
    }
  }
  v.rampLeft = rampA;
  v.deltaLeft = deltaA;
  v.lastLeft = lastA;
  if constexpr (!kSingle) {
    v.rampRight = rampB;
    v.deltaRight = deltaB;
    v.lastRight = lastB;
  }
}

// The frames of one voice (a block's 16, or a part-block's), each read between the sample at its
// position and the next by the position's fraction (in 15 bits, so that a difference of two scaled
// values times it fits). A voice that steps no whole samples reads between the same two for several
// frames: it looks them up again only when it carries.
template <bool kStereo, bool kSurround, bool kWide, bool kFirst, class Cursor>
void LinearFrames(Cursor& cursor, const Scaler<kWide>& first, const Scaler<kWide>& second, int32_t* out,
                  int frames = kBlockFrames) {
  constexpr bool kSingle = kSurround || !kStereo;
  auto between = [](int32_t a, int32_t slope, int32_t weight) { return a + (slope * weight >> 15); };
  // 16-bit: the sample and the slope to the next, read between, then scaled for each side; 8-bit:
  // each side's entry and the slope to the next one.
  int32_t a = 0, slopeA = 0, b = 0, slopeB = 0;
  auto lookUp = [&] {
    const int32_t s = cursor.Sample(), next = cursor.NextSample();
    if constexpr (kWide) {
      a = s, slopeA = next - s;
    } else {
      a = first(s), slopeA = first(next) - a;
      if constexpr (!kSingle) b = second(s), slopeB = second(next) - b;
    }
  };
  auto put = [&](int frame, int32_t weight) {
    if constexpr (kWide) {
      const int32_t x = between(a, slopeA, weight);
      Put<kStereo, kSurround, kFirst>(out, frame, first(x), kSingle ? 0 : second(x));
    } else {
      Put<kStereo, kSurround, kFirst>(out, frame, between(a, slopeA, weight), kSingle ? 0 : between(b, slopeB, weight));
    }
  };
  if (!cursor.Still()) {
#pragma GCC unroll 16
    for (int frame = 0; frame < frames; ++frame) {
      lookUp();
      put(frame, int32_t(cursor.Fraction() >> 17));
      cursor.Advance();
    }
    return;
  }
  lookUp();
#pragma GCC unroll 16
  for (int frame = 0; frame < frames; ++frame) {
    put(frame, int32_t(cursor.Fraction() >> 17));
    if (cursor.Advance() && frame + 1 < frames) lookUp();
  }
}

// The frames of one voice (a block's 16, or a part-block's), scaled by first (mono, surround or
// left) and second (right).
template <bool kStereo, bool kInterpolate, bool kSurround, bool kWide, bool kFirst, class Cursor>
void RenderFrames(Voice& v, Cursor& cursor, const Scaler<kWide>& first, const Scaler<kWide>& second, int32_t* out,
                  int frames = kBlockFrames) {
  constexpr bool kSingle = kSurround || !kStereo;  // one value per frame
  if constexpr (!kInterpolate) {
#pragma GCC unroll 16
    for (int frame = 0; frame < frames; ++frame) {
      int32_t s = cursor.Sample();
      Put<kStereo, kSurround, kFirst>(out, frame, first(s), kSingle ? 0 : second(s));
      cursor.Advance();
    }
  } else {
    RampFrames<kStereo, kSurround, kWide, kFirst>(v, cursor, first, second, out, frames);
  }
}

#if defined(ZRV_VECTOR_BLOCKS)
// RenderThrough a block at a time in AVX2 or AVX-512 registers, on a cursor of its own (so that the
// frame by frame loop keeps its cursor in registers). A voice that reaches its end wraps into its
// loop or stops there, and goes on in the same run when it still plays (voice 0 always does) and
// the cursor reaches through the blocks left.
template <VectorLevel kLevel, bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kTwin, bool kWide,
          bool kFirst, bool kLinear, bool kProduct, class Cursor>
int BlocksThrough(Voice& v, Cursor cursor, const Scaler<kWide>& first, const Scaler<kWide>& second, int32_t* out,
                  int blocks) {
  auto goOn = [&](int done) {
    if (!AtEnd<kFlat>(cursor.Position(), v.endAddress)) return true;
    cursor.Store(v);
    EndOfBlock<kFlat>(v);
    cursor = Cursor(cursor.base, v);
    return (kFirst || v.active == 1) && DirectReach<kFlat>(v, kWide ? 2 : 1, blocks - done);
  };
  int done;
  if constexpr (kLevel == VectorLevel::kAvx512) {
    done = avx512::VoiceBlocks<kStereo, kInterpolate, kSurround, kTwin, kWide, kFirst, kLinear, kProduct>(
        v, cursor, first, second, out, blocks, goOn);
  } else {
    static_assert(!kInterpolate && (kWide || kProduct), "AVX2 renders plain voices, 8-bit ones by products");
    done = avx2::VoiceBlocks<kStereo, kSurround, kTwin, kWide, kFirst, kLinear>(cursor, first, second, out, blocks, goOn);
  }
  cursor.Store(v);
  EndOfBlock<kFlat>(v);
  return done;
}

// The blocks of a run at a vector level, both sides worked out or, when they are alike, one.
template <VectorLevel kLevel, bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kWide, bool kFirst,
          bool kLinear, bool kProduct = false, class Cursor>
int VectorBlocks(Voice& v, Cursor cursor, const Scaler<kWide>& first, const Scaler<kWide>& second, int32_t* out,
                 int blocks) {
  if constexpr (kStereo && !kSurround) {
    if (SameSides<kInterpolate>(v, first, second)) {
      return BlocksThrough<kLevel, kStereo, kFlat, kInterpolate, kSurround, true, kWide, kFirst, kLinear, kProduct>(
          v, cursor, first, second, out, blocks);
    }
  }
  return BlocksThrough<kLevel, kStereo, kFlat, kInterpolate, kSurround, false, kWide, kFirst, kLinear, kProduct>(
      v, cursor, first, second, out, blocks);
}

// Whether both sides of an 8-bit voice scale by exact products (a mono voice's second is unused).
template <bool kSingle>
bool ByProducts(const Scaler<false>& first, const Scaler<false>& second) {
  return first.product->shift >= 0 && (kSingle || second.product->shift >= 0);
}
#endif

// Blocks of a voice through one cursor, each its frames or only its advance when it would add
// zeros, until the blocks run out or the voice reaches its end (which is then handled); returns
// the blocks rendered.
// kLinear: the frames read between samples (LinearFrames) instead.
template <bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kWide, bool kFirst, bool kLinear,
          class Cursor>
int RenderThrough(Voice& v, Cursor cursor, int32_t* out, int blocks) {
  constexpr bool kSingle = kSurround || !kStereo;
  // The volumes hold for the run; a voice silent at its start stays so, since it fetches zeros.
  const Scaler<kWide> first(kSingle ? v.volumeMono : v.volumeLeft);
  const Scaler<kWide> second(v.volumeRight);
  const bool silent = Silent<kWide, kInterpolate, kSingle>(v);
#if defined(ZRV_VECTOR_BLOCKS)
  // A block at a time: interpolated voices that fetch consecutive samples, plain ones (and those
  // read between samples) of small steps; in AVX2 only the plain ones, 8-bit ones by products. An
  // 8-bit voice without them first loads its volume rows into registers, which pays off over a few
  // blocks.
  if constexpr (kInterpolate ? kConsecutive<Cursor> : kDirect<Cursor>) {
    const VectorLevel level = VectorLevelInUse();
    if (!silent && level != VectorLevel::kSse2 &&
        (kInterpolate || cursor.wholeBytes <= avx512::kMaxWholeStep * (kWide ? 2 : 1))) {
      if constexpr (!kInterpolate) {
        if constexpr (kWide) {
          if (level == VectorLevel::kAvx2) {
            return VectorBlocks<VectorLevel::kAvx2, kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear>(
                v, cursor, first, second, out, blocks);
          }
        } else if (level == VectorLevel::kAvx2 && cursor.wholeBytes <= avx2::kMaxWholeStep8 &&
                   ByProducts<kSingle>(first, second)) {
          return VectorBlocks<VectorLevel::kAvx2, kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear,
                              true>(v, cursor, first, second, out, blocks);
        }
      }
      if constexpr (!kWide) {
        if (level == VectorLevel::kAvx512 && ByProducts<kSingle>(first, second)) {
          return VectorBlocks<VectorLevel::kAvx512, kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear,
                              true>(v, cursor, first, second, out, blocks);
        }
      }
      if (level == VectorLevel::kAvx512 && (kWide || blocks >= kVectorRowBlocks)) {
        return VectorBlocks<VectorLevel::kAvx512, kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear>(
            v, cursor, first, second, out, blocks);
      }
    }
  }
#endif
  for (int done = 1;; ++done, out += kBlockValues) {
    if (silent) {
      if constexpr (kFirst) ClearBlock<kStereo>(out);
      cursor.SkipBlock();
    } else if constexpr (kLinear) {
      LinearFrames<kStereo, kSurround, kWide, kFirst>(cursor, first, second, out);
    } else {
      RenderFrames<kStereo, kInterpolate, kSurround, kWide, kFirst>(v, cursor, first, second, out);
    }
    if (done == blocks || AtEnd<kFlat>(cursor.Position(), v.endAddress)) {
      cursor.Store(v);
      EndOfBlock<kFlat>(v);
      return done;
    }
  }
}

// Inlined into its table entry, as the routine was before it took the choice of reading.
template <bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kWide, bool kFirst, bool kLinear>
[[gnu::always_inline]] inline void RenderVoice(int channel, int32_t* out, int blocks) {
  Voice& v = mix->voice[channel];
  constexpr uint32_t kWidth = kWide ? 2 : 1;
  while (blocks > 0) {
    if (!kFirst && v.active != 1) return;  // voice 0 stores every block, ended or not
    const uint8_t* base = memory->bytes.data() + (kFlat ? 0 : uint32_t(v.sampleSegment) << 4);
    // A cursor on host pointers for all the blocks when it reaches that far, else for one.
    const int reach = DirectReach<kFlat>(v, kWidth, blocks) ? blocks : DirectReach<kFlat>(v, kWidth, 1) ? 1 : 0;
    int done = 1;
    if (reach > 0 && (kInterpolate || kLinear) && (v.step & 0xFFFF) == 0) {
      done = RenderThrough<kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear>(
          v, DirectCursor<kFlat, kWide, kInterpolate || kLinear>(base, v), out, reach);
    } else if (reach > 0) {
      done = RenderThrough<kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear>(
          v, DirectCursor<kFlat, kWide, false>(base, v), out, reach);
    } else if constexpr (kFlat) {
      if constexpr (kFirst) ClearBlock<kStereo>(out);
      v.active = 0;
    } else {
      RenderThrough<kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, kLinear>(v, WrappingCursor<kWide>(base, v), out, 1);
    }
    out += done * kBlockValues;
    blocks -= done;
  }
}

// Under the rules that interpolate every voice, interpolated voices read between their samples
// whatever their step.
// Out of line, so that the routine it branches from stays as compact as before.
template <bool kStereo, bool kFlat, bool kSurround, bool kWide, bool kFirst>
[[gnu::noinline]] void RenderLinear(int channel, int32_t* out, int blocks) {
  RenderVoice<kStereo, kFlat, false, kSurround, kWide, kFirst, true>(channel, out, blocks);
}

template <bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kWide, bool kFirst>
void Render(int channel, int32_t* out, int blocks) {
  if constexpr (kInterpolate) {
    if (song->rules.interpolateAll) [[unlikely]] {
      RenderLinear<kStereo, kFlat, kSurround, kWide, kFirst>(channel, out, blocks);
      return;
    }
  }
  RenderVoice<kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst, false>(channel, out, blocks);
}

// A part-block of frames (1..15), where a tick falls inside a block's time: frame by frame through
// one cursor, its end handled as a block's.
template <bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kWide, bool kFirst>
void RenderPart(int channel, int32_t* out, int frames) {
  Voice& v = mix->voice[channel];
  if (!kFirst && v.active != 1) return;  // voice 0 stores every block, ended or not
  constexpr bool kSingle = kSurround || !kStereo;
  const uint8_t* base = memory->bytes.data() + (kFlat ? 0 : uint32_t(v.sampleSegment) << 4);
  const Scaler<kWide> first(kSingle ? v.volumeMono : v.volumeLeft);
  const Scaler<kWide> second(v.volumeRight);
  auto through = [&](auto cursor) {
    if (kInterpolate && song->rules.interpolateAll) {
      LinearFrames<kStereo, kSurround, kWide, kFirst>(cursor, first, second, out, frames);
    } else {
      RenderFrames<kStereo, kInterpolate, kSurround, kWide, kFirst>(v, cursor, first, second, out, frames);
    }
    cursor.Store(v);
    EndOfBlock<kFlat>(v);
  };
  if (DirectReach<kFlat>(v, kWide ? 2 : 1, 1)) {
    through(DirectCursor<kFlat, kWide, false>(base, v));
  } else if constexpr (kFlat) {
    if constexpr (kFirst) ClearBlock<kStereo>(out);
    v.active = 0;
  } else {
    through(WrappingCursor<kWide>(base, v));
  }
}

// Table entries of another family: never reached, since bits 0 and 1 are the same for every voice.
void Idle(int, int32_t*, int) {}

// kPart: the part-block routines, whose count is frames rather than blocks.
template <uint16_t kFamily, bool kFirst, bool kPart, uint16_t kMode>
constexpr RenderRoutine Entry() {
  constexpr bool kStereo = (kFamily & kModeStereo) != 0;
  constexpr bool kFlat = (kFamily & kModeFlat) != 0;
  if constexpr ((kMode & (kModeStereo | kModeFlat)) != kFamily) {
    return &Idle;
  } else {
    constexpr bool kWide = (kMode & kMode16Bit) != 0;
    // Mono has no surround routine, and 16-bit voices carry surround in their signed multipliers.
    constexpr bool kSurround = kStereo && !kWide && (kMode & kModeSurround) != 0;
    constexpr bool kInterpolate = (kMode & kModeInterpolate) != 0;
    if constexpr (kPart) {
      return &RenderPart<kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst>;
    } else {
      return &Render<kStereo, kFlat, kInterpolate, kSurround, kWide, kFirst>;
    }
  }
}

constexpr int kRoutinesPerTable = 32;
using RoutineTable = std::array<RenderRoutine, kRoutinesPerTable>;

template <uint16_t kFamily, bool kFirst, bool kPart, size_t... kModes>
constexpr RoutineTable MakeTable(std::index_sequence<kModes...>) {
  return {Entry<kFamily, kFirst, kPart, uint16_t(kModes)>()...};
}

template <uint16_t kFamily, bool kFirst, bool kPart = false>
constexpr RoutineTable MakeTable() {
  return MakeTable<kFamily, kFirst, kPart>(std::make_index_sequence<kRoutinesPerTable>());
}

// [family = bits 1,0][0 = voice 0 stores, 1 = the others add][mode bits 0..4]
constexpr RoutineTable kRoutines[4][2] = {
    {MakeTable<0, true>(), MakeTable<0, false>()},
    {MakeTable<1, true>(), MakeTable<1, false>()},
    {MakeTable<2, true>(), MakeTable<2, false>()},
    {MakeTable<3, true>(), MakeTable<3, false>()},
};
static_assert(sizeof(kRoutines) == 4 * 2 * kRoutinesPerTable * sizeof(RenderRoutine));
constexpr RoutineTable kPartRoutines[4][2] = {
    {MakeTable<0, true, true>(), MakeTable<0, false, true>()},
    {MakeTable<1, true, true>(), MakeTable<1, false, true>()},
    {MakeTable<2, true, true>(), MakeTable<2, false, true>()},
    {MakeTable<3, true, true>(), MakeTable<3, false, true>()},
};

void MapEmsPage(uint16_t page, uint16_t handle) {
  platform::Registers r;
  r.ax = uint16_t(0x4400 | page);  // map handle page: logical page k into physical page k
  r.bx = page;
  r.dx = handle;
  platform::Intr(0x67, r);
}

// Makes the page under the voice's position visible, and the next one when the position is within
// the last 512 bytes of its page and the sample goes on.
void MapVoicePages(int channel) {
  const Voice& v = mix->voice[channel];
  if (v.sampleIndex >= kMaxStoredSamples) return;
  const SampleHeader& s = song->samples[v.sampleIndex];
  uint16_t offset = uint16_t(v.position);
  uint16_t page = offset >> 14;
  if (channel == 0 || mix->emsMappedSample != v.sampleIndex || mix->emsMappedPage != page) {
    MapEmsPage(page, s.emsHandle);
    mix->emsMappedSample = v.sampleIndex;
    mix->emsMappedPage = page;
  }
  if (page != s.emsPages[1] && (offset & 0x3FFF) > 0x3DFF) MapEmsPage(uint16_t(page + 1), s.emsHandle);
}

}  // namespace

RenderRoutine RoutineFor(uint16_t familyBits, uint16_t mode, bool first) {
  return kRoutines[familyBits & 3][first ? 0 : 1][mode & kModeIndexMask];
}

namespace {

uint16_t Family() { return uint16_t((StereoOutput() ? kModeStereo : 0) | (sampleStore->xms ? kModeFlat : 0)); }

// Every active voice through its routine of the table pair, into out; count as the routines take it
// (frames for a part-block).
void RenderVoices(const RoutineTable (&tables)[2], int32_t* out, int count, bool part) {
  const bool ems = sampleStore->ems;
  const int last = song->lastChannel < kMaxVoices ? song->lastChannel : kMaxVoices - 1;
  auto render = [&](int c, int table) {
    const uint16_t mode = mix->voice[c].mode & kModeIndexMask;
    if (VoiceFiltered(c)) return RenderFilteredVoice(tables[1][mode], c, out, count, part, table == 0);
    tables[table][mode](c, out, count);
  };
  if (ems) MapVoicePages(0);
  render(0, 0);
  for (int c = FirstVoiceDown(last); c >= 1; c = NextVoiceDown(c, last)) {
    Voice& v = mix->voice[c];
    if (v.active != 1) continue;
    if (ems) MapVoicePages(c);
    render(c, 1);
  }
}

}  // namespace

void RenderBlocks(int count) {
  const RoutineTable(&tables)[2] = kRoutines[Family()];
  // Expanded memory shows the pages of one voice at a time: there, block by block.
  const int perPass = sampleStore->ems ? 1 : count;
  for (int block = 0; block < count; block += perPass) RenderVoices(tables, mix->mixBlock + block * kBlockValues, perPass, false);
}

void RenderPartBlock(int frames) { RenderVoices(kPartRoutines[Family()], mix->mixBlock, frames, true); }

}  // namespace zrv
