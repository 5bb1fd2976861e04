// The rendering routines: one template instantiated per storage (flat or segmented), output (stereo or
// mono), sample width, interpolation and surround, in a storing form for voice 0 and an adding form
// for the others; a voice's mode bits pick its routine from the family's tables once per block.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/cpu.h"
#include "player/mix/mixer.h"

namespace zrv {
namespace {

using platform::memory;

// Signed 32-bit products and sums wrap as on the processor instead of overflowing.
inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// A volume byte names a table row; rows above 64 do not exist.
inline const int16_t* Row(int32_t volume) {
  uint8_t row = uint8_t(volume);
  return mix.volumeTable + (row > 64 ? 64 : row) * 256;
}

template <bool kFirst>
inline void Emit(int32_t& slot, int32_t value) {
  if constexpr (kFirst) {
    slot = value;
  } else {
    slot = Add32(slot, value);
  }
}

// Integer position and fraction of a voice during one block, in the form of its storage.
template <bool kFlat, bool kWide>
struct Cursor {
  static constexpr uint32_t kWidth = kWide ? 2 : 1;
  uint32_t position;  // flat: linear address; segmented: offset low word, fraction high word
  uint32_t fraction;  // flat only, in the high word
  uint32_t whole;
  uint32_t stepFraction;

  explicit Cursor(const Voice& v)
      : position(v.position), fraction(v.fraction), whole(v.step & 0xFFFF), stepFraction(v.step >> 16) {}

  // One frame's advance; true when the fraction carried into the next sample.
  bool Advance() {
    if constexpr (kFlat) {
      position += whole * kWidth;
      bool carry = __builtin_add_overflow(fraction, stepFraction << 16, &fraction);
      if (carry) position += kWidth;
      return carry;
    } else {
      // The whole step sits in the low word, the fraction in the high word; the carry out of the
      // 32-bit sum goes back into the offset alone.
      uint32_t step = (stepFraction << 16) | uint16_t(whole * kWidth);
      bool carry = __builtin_add_overflow(position, step, &position);
      if (carry) position = (position & 0xFFFF0000) | uint16_t(position + kWidth);
      return carry;
    }
  }
};

// Sample memory as one routine reads it. Segmented offsets wrap inside their 64 KiB segment.
template <bool kFlat, bool kWide>
struct Samples {
  const uint8_t* base;

  // 8-bit: the table column (the byte); 16-bit: the signed word.
  int32_t At(uint32_t position) const {
    if constexpr (kFlat) {
      if constexpr (kWide) {
        return int16_t(base[position] | base[position + 1] << 8);
      } else {
        return base[position];
      }
    } else {
      uint16_t o = uint16_t(position);
      if constexpr (kWide) {
        return int16_t(base[o] | base[uint16_t(o + 1)] << 8);
      } else {
        return base[o];
      }
    }
  }
};

// The scaled value of a fetched sample for one volume: a table entry, or a 16-bit multiplier product.
template <bool kWide>
struct Scaler {
  const int16_t* row;
  int32_t multiplier;

