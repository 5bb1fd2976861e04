// Voices read between each sample and the next (the rules that interpolate every voice), through
// every routine that reads that way, against a reference that places each frame from the position
// worked out in closed form: same sums, same voice fields, bit for bit, over whole runs of blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

constexpr uint16_t kSegment = 0x3000;
constexpr uint32_t kFlatBase = 0x200000;
constexpr int kChannel = 4;

int32_t Wrapped(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Frame k of a block stands at offset + k × whole step + the carries of fraction + k × fraction step.
struct LinearReader {
  bool stereo, flat, wide, surround;

  uint32_t Width() const { return wide ? 2 : 1; }
  const uint8_t* Base(const Voice& v) const {
    return platform::memory->bytes.data() + (flat ? 0 : uint32_t(v.sampleSegment) << 4);
  }
  int32_t SampleAt(const uint8_t* at) const { return wide ? int16_t(at[0] | at[1] << 8) : at[0]; }
  int32_t Scaled(int32_t s, int32_t volume) const {
    if (wide) return Wrapped(int64_t(s) * volume) >> 11;
    return mix->volumeTable[std::min<int>(uint8_t(volume), 64) * 256 + s];
  }
  static int32_t Between(int32_t a, int32_t b, uint32_t fraction) {
    return a + ((b - a) * int32_t(fraction >> 17) >> 15);
  }

  void Block(Voice& v, int32_t* out, bool store) const {
    const bool single = surround || !stereo;
    const uint32_t offset = flat ? v.position : uint16_t(v.position);
    const uint32_t fraction = flat ? v.fraction : v.position & 0xFFFF0000;
    const uint32_t whole = v.step & 0xFFFF, stepFraction = v.step & 0xFFFF0000;
    auto place = [&](int k, uint32_t& at, uint32_t& f) {
      uint64_t sum = uint64_t(fraction) + uint64_t(stepFraction) * uint32_t(k);
      at = offset + (uint32_t(k) * whole + uint32_t(sum >> 32)) * Width();
      f = uint32_t(sum);
    };
    auto put = [&](int i, int32_t x) { out[i] = store ? x : Wrapped(int64_t(out[i]) + x); };
    for (int k = 0; k < kBlockFrames; ++k) {
      uint32_t at, f;
      place(k, at, f);
      const int32_t s = SampleAt(Base(v) + at), next = SampleAt(Base(v) + at + Width());
      auto side = [&](int32_t volume) {
        return wide ? Scaled(Between(s, next, f), volume) : Between(Scaled(s, volume), Scaled(next, volume), f);
      };
      const int32_t a = side(single ? v.volumeMono : v.volumeLeft);
      if (!stereo) {
        put(k, a);
      } else if (surround) {
        put(2 * k, -a), put(2 * k + 1, a);
      } else {
        put(2 * k, a), put(2 * k + 1, side(v.volumeRight));
      }
    }
    uint32_t at, f;
    place(kBlockFrames, at, f);
    if (flat) {
      v.position = at, v.fraction = f;
    } else {
      v.position = f | at;  // the generator keeps segmented runs inside their segment
    }
    const SampleHeader& sample = song->samples[v.sampleIndex];
    const uint32_t mask = flat ? 0xFFFFFFFF : 0xFFFF;
    if ((v.position & mask) < (v.endAddress & mask)) return;
    if (v.loopMode == 1) {
      uint32_t loop = sample.loopAddress & mask;
      uint32_t wrapped = ((v.position & mask) - loop) % (uint32_t(sample.loopLength) & mask) + loop;
      v.position = (v.position & ~mask) | wrapped;
      return;
    }
    v.position = (v.position & ~mask) | (v.endAddress & mask);
    v.active = 0;
  }
  // Voice 0 stores every block, ended or not; the others add until they end.
  void Run(Voice& v, int32_t* out, int blocks, bool store) const {
    for (int b = 0; b < blocks && (store || v.active == 1); ++b) Block(v, out + b * kBlockValues, store);
  }
};

bool SameVoice(const Voice& a, const Voice& b) {
  return a.active == b.active && a.position == b.position && a.fraction == b.fraction;
}

// Where a voice stands at the start of its run. AtTheReachLimit: the run's last read is the last
// byte of its segment, or of memory. Twin: a centred voice, both sides scaled alike.
enum class Start { Middle, AtTheReachLimit, EndsMidRun, LoopWrapsMidRun, Silent, Twin };

// Whole steps of 0 to 4 samples a frame (the block routines take up to 3), and fraction steps from
// none to one that carries on nearly every frame, with low bits.
Voice MakeVoice(std::mt19937& rng, uint16_t mode, bool flat, Start start, uint32_t memoryEnd) {
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  static constexpr uint32_t kFractionSteps[] = {0, 0x0100, 0x3000, 0x8000, 0xFFFF};
  const uint32_t width = (mode & kMode16Bit) ? 2 : 1;
  const uint32_t whole = pick(5);
  const uint32_t runBytes = (kRunBlocks * kBlockFrames * (whole + 1) + 1) * width;
  Voice v;
  v.active = 1;
  v.mode = mode;
  v.sampleIndex = 0;
  v.sampleSegment = kSegment;
  v.step = (pick(2) ? rng() & 0xFFFF : kFractionSteps[pick(5)]) << 16 | whole;
  v.interpolationStep = rng();  // not used when reading between samples
  const bool atLimit = start == Start::AtTheReachLimit;
  const uint32_t offset = atLimit ? 0x10000 - runBytes : pick(0x10000 - runBytes);
  if (flat) {
    v.position = atLimit ? memoryEnd - runBytes : kFlatBase + offset;
    v.fraction = rng();
  } else {
    v.position = (rng() & 0xFFFF0000) | offset;
  }
  const bool loops = start == Start::LoopWrapsMidRun || start == Start::Twin;
  const bool endsInside = loops || start == Start::EndsMidRun;
  v.endAddress = v.position + (endsInside ? pick(runBytes / 2) : runBytes);
  v.loopMode = loops ? 1 : 0;
  SampleHeader& s = song->samples[0];
  s.loopLength = int32_t(1 + pick(200));
  s.loopAddress = v.endAddress - uint32_t(s.loopLength);
  auto volume = [&] { return (mode & kMode16Bit) ? int32_t(rng()) : int32_t(pick(0x200)); };
  v.volumeMono = volume(), v.volumeLeft = volume(), v.volumeRight = volume();
  if (start == Start::Silent) v.volumeMono = v.volumeLeft = v.volumeRight = 0;
  if (start == Start::Twin) v.volumeRight = (mode & kMode16Bit) ? v.volumeLeft : v.volumeLeft ^ 0x100;
  return v;
}

class LinearReading : public testing::AtEveryVectorLevel {};
INSTANTIATE_TEST_SUITE_P(Routines, LinearReading, ::testing::ValuesIn(testing::kEveryVectorLevel),
                         testing::VectorLevelParamName);

// Runs of every length up to a whole one, so that 8-bit voices take the block routines from a few
// blocks on and the frame-by-frame ones below.
TEST_P(LinearReading, EveryVoiceMatchesTheReferenceOverRunsOfBlocks) {
  testing::BootSong(testing::Format::Xm, 8);
  platform::EnableFlatAccess();
  song->rules.interpolateAll = true;
  std::mt19937 rng(2718);
  for (uint32_t i = 0; i < 0x10000; ++i) platform::PokeB({kSegment, uint16_t(i)}, uint8_t(rng()));
  std::memcpy(platform::LinearPtr(kFlatBase, 0x10000), platform::RealPtr({kSegment, 0}), 0x10000);
  const uint32_t memoryEnd = uint32_t(platform::memory->bytes.size());
  for (uint32_t i = memoryEnd - 0x1000; i < memoryEnd; ++i) platform::memory->bytes[i] = uint8_t(rng());
  mix->amplification = 41;
  mix->outputMode = 1;
  BuildVolumeTable();

  int compared = 0;
  for (int round = 0; round < 12; ++round) {
    for (uint16_t family = 0; family < 4; ++family) {
      const bool stereo = family & kModeStereo, flat = family & kModeFlat;
      for (uint16_t kind : {uint16_t(0), kMode16Bit, kModeSurround}) {
        const uint16_t mode = uint16_t(family | kModeInterpolate | kind);
        const bool wide = kind == kMode16Bit;
        const LinearReader reader{stereo, flat, wide, stereo && kind == kModeSurround};
        for (bool first : {true, false}) {
          for (Start start : {Start::Middle, Start::AtTheReachLimit, Start::EndsMidRun, Start::LoopWrapsMidRun,
                              Start::Silent, Start::Twin}) {
            const int blocks = 1 + int(rng() % kRunBlocks);
            SCOPED_TRACE(::testing::Message() << "round " << round << " mode " << mode << " first " << first
                                              << " start " << int(start) << " blocks " << blocks);
            const Voice voice = MakeVoice(rng, mode, flat, start, memoryEnd);
            std::vector<int32_t> before(kRunBlocks * kBlockValues);
            for (int32_t& x : before) x = int32_t(rng());

            std::copy(before.begin(), before.end(), mix->mixBlock);
            mix->voice[kChannel] = voice;
            RoutineFor(family, mode, first)(kChannel, mix->mixBlock, blocks);

            Voice expected = voice;
            std::vector<int32_t> sums = before;
            reader.Run(expected, sums.data(), blocks, first);
            EXPECT_EQ(sums, std::vector<int32_t>(mix->mixBlock, mix->mixBlock + sums.size()));
            EXPECT_TRUE(SameVoice(expected, mix->voice[kChannel]));
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 12 * 4 * 3 * 2 * 6);
}

}  // namespace
}  // namespace zrv
