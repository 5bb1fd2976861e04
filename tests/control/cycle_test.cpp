// The refill of a half: tick thresholds, the 8-bit narrowing with its byte order, and the smoothing
// filter that carries across the halves of the circular buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/mix/mixer.h"
#include "player/replay/tick_clock.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using testing::BootSong;
using testing::Format;

TEST(TickThreshold, FollowsRateAndTempoWithTheFractionDropped) {
  struct Case {
    uint32_t rate;
    uint8_t tempo;
    uint16_t threshold;
  } cases[] = {{44100, 125, 441}, {44099, 125, 440}, {8000, 32, 312}, {46000, 255, 225}};
  for (const Case& c : cases) {
    BootSong(Format::Mod, 2);
    replay->tempo = c.tempo;
    SetTickThreshold(c.rate);
    EXPECT_EQ(tickClock->tickThreshold, c.threshold) << c.rate << " " << int(c.tempo);
    EXPECT_EQ(TickThresholdFor(c.rate, c.tempo), c.threshold);
  }
}

// Voice 0 plays a constant sample so that every frame of a half has a known value.
void ConstantVoice(int8_t value, uint8_t outputMode) {
  BootSong(Format::Mod, 2);
  testing::AddSample({std::vector<int8_t>(64, value), 0, 64});
  testing::SetPattern(0, 64, {});
  testing::SetOrders({0});
  testing::StartSong(44100, outputMode);
  replay->replayHalted = 1;  // nothing but voice updates
  Voice& v = mix->voice[0];
  v.active = 1;
  v.sampleIndex = 0;
  v.sampleSegment = uint16_t(song->samples[0].address >> 16);
  v.position = song->samples[0].address & 0xFFFF;
  v.endAddress = song->samples[0].endAddress;
  v.loopMode = 1;
  replay->channel[0].channelVolume = 64;
  song->channelPan[0] = -64;  // all on the left
  SetVoiceMix(0, 64, -64);
}

TEST(NarrowHalf, StoresTheHighByteSignInvertedRightChannelFirst) {
  ConstantVoice(100, 0);
  testing::Render(32, 32);
  // Left = 100 × 64 × 31 × 8 / 62 = 25600 → high byte 0x64 → 0xE4; right is silent → 0x80.
  platform::FarPtr half{cycle->dmaBuffer.segment, cycle->halfStart};
  EXPECT_EQ(platform::PeekB(half), 0x80);
  EXPECT_EQ(platform::PeekB(platform::Offset(half, 1)), 0xE4);
}

TEST(SmoothHalf, AveragesTheFirstSampleWithTheLastOfTheOtherHalf) {
  ConstantVoice(100, 1);
  mix->filterEnabled = 1;
  mix->filterPasses = 1;
  std::vector<int16_t> out = testing::Render(64, 32);
  // The buffer starts silent: the first half's first left sample is (0 + 25600) / 2.
  EXPECT_EQ(out[0], 12800);
  EXPECT_EQ(out[2], (12800 + 25600) / 2);
  // The second half starts from the last filtered sample of the first half.
  int16_t lastOfFirst = out[2 * 31];
  EXPECT_EQ(out[2 * 32], (lastOfFirst + 25600) >> 1);
  // Two passes start each pass from the same sample before the half.
  ConstantVoice(100, 1);
  mix->filterEnabled = 1;
  mix->filterPasses = 2;
  out = testing::Render(32, 32);
  EXPECT_EQ(out[0], (0 + 12800) / 2);
}

TEST(MixHalf, ATempoChangeTakesEffectAtTheNextPassWithoutResettingTheCounter) {
  BootSong(Format::Mod, 2);
  testing::SetPattern(0, 64, {{0, 0, kNoNote, kNoInstrument, kNoVolume, 0x0F, 255}});
  testing::SetOrders({0});
  song->initialSpeed = 1;
  testing::StartSong(44100, 1);
  std::vector<testing::RowTime> rows = testing::Timeline(16 * 200);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].frame, 880u);  // tick 1 at pass 441
  // After the row tick at pass 441 the threshold is 44100 × 5 / 1020 = 216 passes.
  EXPECT_EQ(rows[1].frame, 16u * ((441 + 216 - 1) / 8));
  EXPECT_EQ(rows[2].frame, 16u * ((441 + 2 * 216 - 1) / 8));
}

// The output stage at offsets where a block or half wraps inside its segment, at odd offsets, and at
// frame counts that are not whole chunks, against the rules written out sample by sample.
constexpr uint16_t kOutSegment = 0x5000;
constexpr uint16_t kOtherSegment = 0x7000;

uint16_t Word(uint16_t segment, uint16_t offset) { return platform::PeekW({segment, offset}); }

void FillRandom(std::mt19937& rng, uint16_t segment) {
  for (uint32_t i = 0; i < 0x10000; ++i) platform::PokeB({segment, uint16_t(i)}, uint8_t(rng()));
}