  explicit Scaler(int32_t volume) : row(kWide ? nullptr : Row(volume)), multiplier(volume) {}
  int32_t operator()(int32_t sample) const {
    if constexpr (kWide) {
      return Wrap32(int64_t(sample) * multiplier) >> 11;
    } else {
      return row[sample];
    }
  }
};

// Once per block: wrap an overshoot into the loop, or stop a voice that ran past its end.
template <bool kFlat>
void EndOfBlock(Voice& v, uint32_t& position) {
  const SampleHeader* s = v.sampleIndex < kMaxSamples ? &song.samples[v.sampleIndex] : nullptr;
  if constexpr (kFlat) {
    if (position < v.endAddress) return;
    uint32_t loopLength = s ? uint32_t(s->loopLength) : 0;
    if (v.loopMode == 1 && loopLength != 0) {
      position = (position - s->loopAddress) % loopLength + s->loopAddress;
      return;
    }
    position = v.endAddress;
  } else {
    uint16_t offset = uint16_t(position);
    if (offset < uint16_t(v.endAddress)) return;
    uint16_t loopLength = s ? uint16_t(s->loopLength) : 0;
    if (v.loopMode == 1 && loopLength != 0) {
      uint16_t loopOffset = uint16_t(s->loopAddress);
      offset = uint16_t(uint16_t(offset - loopOffset) % loopLength + loopOffset);
      position = (position & 0xFFFF0000) | offset;
      return;
    }
    position = (position & 0xFFFF0000) | uint16_t(v.endAddress);
  }
  v.active = 0;
}

// The bytes a flat routine may touch in one block must be reachable (as platform::LinearPtr would
// allow them); a voice pointing elsewhere falls silent.
const uint8_t* FlatBase(const Voice& v, uint32_t width) {
  uint64_t end = v.position + (uint64_t(kBlockFrames) * ((v.step & 0xFFFF) + 1) + 1) * width;
  bool reachable = end <= platform::kRealMemoryBytes || (memory.flatAccess && end <= memory.bytes.size());
  return reachable ? memory.bytes.data() : nullptr;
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

template <bool kStereo, bool kFlat, bool kInterpolate, bool kSurround, bool kWide, bool kFirst>
void Render(int channel) {
  Voice& v = mix.voice[channel];
  int32_t* out = mix.mixBlock;
  constexpr int kChannels = kStereo ? 2 : 1;
  constexpr bool kSingle = kSurround || !kStereo;  // one value per frame

  Samples<kFlat, kWide> samples;
  if constexpr (kFlat) {
    samples.base = FlatBase(v, kWide ? 2 : 1);
    if (!samples.base) {
      if constexpr (kFirst) {
        for (int i = 0; i < kChannels * kBlockFrames; ++i) out[i] = 0;
      }
      v.active = 0;
      return;
    }
  } else {
    samples.base = memory.bytes.data() + (uint32_t(v.sampleSegment) << 4);
  }

  Cursor<kFlat, kWide> cursor(v);
  if (Silent<kWide, kInterpolate, kSingle>(v)) {
    // Nothing to hear: the voice only moves on, as it would while adding zeros.
    if constexpr (kFirst) {
      for (int i = 0; i < kChannels * kBlockFrames; ++i) out[i] = 0;
    }
    for (int frame = 0; frame < kBlockFrames; ++frame) cursor.Advance();
    EndOfBlock<kFlat>(v, cursor.position);
    v.position = cursor.position;
    if constexpr (kFlat) v.fraction = cursor.fraction;
    return;
  }
  const Scaler<kWide> first(kSingle ? v.volumeMono : v.volumeLeft);
  const Scaler<kWide> second(v.volumeRight);

  auto put = [&](int frame, int32_t a, int32_t b) {
    if constexpr (kSurround) {
      Emit<kFirst>(out[2 * frame], -a);
      Emit<kFirst>(out[2 * frame + 1], a);
    } else if constexpr (kStereo) {
      Emit<kFirst>(out[2 * frame], a);
      Emit<kFirst>(out[2 * frame + 1], b);
    } else {
      Emit<kFirst>(out[frame], a);
    }
  };

  if constexpr (!kInterpolate) {
#pragma GCC unroll 16
    for (int frame = 0; frame < kBlockFrames; ++frame) {
      int32_t s = samples.At(cursor.position);
      put(frame, first(s), kSingle ? 0 : second(s));
      cursor.Advance();
    }
  } else {
    // The output ramps from the previously fetched sample to the one just fetched, one sample
    // behind the position.
    const int32_t step = int32_t(v.interpolationStep);
    int32_t rampA = v.rampLeft, rampB = v.rampRight;
    int32_t deltaA = v.deltaLeft, deltaB = v.deltaRight;
    int32_t lastA = v.lastLeft, lastB = v.lastRight;
#pragma GCC unroll 16
    for (int frame = 0; frame < kBlockFrames; ++frame) {
      put(frame, rampA, rampB);
      rampA = Add32(rampA, deltaA);
      if constexpr (!kSingle) rampB = Add32(rampB, deltaB);
      if (cursor.Advance()) {
        int32_t s = samples.At(cursor.position);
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

  EndOfBlock<kFlat>(v, cursor.position);
  v.position = cursor.position;
  if constexpr (kFlat) v.fraction = cursor.fraction;
}

// Table entries of another family: never reached, since bits 0 and 1 are the same for every voice.
void Idle(int) {}

template <uint16_t kFamily, bool kFirst, uint16_t kMode>
constexpr RenderRoutine Entry() {
  constexpr bool kStereo = (kFamily & ModeStereo) != 0;
  constexpr bool kFlat = (kFamily & ModeFlat) != 0;
  if constexpr ((kMode & (ModeStereo | ModeFlat)) != kFamily) {
    return &Idle;
  } else {
    constexpr bool kWide = (kMode & Mode16Bit) != 0;
    // Mono has no surround routine, and 16-bit voices carry surround in their signed multipliers.
    constexpr bool kSurround = kStereo && !kWide && (kMode & ModeSurround) != 0;
    return &Render<kStereo, kFlat, (kMode & ModeInterpolate) != 0, kSurround, kWide, kFirst>;
  }
}

constexpr int kRoutinesPerTable = 32;
using RoutineTable = std::array<RenderRoutine, kRoutinesPerTable>;

template <uint16_t kFamily, bool kFirst, size_t... kModes>
constexpr RoutineTable MakeTable(std::index_sequence<kModes...>) {
  return {Entry<kFamily, kFirst, uint16_t(kModes)>()...};
}

template <uint16_t kFamily, bool kFirst>
constexpr RoutineTable MakeTable() {
  return MakeTable<kFamily, kFirst>(std::make_index_sequence<kRoutinesPerTable>());
}

// [family = bits 1,0][0 = voice 0 stores, 1 = the others add][mode bits 0..4]
constexpr RoutineTable kRoutines[4][2] = {
    {MakeTable<0, true>(), MakeTable<0, false>()},
    {MakeTable<1, true>(), MakeTable<1, false>()},
    {MakeTable<2, true>(), MakeTable<2, false>()},
    {MakeTable<3, true>(), MakeTable<3, false>()},
};
static_assert(sizeof(kRoutines) == 4 * 2 * kRoutinesPerTable * sizeof(RenderRoutine));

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
  const Voice& v = mix.voice[channel];
  if (v.sampleIndex >= kMaxSamples) return;
  const SampleHeader& s = song.samples[v.sampleIndex];
  uint16_t offset = uint16_t(v.position);
  uint16_t page = offset >> 14;
  if (channel == 0 || mix.emsMappedSample != v.sampleIndex || mix.emsMappedPage != page) {
    MapEmsPage(page, s.emsHandle);
    mix.emsMappedSample = v.sampleIndex;
    mix.emsMappedPage = page;
  }
  if (page != s.emsPages[1] && (offset & 0x3FFF) > 0x3DFF) MapEmsPage(uint16_t(page + 1), s.emsHandle);
}

}  // namespace

RenderRoutine RoutineFor(uint16_t familyBits, uint16_t mode, bool first) {
  return kRoutines[familyBits & 3][first ? 0 : 1][mode & kModeIndexMask];
}

void RenderBlock() {
  uint16_t family = uint16_t((StereoOutput() ? ModeStereo : 0) | (sampleStore.xms ? ModeFlat : 0));
  const RoutineTable& storing = kRoutines[family][0];
  const RoutineTable& adding = kRoutines[family][1];
  bool ems = sampleStore.ems;
  int last = song.lastChannel < kMaxVoices ? song.lastChannel : kMaxVoices - 1;

  if (ems) MapVoicePages(0);
  storing[mix.voice[0].mode & kModeIndexMask](0);
  for (int c = last; c >= 1; --c) {
    Voice& v = mix.voice[c];
    if (v.active != 1) continue;
    if (ems) MapVoicePages(c);
    adding[v.mode & kModeIndexMask](c);
  }
}

static_assert(std::endian::native == std::endian::little, "StoreBlock copies host words as PC words");

platform::FarPtr StoreBlock(platform::FarPtr dest) {
  uint8_t* segment = memory.bytes.data() + (uint32_t(dest.segment) << 4);
  int values = StereoOutput() ? 2 * kBlockFrames : kBlockFrames;
  int16_t clipped[2 * kBlockFrames];
  for (int i = 0; i < 2 * kBlockFrames; ++i) clipped[i] = int16_t(std::clamp(mix.mixBlock[i], -32768, 32767));
  uint16_t o = dest.offset;
  if (uint32_t(o) + 2 * values <= 0x10000) {
    std::memcpy(segment + o, clipped, 2 * size_t(values));  // little-endian words, as on the PC
    return {dest.segment, uint16_t(o + 2 * values)};
  }
  for (int i = 0; i < values; ++i) {  // the block wraps inside its segment
    segment[o] = uint8_t(clipped[i]);
    segment[uint16_t(o + 1)] = uint8_t(uint16_t(clipped[i]) >> 8);
    o = uint16_t(o + 2);
  }
  return {dest.segment, o};
}

void NarrowHalf(platform::FarPtr staging, platform::FarPtr dest, uint16_t frames) {
  const uint8_t* from = memory.bytes.data() + (uint32_t(staging.segment) << 4);
  uint8_t* to = memory.bytes.data() + (uint32_t(dest.segment) << 4);
  uint16_t i = staging.offset, o = dest.offset;
  // The high byte of each 16-bit sample with its sign bit inverted; stereo puts right first.
  auto high = [&](uint16_t at) { return uint8_t(from[uint16_t(at + 1)] ^ 0x80); };
  for (uint16_t f = 0; f < frames; ++f) {
    if (StereoOutput()) {
      to[o] = high(uint16_t(i + 2));
      to[uint16_t(o + 1)] = high(i);
      i = uint16_t(i + 4);
      o = uint16_t(o + 2);
    } else {
      to[o] = high(i);
      i = uint16_t(i + 2);
      o = uint16_t(o + 1);
    }
  }
}

void SmoothHalf(platform::FarPtr half, uint16_t frames, platform::FarPtr before) {
  int channels = StereoOutput() ? 2 : 1;
  for (int c = 0; c < channels; ++c) {
    int32_t initial = int16_t(platform::PeekW(Offset(before, uint16_t(2 * c))));
    for (int pass = 0; pass < mix.filterPasses; ++pass) {
      int32_t previous = initial;
      platform::FarPtr at = Offset(half, uint16_t(2 * c));
      for (uint16_t f = 0; f < frames; ++f) {
        int32_t y = (previous + int16_t(platform::PeekW(at))) >> 1;
        platform::PokeW(at, uint16_t(y));
        previous = y;
        at = Offset(at, uint16_t(2 * channels));
      }
    }
  }
}

}  // namespace zrv
