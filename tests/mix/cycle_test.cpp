// The refill of a half: tick thresholds, the 8-bit narrowing with its byte order, and the smoothing
// filter that carries across the halves of the circular buffer.
#include <gtest/gtest.h>

#include "player/mix/cycle.h"
#include "player/mix/mixer.h"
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
    song.initialTempo = c.tempo;
    SetTickThreshold(c.rate);
    EXPECT_EQ(cycle.tickThreshold, c.threshold) << c.rate << " " << int(c.tempo);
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
  replay.replayHalted = 1;  // nothing but voice updates
  Voice& v = mix.voice[0];
  v.active = 1;
  v.sampleIndex = 0;
  v.sampleSegment = uint16_t(song.samples[0].address >> 16);
  v.position = song.samples[0].address & 0xFFFF;
  v.endAddress = song.samples[0].endAddress;
  v.loopMode = 1;
  replay.channel[0].channelVolume = 64;
  song.channelPan[0] = -64;  // all on the left
  SetVoiceMix(0, 64, -64);
}

TEST(NarrowHalf, StoresTheHighByteSignInvertedRightChannelFirst) {
  ConstantVoice(100, 0);
  testing::Render(32, 32);
  // Left = 100 × 64 × 31 × 8 / 62 = 25600 → high byte 0x64 → 0xE4; right is silent → 0x80.
  platform::FarPtr half{cycle.dmaBuffer.segment, cycle.halfStart};
  EXPECT_EQ(platform::PeekB(half), 0x80);
  EXPECT_EQ(platform::PeekB(platform::Offset(half, 1)), 0xE4);
}

TEST(SmoothHalf, AveragesTheFirstSampleWithTheLastOfTheOtherHalf) {
  ConstantVoice(100, 1);
  mix.filterEnabled = 1;
  mix.filterPasses = 1;
  std::vector<int16_t> out = testing::Render(64, 32);
  // The buffer starts silent: the first half's first left sample is (0 + 25600) / 2.
  EXPECT_EQ(out[0], 12800);
  EXPECT_EQ(out[2], (12800 + 25600) / 2);
  // The second half starts from the last filtered sample of the first half.
  int16_t lastOfFirst = out[2 * 31];
  EXPECT_EQ(out[2 * 32], (lastOfFirst + 25600) >> 1);
  // Two passes start each pass from the same sample before the half.
  ConstantVoice(100, 1);
  mix.filterEnabled = 1;
  mix.filterPasses = 2;
  out = testing::Render(32, 32);
  EXPECT_EQ(out[0], (0 + 12800) / 2);
}

TEST(MixHalf, ATempoChangeTakesEffectAtTheNextPassWithoutResettingTheCounter) {
  BootSong(Format::Mod, 2);
  testing::SetPattern(0, 64, {{0, 0, kNoNote, kNoInstrument, kNoVolume, 0x0F, 255}});
  testing::SetOrders({0});
  song.initialSpeed = 1;
  testing::StartSong(44100, 1);
  std::vector<testing::RowTime> rows = testing::Timeline(16 * 200);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].frame, 880u);  // tick 1 at pass 441
  // After the row tick at pass 441 the threshold is 44100 × 5 / 1020 = 216 passes.
  EXPECT_EQ(rows[1].frame, 16u * ((441 + 216 - 1) / 8));
  EXPECT_EQ(rows[2].frame, 16u * ((441 + 2 * 216 - 1) / 8));
}

}  // namespace
}  // namespace zrv
