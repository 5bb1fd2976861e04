// Every entry of the 4 × 2 routine tables against a slow reference mixer written straight from the
// rendering rules: same MixBlock, same voice fields afterwards, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"
#include "tests/mix/vector_levels.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using platform::FarPtr;

constexpr uint16_t kSegment = 0x3000;
constexpr uint32_t kFlatBase = 0x200000;

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

struct Reference {
  bool stereo, flat, wide, interpolate, surround;

  int32_t Fetch(const Voice& v, uint32_t position) const {
    if (flat) {
      const uint8_t* p = platform::LinearPtr(position, wide ? 2 : 1);
      return wide ? int16_t(p[0] | p[1] << 8) : p[0];
    }
    uint8_t lo = platform::PeekB({v.sampleSegment, uint16_t(position)});
    if (!wide) return lo;
    return int16_t(lo | platform::PeekB({v.sampleSegment, uint16_t(position + 1)}) << 8);
  }
  int32_t Scale(int32_t s, int32_t volume) const {
    if (wide) return Wrap(int64_t(s) * volume) >> 11;
    int row = uint8_t(volume) > 64 ? 64 : uint8_t(volume);
    return mix->volumeTable[row * 256 + s];
  }
  // Advances one frame; true on a fraction carry.
  bool Advance(Voice& v) const {
    uint32_t w = wide ? 2 : 1;
    uint32_t whole = v.step & 0xFFFF, frac = v.step >> 16;
    if (flat) {
      v.position += whole * w;
      uint64_t f = uint64_t(v.fraction) + (uint64_t(frac) << 16);
      v.fraction = uint32_t(f);
      if (f >> 32) v.position += w;
      return (f >> 32) != 0;
    }
    uint32_t lo = (v.position & 0xFFFF) + ((whole * w) & 0xFFFF);
    uint32_t hi = (v.position >> 16) + frac + (lo >> 16);
    lo &= 0xFFFF;
    bool carry = hi > 0xFFFF;
    hi &= 0xFFFF;
    if (carry) lo = (lo + w) & 0xFFFF;
    v.position = hi << 16 | lo;
    return carry;
  }
  void Out(int32_t* block, int frame, int32_t left, int32_t right, bool store) const {
    auto put = [&](int i, int32_t x) { block[i] = store ? x : Wrap(int64_t(block[i]) + x); };
    if (!stereo) {
      put(frame, left);
    } else {
      put(2 * frame, left);
      put(2 * frame + 1, right);
    }
  }
  void Render(Voice& v, int32_t* block, bool store) const {
    bool single = surround || !stereo;
    int32_t volA = single ? v.volumeMono : v.volumeLeft, volB = v.volumeRight;
    for (int f = 0; f < kBlockFrames; ++f) {
      if (!interpolate) {
        int32_t s = Fetch(v, v.position);
        int32_t a = Scale(s, volA), b = single ? 0 : Scale(s, volB);
        if (surround) Out(block, f, -a, a, store);
        else Out(block, f, a, b, store);
        Advance(v);
        continue;
      }
      if (surround) Out(block, f, -v.rampLeft, v.rampLeft, store);
      else Out(block, f, v.rampLeft, single ? 0 : v.rampRight, store);
      v.rampLeft = Wrap(int64_t(v.rampLeft) + v.deltaLeft);
      if (!single) v.rampRight = Wrap(int64_t(v.rampRight) + v.deltaRight);
      if (Advance(v)) {
        int32_t s = Fetch(v, v.position);
        int32_t a = Scale(s, volA);
        v.rampLeft = v.lastLeft;
        v.deltaLeft = Wrap(int64_t(a - v.lastLeft) * int32_t(v.interpolationStep)) >> 12;
        v.lastLeft = a;
        if (!single) {
          int32_t b = Scale(s, volB);
          v.rampRight = v.lastRight;
          v.deltaRight = Wrap(int64_t(b - v.lastRight) * int32_t(v.interpolationStep)) >> 12;
          v.lastRight = b;
        }
      }
    }
    const SampleHeader& s = song->samples[v.sampleIndex];
    uint32_t pos = flat ? v.position : (v.position & 0xFFFF);
    uint32_t end = flat ? v.endAddress : (v.endAddress & 0xFFFF);
    if (pos < end) return;
    if (v.loopMode == 1) {
      uint32_t loop = flat ? s.loopAddress : (s.loopAddress & 0xFFFF);
      uint32_t length = flat ? uint32_t(s.loopLength) : (uint32_t(s.loopLength) & 0xFFFF);
      uint32_t wrapped = (flat ? (pos - loop) : ((pos - loop) & 0xFFFF)) % length + loop;
      v.position = flat ? wrapped : ((v.position & 0xFFFF0000) | wrapped);
      return;
    }
    v.position = flat ? end : ((v.position & 0xFFFF0000) | end);
    v.active = 0;
  }
};