// Stops at a case's first wrong word, and returns to the loop over the cases.
void ExpectWords(uint16_t offset, const std::vector<int32_t>& expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(int16_t(Word(kOutSegment, uint16_t(offset + 2 * i))), expected[i]) << i;
  }
}

TEST(StoreBlock, ClipsEveryValueAndWrapsInsideTheSegment) {
  std::mt19937 rng(5);
  for (uint8_t mode : {1, 3}) {
    for (uint16_t offset : {0x0000, 0x1235, 0xFFC0, 0xFFC1, 0xFFE1, 0xFFE2, 0xFFFF}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " offset " << offset);
      BootSong(Format::Mod, 4);
      mix->outputMode = mode;
      for (int32_t& x : mix->mixBlock) x = int32_t(rng() % 140000) - 70000;
      mix->mixBlock[0] = 32767, mix->mixBlock[1] = 32768, mix->mixBlock[2] = -32768, mix->mixBlock[3] = -32769;
      int values = mode == 1 ? 32 : 16;
      platform::FarPtr next = StoreBlock({kOutSegment, offset}, 0);
      EXPECT_EQ(next.offset, uint16_t(offset + 2 * values));
      std::vector<int32_t> clipped;
      for (int i = 0; i < values; ++i) clipped.push_back(std::clamp(mix->mixBlock[i], -32768, 32767));
      ExpectWords(offset, clipped);
    }
  }
}

TEST(NarrowHalf, MatchesTheRuleForAnyLengthOffsetAndOverlap) {
  std::mt19937 rng(6);
  struct Case {
    uint16_t frames, from, to;
    bool sameSegment;
  } cases[] = {{1, 0, 0, false},         {7, 2, 1, false},        {8, 0x100, 0x40, false},  {17, 0x333, 0x77, false},
               {2000, 0x1000, 0x9000, false}, {300, 0xFE00, 0xFFA0, false}, {40, 0x2000, 0x2000, true},
               {40, 0x2000, 0x2008, true}};  // in place, and written over samples not yet read
  for (uint8_t mode : {0, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " frames " << c.frames << " from " << c.from
                                        << " to " << c.to);
      BootSong(Format::Mod, 4);
      mix->outputMode = mode;
      FillRandom(rng, kOutSegment);
      FillRandom(rng, kOtherSegment);
      uint16_t toSegment = c.sameSegment ? kOutSegment : kOtherSegment;
      // The rule, sample by sample in memory order: the high byte with its sign bit inverted, the
      // right channel's byte first.
      std::vector<uint8_t> from(platform::RealPtr({kOutSegment, 0}), platform::RealPtr({kOutSegment, 0}) + 0x10000);
      std::vector<uint8_t> other(platform::RealPtr({kOtherSegment, 0}), platform::RealPtr({kOtherSegment, 0}) + 0x10000);
      std::vector<uint8_t>& to = c.sameSegment ? from : other;
      auto high = [&](uint16_t at) { return uint8_t(from[uint16_t(at + 1)] ^ 0x80); };
      uint16_t i = c.from, o = c.to;
      for (int f = 0; f < c.frames; ++f) {
        if (mode == 0) {
          to[o] = high(uint16_t(i + 2));
          to[uint16_t(o + 1)] = high(i);
          i = uint16_t(i + 4), o = uint16_t(o + 2);
        } else {
          to[o] = high(i);
          i = uint16_t(i + 2), o = uint16_t(o + 1);
        }
      }
      NarrowHalf({kOutSegment, c.from}, {toSegment, c.to}, c.frames);
      EXPECT_EQ(0, std::memcmp(to.data(), platform::RealPtr({toSegment, 0}), 0x10000));  // and nothing else changed
    }
  }
}

TEST(SmoothHalf, MatchesTheRuleForEveryPassAndAHalfThatWraps) {
  std::mt19937 rng(7);
  for (uint8_t mode : {1, 3}) {
    for (uint16_t offset : {0x0100, 0xFF00}) {
      for (uint16_t passes : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " offset " << offset << " passes " << passes);
        BootSong(Format::Mod, 4);
        mix->outputMode = mode;
        mix->filterPasses = passes;
        FillRandom(rng, kOutSegment);
        int channels = mode == 1 ? 2 : 1;
        uint16_t frames = 333;
        platform::FarPtr before{kOutSegment, 0x8000};
        std::vector<int32_t> expected;
        for (int i = 0; i < frames * channels; ++i) expected.push_back(int16_t(Word(kOutSegment, uint16_t(offset + 2 * i))));
        for (int c = 0; c < channels; ++c) {
          int32_t initial = int16_t(Word(kOutSegment, uint16_t(before.offset + 2 * c)));
          for (int pass = 0; pass < passes; ++pass) {
            int32_t previous = initial;
            for (int f = 0; f < frames; ++f) expected[f * channels + c] = previous = (previous + expected[f * channels + c]) >> 1;
          }
        }
        SmoothHalf({kOutSegment, offset}, frames, before);
        ExpectWords(offset, expected);
      }
    }
  }
}

}  // namespace
}  // namespace zrv