bool SameVoice(const Voice& a, const Voice& b) {
  return a.active == b.active && a.position == b.position && a.fraction == b.fraction &&
         a.rampLeft == b.rampLeft && a.rampRight == b.rampRight && a.lastLeft == b.lastLeft &&
         a.lastRight == b.lastRight && a.deltaLeft == b.deltaLeft && a.deltaRight == b.deltaRight;
}

// A voice on a 4000-byte sample of noise; the case picks how far it is from its end.
enum class Place { Middle, LoopOvershoot, RunsOut };

Voice MakeVoice(std::mt19937& rng, uint16_t mode, bool flat, Place place) {
  bool wide = mode & kMode16Bit;
  Voice v;
  v.active = 1;
  v.mode = mode;
  v.sampleIndex = 0;
  SampleHeader& s = song->samples[0];
  uint32_t base = flat ? kFlatBase : 0x0010;
  s.loopAddress = base + 1000;
  s.loopLength = place == Place::LoopOvershoot ? (wide ? 6 : 3) : 2000;
  v.loopMode = place == Place::RunsOut ? 0 : 1;
  v.endAddress = place == Place::Middle ? base + 3000 : s.loopAddress + uint32_t(s.loopLength);
  uint32_t start = place == Place::Middle ? base + 100 : v.endAddress - (wide ? 4 : 2);
  uint32_t whole = (mode & kModeInterpolate) ? 0 : rng() % 3;
  v.step = (rng() & 0xFFFF) << 16 | whole;
  if (place == Place::LoopOvershoot && !(mode & kModeInterpolate)) v.step |= 2;  // several loop lengths a block
  v.interpolationStep = (v.step >> 16) * 4096 / 65536 + (whole << 12);
  v.sampleSegment = kSegment;
  if (flat) {
    v.position = start;
    v.fraction = (rng() & 0xFFFF) << 16;
  } else {
    v.position = (rng() & 0xFFFF) << 16 | start;
  }
  if (wide) {
    v.volumeMono = int32_t(rng() % 4000) - 2000;
    v.volumeLeft = int32_t(rng() % 4000) - 2000;
    v.volumeRight = int32_t(rng() % 4000) - 2000;
  } else {
    v.volumeMono = int32_t(rng() % 70);  // rows above 64 count as 64
    v.volumeLeft = int32_t(rng() % 65);
    v.volumeRight = int32_t(rng() % 65);
  }
  v.rampLeft = int32_t(rng() % 20000) - 10000;
  v.rampRight = int32_t(rng() % 20000) - 10000;
  v.lastLeft = int32_t(rng() % 20000) - 10000;
  v.lastRight = int32_t(rng() % 20000) - 10000;
  v.deltaLeft = int32_t(rng() % 200) - 100;
  v.deltaRight = int32_t(rng() % 200) - 100;
  return v;
}

// Every way of rendering interpolated voices: frame by frame, and a block at a time at each vector
// level the processor has.
class RoutinesBothWays : public testing::AtEveryVectorLevel {};
INSTANTIATE_TEST_SUITE_P(Routines, RoutinesBothWays, ::testing::ValuesIn(testing::kEveryVectorLevel),
                         testing::VectorLevelParamName);

TEST_P(RoutinesBothWays, EveryTableEntryMatchesTheReferenceMixerBitForBit) {
  testing::BootSong(testing::Format::Xm, 8);
  platform::EnableFlatAccess();
  std::mt19937 rng(12345);
  for (uint32_t i = 0; i < 0x10000; ++i) platform::PokeB({kSegment, uint16_t(i)}, uint8_t(rng()));
  std::memcpy(platform::LinearPtr(kFlatBase, 0x10000), platform::RealPtr({kSegment, 0}), 0x10000);
  mix->amplification = 31;
  mix->outputMode = 1;
  BuildVolumeTable();

  int checked = 0;
  for (uint16_t family = 0; family < 4; ++family) {
    bool stereo = family & kModeStereo, flat = family & kModeFlat;
    for (uint16_t mode = 0; mode < 32; ++mode) {
      for (bool first : {true, false}) {
        for (Place place : {Place::Middle, Place::LoopOvershoot, Place::RunsOut}) {
          SCOPED_TRACE(::testing::Message() << "family " << family << " mode " << mode << " first " << first
                                            << " place " << int(place));
          Voice start = MakeVoice(rng, mode, flat, place);
          int32_t before[2 * kBlockFrames];
          for (int32_t& x : before) x = int32_t(rng() % 100000) - 50000;

          std::memcpy(mix->mixBlock, before, sizeof before);
          mix->voice[3] = start;
          RoutineFor(family, mode, first)(3, mix->mixBlock, 1);

          Voice expected = start;
          int32_t block[2 * kBlockFrames];
          std::memcpy(block, before, sizeof before);
          if ((mode & 3) == family) {
            bool wide = mode & kMode16Bit;
            Reference ref{stereo, flat, wide, (mode & kModeInterpolate) != 0,
                          stereo && !wide && (mode & kModeSurround) != 0};
            ref.Render(expected, block, first);
          }
          EXPECT_EQ(0, std::memcmp(block, mix->mixBlock, sizeof block));
          EXPECT_TRUE(SameVoice(expected, mix->voice[3]));
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 4 * 32 * 2 * 3);
}

// Voices in any state the fields can hold: offsets that wrap around the end of their segment, whole
// steps up to the guard limit (also on interpolated voices), fractions with low bits, rows above
// 64, multipliers and ramps whose products and sums wrap, silent voices, and flat voices whose
// block would reach past the end of memory.
TEST_P(RoutinesBothWays, RandomVoicesMatchTheReferenceMixerAtSegmentEndsWrapsAndSilence) {
  testing::BootSong(testing::Format::Xm, 8);
  platform::EnableFlatAccess();
  std::mt19937 rng(777);
  for (uint32_t i = 0; i < 0x10000; ++i) platform::PokeB({kSegment, uint16_t(i)}, uint8_t(rng()));
  std::memcpy(platform::LinearPtr(kFlatBase, 0x10000), platform::RealPtr({kSegment, 0}), 0x10000);
  mix->amplification = 47;
  mix->outputMode = 1;
  BuildVolumeTable();
  const uint32_t memoryEnd = uint32_t(platform::memory->bytes.size());
  auto any = [&] { return int32_t(rng()); };
  auto pick = [&](uint32_t n) { return rng() % n; };

  int rendered = 0, silent = 0, wrapped = 0, unreachable = 0;
  for (int round = 0; round < 24; ++round) {
    for (uint16_t family = 0; family < 4; ++family) {
      bool stereo = family & kModeStereo, flat = family & kModeFlat;
      for (uint16_t mode = family; mode < 32; mode += 4) {
        for (bool first : {true, false}) {
          SCOPED_TRACE(::testing::Message() << "round " << round << " family " << family << " mode " << mode
                                            << " first " << first);
          bool wide = mode & kMode16Bit, interpolate = mode & kModeInterpolate;
          uint32_t width = wide ? 2 : 1;
          Voice v;
          v.active = 1;
          v.mode = mode;
          v.sampleIndex = uint16_t(pick(kMaxSamples));
          v.sampleSegment = kSegment;
          uint32_t whole = interpolate && pick(4) != 0 ? 0 : pick(wide ? 17 : 33);
          v.step = uint32_t(any()) << 16 | whole;
          v.interpolationStep = pick(2) ? (v.step >> 16) * 4096 / 65536 : uint32_t(any());
          uint32_t blockBytes = kBlockFrames * (whole + 1) * width;
          bool beyond = flat && pick(8) == 0;  // the block would read past the end of memory
          if (flat) {
            v.position = beyond ? memoryEnd - 1 - pick(blockBytes + width - 1) : kFlatBase + pick(0x10000 - 1200);
            v.fraction = uint32_t(any());
          } else {
            uint32_t offset = pick(3) == 0 ? 0x10000 - pick(600) : pick(0x10000);
            v.position = uint32_t(any()) << 16 | uint16_t(offset);
          }
          SampleHeader& s = song->samples[v.sampleIndex];
          s.loopLength = int32_t(1 + pick(pick(2) ? 4 : 3000));
          v.loopMode = uint8_t(pick(3) == 0 ? 1 + pick(3) : 1);
          v.endAddress = v.position + pick(2 * blockBytes + 2) - blockBytes;
          s.loopAddress = v.endAddress - uint32_t(s.loopLength);
          if (wide) {
            v.volumeMono = pick(2) ? any() : int32_t(pick(8000)) - 4000;
            v.volumeLeft = pick(2) ? any() : int32_t(pick(8000)) - 4000;
            v.volumeRight = pick(2) ? any() : int32_t(pick(8000)) - 4000;
          } else {
            v.volumeMono = int32_t(pick(0x200));  // only the low byte names a row; above 64 counts as 64
            v.volumeLeft = int32_t(pick(0x200));
            v.volumeRight = int32_t(pick(0x200));
          }
          v.rampLeft = any(), v.rampRight = any(), v.lastLeft = any(), v.lastRight = any();
          v.deltaLeft = any(), v.deltaRight = any();
          if (pick(4) == 0) {  // nothing to hear: only the position moves
            v.volumeMono = v.volumeLeft = v.volumeRight = wide ? 0 : 0x100 * int32_t(pick(2));
            ClearRamp(v);
            ++silent;
          }
          if (!flat && uint16_t(v.position) + blockBytes + width > 0x10000) ++wrapped;

          int32_t before[2 * kBlockFrames];
          for (int32_t& x : before) x = any();
          std::memcpy(mix->mixBlock, before, sizeof before);
          mix->voice[5] = v;
          RoutineFor(family, mode, first)(5, mix->mixBlock, 1);

          Voice expected = v;
          int32_t block[2 * kBlockFrames];
          std::memcpy(block, before, sizeof before);
          if (beyond) {  // silence, and the voice stops where it is
            if (first) std::fill(block, block + 2 * kBlockFrames, 0);
            expected.active = 0;
            ++unreachable;
          } else {
            Reference ref{stereo, flat, wide, interpolate, stereo && !wide && (mode & kModeSurround) != 0};
            ref.Render(expected, block, first);
          }
          int used = stereo ? 2 * kBlockFrames : kBlockFrames;
          EXPECT_EQ(0, std::memcmp(block, mix->mixBlock, sizeof(int32_t) * used));
          EXPECT_TRUE(SameVoice(expected, mix->voice[5]));
          ++rendered;
        }
      }
    }
  }
  EXPECT_EQ(rendered, 24 * 4 * 8 * 2);
  // Every kind of case came up often enough to count.
  EXPECT_GT(silent, 100);
  EXPECT_GT(wrapped, 50);
  EXPECT_GT(unreachable, 20);
}

// Segmented voices that carry on every frame, placed so that their last read falls just before,
// on, or just past the end of the segment: the offset must wrap to the segment's start there and
// never read the bytes that follow the segment.
TEST_P(RoutinesBothWays, ABlockAtTheEndOfItsSegmentWrapsToTheSegmentStart) {
  testing::BootSong(testing::Format::Mod, 8);
  std::mt19937 rng(99);
  for (uint32_t i = 0; i < 0x10000; ++i) platform::PokeB({kSegment, uint16_t(i)}, uint8_t(rng()));
  uint32_t after = (uint32_t(kSegment) << 4) + 0x10000;  // the bytes just past the segment
  for (uint32_t i = 0; i < 64; ++i) platform::memory->bytes[after + i] = uint8_t(~platform::PeekB({kSegment, uint16_t(i)}));
  mix->amplification = 31;
  mix->outputMode = 1;
  BuildVolumeTable();
  int checked = 0;
  for (uint16_t family : {uint16_t(0), kModeStereo}) {
    for (uint16_t kind : {uint16_t(0), kModeInterpolate, kMode16Bit, uint16_t(kModeInterpolate | kMode16Bit)}) {
      uint16_t mode = family | kind;
      uint32_t width = (mode & kMode16Bit) ? 2 : 1;
      for (uint32_t whole : {0u, 1u, 16u}) {
        for (int shift = -2; shift <= 2; ++shift) {
          SCOPED_TRACE(::testing::Message() << "mode " << mode << " whole " << whole << " shift " << shift);
          Voice v;
          v.active = 1;
          v.mode = mode;
          v.sampleIndex = 0;
          v.sampleSegment = kSegment;
          v.loopMode = 0;
          v.step = 0xFFFF0000 | whole;  // fraction 0xFFFF + 0xFFFF carries on every frame
          v.interpolationStep = 4095;
          uint32_t reach = (kBlockFrames * (whole + 1) + 1) * width;
          v.position = 0xFFFF0000 | uint16_t(0x10000 - reach + shift);
          v.endAddress = 0xFFFF;
          v.volumeMono = v.volumeLeft = v.volumeRight = (mode & kMode16Bit) ? 1500 : 50;
          v.rampLeft = v.rampRight = 100, v.lastLeft = v.lastRight = -200, v.deltaLeft = v.deltaRight = 7;
          std::fill(mix->mixBlock, mix->mixBlock + 2 * kBlockFrames, 0);
          mix->voice[2] = v;
          RoutineFor(family, mode, true)(2, mix->mixBlock, 1);
          Voice expected = v;
          int32_t block[2 * kBlockFrames] = {};
          Reference{family == kModeStereo, false, width == 2, (mode & kModeInterpolate) != 0, false}.Render(expected, block, true);
          EXPECT_EQ(0, std::memcmp(block, mix->mixBlock, sizeof block));
          EXPECT_TRUE(SameVoice(expected, mix->voice[2]));
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 2 * 4 * 3 * 5);
}

// Where a voice starts in a run of blocks.
// Twin: a centred voice whose sides scale and ramp alike, wrapping into its loop mid-run; NearTwin:
// one whose sides differ in one thing only, the scaling or a part of the ramp.
enum class RunStart { Middle, AtTheReachLimit, EndsMidRun, LoopWrapsMidRun, Silent, Twin, NearTwin };

// A voice for a run of kRunBlocks blocks: interpolated ones step no whole samples, plain ones up to
// four (beyond what a block at a time takes). At the reach limit, the run needs every byte that the
// reach check allows: the last one of the segment, or of memory.
Voice MakeRunVoice(std::mt19937& rng, uint16_t mode, bool flat, RunStart run, uint32_t memoryEnd) {
  auto pick = [&](uint32_t n) { return rng() % n; };
  uint32_t width = (mode & kMode16Bit) ? 2 : 1;
  uint32_t whole = (mode & kModeInterpolate) ? 0 : pick(5);
  uint32_t runBytes = (kRunBlocks * kBlockFrames * (whole + 1) + 1) * width;
  Voice v;
  v.active = 1;
  v.mode = mode;
  v.sampleIndex = 0;
  v.sampleSegment = kSegment;
  // Steps from none to nearly one sample a frame, so that groups with no carry and groups where
  // every frame carries both come up; fractions with low bits.
  static constexpr uint32_t kSteps[] = {0, 0x1000, 0x3000, 0x7000, 0xE000, 0xFFFF};
  v.step = (pick(3) ? uint32_t(rng() & 0xFFFF) : kSteps[pick(6)]) << 16 | whole;
  v.interpolationStep = pick(2) ? (v.step >> 16) * 4096 / 65536 : rng();
  uint32_t offset = run == RunStart::AtTheReachLimit ? 0x10000 - runBytes : pick(0x10000 - runBytes);
  if (flat) {
    v.position = run == RunStart::AtTheReachLimit ? memoryEnd - runBytes : kFlatBase + offset;
    v.fraction = rng();
  } else {
    v.position = (rng() & 0xFFFF0000) | offset;
  }
  SampleHeader& s = song->samples[0];
  bool twin = run == RunStart::Twin || run == RunStart::NearTwin;
  bool loops = run == RunStart::LoopWrapsMidRun || twin;
  bool endsInside = run == RunStart::EndsMidRun || loops;
  v.endAddress = v.position + (endsInside ? pick(runBytes / 2) : runBytes);
  v.loopMode = loops ? 1 : 0;
  s.loopLength = int32_t(1 + pick(200));
  s.loopAddress = v.endAddress - uint32_t(s.loopLength);
  auto volume = [&] { return (mode & kMode16Bit) ? int32_t(rng()) : int32_t(pick(0x200)); };
  v.volumeMono = volume(), v.volumeLeft = volume(), v.volumeRight = volume();
  v.rampLeft = rng(), v.rampRight = rng(), v.lastLeft = rng(), v.lastRight = rng();
  v.deltaLeft = rng(), v.deltaRight = rng();
  if (run == RunStart::Silent) {
    v.volumeMono = v.volumeLeft = v.volumeRight = 0;
    ClearRamp(v);
  }
  if (twin) {  // an 8-bit volume names its row by its low byte alone
    v.volumeRight = (mode & kMode16Bit) ? v.volumeLeft : v.volumeLeft ^ 0x100;
    v.rampRight = v.rampLeft, v.lastRight = v.lastLeft, v.deltaRight = v.deltaLeft;
  }
  if (run == RunStart::NearTwin) {
    int32_t* sides[] = {&v.volumeRight, &v.rampRight, &v.lastRight, &v.deltaRight};
    *sides[pick(4)] += 1 + int32_t(pick(3));
  }
  return v;
}

// The routines a block at a time against the same routines frame by frame, over whole runs of
// blocks: same sums, same voice fields afterwards. A flat run at the reach limit ends where
// memory ends, so that a read past what the reach check allows faults under the sanitizers.
TEST(Routines, VectorBlocksMatchTheFrameByFrameRoutinesOverWholeRuns) {
  if (ProcessorVectorLevel() == VectorLevel::kSse2) GTEST_SKIP() << "the processor has no AVX2 nor AVX-512";
  testing::BootSong(testing::Format::Xm, 8);
  platform::EnableFlatAccess();
  std::mt19937 rng(4242);
  for (uint32_t i = 0; i < 0x10000; ++i) platform::PokeB({kSegment, uint16_t(i)}, uint8_t(rng()));
  std::memcpy(platform::LinearPtr(kFlatBase, 0x10000), platform::RealPtr({kSegment, 0}), 0x10000);
  const uint32_t memoryEnd = uint32_t(platform::memory->bytes.size());
  for (uint32_t i = memoryEnd - 0x1000; i < memoryEnd; ++i) platform::memory->bytes[i] = uint8_t(rng());
  mix->outputMode = 1;

  // 53: every volume row multiplies exactly; 9000: the rows wrap, and 8-bit voices look them up.
  int compared = 0;
  for (int round = 0; round < 80; ++round) {
    mix->amplification = round < 40 ? 53 : 9000;
    BuildVolumeTable();
    for (uint16_t family = 0; family < 4; ++family) {
      bool flat = family & kModeFlat;
      for (int kind : {0, +kMode16Bit, +kModeSurround, +kModeInterpolate, kModeInterpolate | kMode16Bit,
                       kModeInterpolate | kModeSurround}) {
        uint16_t mode = uint16_t(family | kind);
        for (bool first : {true, false}) {
          for (RunStart run : {RunStart::Middle, RunStart::AtTheReachLimit, RunStart::EndsMidRun,
                                RunStart::LoopWrapsMidRun, RunStart::Silent, RunStart::Twin,
                                RunStart::NearTwin}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " mode " << mode << " first " << first
                                              << " run " << int(run));
            Voice start = MakeRunVoice(rng, mode, flat, run, memoryEnd);
            std::vector<int32_t> before(kRunBlocks * kBlockValues);
            for (int32_t& x : before) x = int32_t(rng());
            Voice after[std::size(testing::kEveryVectorLevel)];
            std::vector<int32_t> sums[std::size(testing::kEveryVectorLevel)];
            for (VectorLevel level : testing::kEveryVectorLevel) {
              if (level > ProcessorVectorLevel()) continue;
              const size_t l = size_t(level);
              CapVectorLevel(level);
              std::copy(before.begin(), before.end(), mix->mixBlock);
              mix->voice[4] = start;
              RoutineFor(family, mode, first)(4, mix->mixBlock, kRunBlocks);
              after[l] = mix->voice[4];
              sums[l].assign(mix->mixBlock, mix->mixBlock + before.size());
              SCOPED_TRACE(VectorLevelName(level));
              EXPECT_EQ(sums[0], sums[l]);
              EXPECT_TRUE(SameVoice(after[0], after[l]));
            }
            ResetVectorLevel();
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 80 * 4 * 6 * 2 * 7);
}

TEST(Routines, ALoopOvershootOfSeveralLengthsLandsAtTheSamePhase) {
  testing::BootSong(testing::Format::Mod, 2);
  mix->amplification = 31;
  BuildVolumeTable();
  SampleHeader& s = song->samples[0];
  s.loopAddress = 100;
  s.loopLength = 3;
  Voice& v = mix->voice[1];
  v = Voice{};
  v.active = 1;
  v.mode = kModeStereo;
  v.loopMode = 1;
  v.sampleIndex = 0;
  v.sampleSegment = kSegment;
  v.endAddress = 103;
  v.position = 101;
  v.step = 5;  // 80 samples per block: 26 loop lengths past the end
  RoutineFor(kModeStereo, v.mode, false)(1, mix->mixBlock, 1);
  // 101 + 80 = 181; (181 − 100) mod 3 = 0.
  EXPECT_EQ(v.position & 0xFFFF, 100u);
  EXPECT_EQ(v.active, 1);
}

}  // namespace
}  // namespace zrv
