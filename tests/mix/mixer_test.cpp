// Step and volume derivation, the volume table, and what a listener gets from whole blocks:
// clipping, the end of a sample, interpolation only below one sample per frame, surround in mono.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using testing::BootSong;
using testing::Format;

// Stops at the first entry that is not the formula's for the values, and returns to the caller.
void ExpectTableOf(uint8_t mode, uint16_t amplification, int channels) {
  const int64_t a = int64_t(amplification) * (mode == 1 ? 8 : 4);
  for (int r = 0; r <= 64; ++r) {
    for (int b = 0; b < 256; ++b) {
      const int64_t s = int8_t(b);
      const int32_t wrapped = int32_t(uint32_t(uint64_t(s * r * a)));  // the 32-bit product
      ASSERT_EQ(mix->volumeTable[r * 256 + b], int16_t(uint16_t(wrapped / (channels * 31)))) << r << " " << b;
    }
  }
}

void ExpectVolumeTable(uint8_t mode, uint16_t amplification, int channels) {
  BootSong(Format::Mod, channels);
  mix->outputMode = mode;
  mix->amplification = amplification;
  BuildVolumeTable();
  ExpectTableOf(mode, amplification, channels);
}

// Amplifications up to the largest, whose products pass the 32-bit range and wrap.
TEST(VolumeTable, EveryEntryFollowsItsFormulaForStereoAndMono) {
  struct Case {
    uint8_t mode;
    uint16_t amplification;
    int channels;
  };
  for (const Case& c : {Case{1, 47, 6}, Case{3, 47, 6}, Case{1, 42, 4}, Case{1, 366, 22}, Case{3, 9000, 2},
                        Case{1, 65535, 32}, Case{3, 65535, 2}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << ", amplification " << c.amplification << ", "
                                      << c.channels << " channels");
    ExpectVolumeTable(c.mode, c.amplification, c.channels);
  }
}

// A row's product form gives each of its entries exactly, or the row has none; the amplifications
// the player picks for itself give every row one (so that the vector routines multiply), and wrapped
// tables keep their rows to the lookups.
TEST(VolumeTable, RowProductsGiveEveryEntryOfTheirRows) {
  struct Case {
    uint8_t mode;
    uint16_t amplification;
    int channels;
    bool everyRow;
  };
  for (const Case& c : {Case{1, 42, 4, true}, Case{3, 42, 4, true}, Case{1, 74, 12, true}, Case{1, 119, 32, true},
                        Case{1, 47, 6, true}, Case{1, 1000, 3, false}, Case{1, 65535, 32, false}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << ", amplification " << c.amplification << ", "
                                      << c.channels << " channels");
    ExpectVolumeTable(c.mode, c.amplification, c.channels);
    int rowsWithProducts = 0;
    for (int r = 0; r <= 64; ++r) {
      const RowProduct& p = mix->rowProduct[r];
      if (p.shift < 0) continue;
      ++rowsWithProducts;
      for (int b = 0; b < 256; ++b) {
        const int64_t product = int64_t(int8_t(b)) * p.multiplier;
        ASSERT_EQ(product, int32_t(product)) << r << " " << b;
        ASSERT_EQ(product / (int64_t(1) << p.shift), mix->volumeTable[r * 256 + b]) << r << " " << b;
      }
    }
    EXPECT_EQ(rowsWithProducts == 65, c.everyRow);
  }
}

// A table asked for waits for the mixing, and is built then, once, as the values were when asked.
TEST(VolumeTable, OneAskedForIsBuiltWhenDueWithTheValuesOfTheAsking) {
  BootSong(Format::Mod, 6);
  mix->outputMode = 1;
  mix->amplification = 47;
  AskVolumeTable();
  EXPECT_EQ(mix->volumeTable[64 * 256 + 100], 0);
  mix->outputMode = 3;
  mix->amplification = 9;
  BuildDueVolumeTable();
  ExpectTableOf(1, 47, 6);
  mix->volumeTable[64 * 256 + 100] = 1;
  BuildDueVolumeTable();
  EXPECT_EQ(mix->volumeTable[64 * 256 + 100], 1);
}

TEST(SetVoiceStep, SplitsTheFrequencyAndInterpolatesOnlyBelowOneSamplePerFrame) {
  BootSong(Format::Mod, 2);
  mix->rate = 44100;
  mix->interpolationEnabled = 1;
  // The step holds whole samples per frame in its low word and 65536ths in its high one; the
  // interpolation step is in 4096ths. A portamento crossing one sample per frame switches to the
  // plain routine and back.
  struct Case {
    uint32_t frequency;
    uint16_t whole, fraction;
    uint32_t interpolationStep;
    bool interpolated;
  } cases[] = {
      {8363, 0, 12428, 776, true},                   // 0.18964 a frame: 12428.06 / 65536, 776.75 / 4096
      {44100 * 3 + 22050, 3, 0x8000, 14336, false},  // three and a half
      {44100, 1, 0, 4096, false},                    // one sample a frame
      {44099, 0, 65534, 4095, true},                 // just below: 65534.5 and 4095.9, truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    SetVoiceStep(0, c.frequency);
    EXPECT_EQ(mix->voice[0].step & 0xFFFF, c.whole);
    EXPECT_EQ(mix->voice[0].step >> 16, c.fraction);
    EXPECT_EQ(mix->voice[0].interpolationStep, c.interpolationStep);
    EXPECT_EQ(bool(mix->voice[0].mode & kModeInterpolate), c.interpolated);
  }
  // Interpolation off: the bit is never set.
  mix->interpolationEnabled = 0;
  mix->voice[1].mode = 0;
  SetVoiceStep(1, 100);
  EXPECT_FALSE(mix->voice[1].mode & kModeInterpolate);
}

TEST(SetVoiceMix, VolumesByPanSurroundAndSampleWidth) {
  BootSong(Format::Mod, 4);
  mix->amplification = 31;
  struct Case {
    uint16_t mode;
    uint8_t volume;
    int32_t pan;
    int32_t mono, left, right;
  } cases[] = {
      {kModeStereo, 64, 0, 64, 32, 32},
      {kModeStereo, 64, -64, 64, 64, 0},
      {kModeStereo, 64, 64, 64, 0, 64},
      {kModeStereo, 40, -32, 40, 30, 10},
      {kModeStereo | kModeSurround, 64, kSurroundPan, 32, 103, 57},  // 8-bit surround: halved mono row
      // 16-bit: multipliers volume × 32 (× 2 per side) × amplification / (channels × 31)
      {kModeStereo | kMode16Bit, 64, 0, 64 * 32 * 31 / 124, 32 * 64 * 31 / 124, 32 * 64 * 31 / 124},
      // 16-bit surround: the mirrored signal at half volume on each side
      {kModeStereo | kMode16Bit | kModeSurround, 64, kSurroundPan, 32 * 32 * 31 / 124, -(32 * 64 * 31 / 124),
       32 * 64 * 31 / 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " volume " << int(c.volume) << " pan " << c.pan);
    mix->voice[2].mode = c.mode;
    SetVoiceMix(2, c.volume, c.pan);
    EXPECT_EQ(mix->voice[2].volumeMono, c.mono);
    EXPECT_EQ(mix->voice[2].volumeLeft, c.left);
    EXPECT_EQ(mix->voice[2].volumeRight, c.right);
  }
}

// n channels, each a full-volume centred voice on a constant +127 sample.
std::vector<int32_t> FullScale(int channels, uint16_t amplification, uint8_t outputMode, uint16_t extraMode) {
  BootSong(Format::Mod, channels);
  testing::AddSample({std::vector<int8_t>(64, 127), 0, 64});
  testing::SetPattern(0, 64, {});
  testing::SetOrders({0});
  testing::StartSong(44100, outputMode);
  mix->amplification = amplification;
  BuildVolumeTable();
  for (int c = 0; c < channels; ++c) {
    Voice& v = mix->voice[c];
    v.active = 1;
    v.mode = uint16_t(v.mode | extraMode);
    v.sampleIndex = 0;
    const SampleHeader& s = song->samples[0];
    v.sampleSegment = uint16_t(s.address >> 16);
    v.position = s.address & 0xFFFF;
    v.endAddress = s.endAddress;
    v.loopMode = 1;
    song->channelPan[c] = (extraMode & kModeSurround) ? kSurroundPan : 0;
    SetVoiceMix(c, 64, song->channelPan[c]);
  }
  RenderBlocks(1);
  StoreBlock(platform::FarPtr{0x9000, 0}, 0);
  return std::vector<int32_t>(mix->mixBlock, mix->mixBlock + 32);
}

TEST(Mixer, EightFullVoicesPeakJustBelowClippingAtAmplification31AndClipAt62) {
  std::vector<int32_t> at31 = FullScale(8, 31, 1, 0);
  EXPECT_EQ(at31[0], 32512);  // 8 × 127 × 256 / 8
  EXPECT_EQ(at31[1], 32512);
  EXPECT_EQ(int16_t(platform::PeekW({0x9000, 0})), 32512);
  FullScale(8, 62, 1, 0);
  EXPECT_GT(mix->mixBlock[0], 32767);
  EXPECT_EQ(int16_t(platform::PeekW({0x9000, 0})), 32767);
  EXPECT_EQ(int16_t(platform::PeekW({0x9000, 2})), 32767);
}

TEST(Mixer, MonoPlaysASurroundVoiceAtHalfVolume) {
  FullScale(2, 31, 3, 0);
  int32_t centred = mix->mixBlock[0];
  FullScale(2, 31, 3, kModeSurround);
  EXPECT_EQ(mix->mixBlock[0], centred / 2);
  // In stereo the surround voice is the mirrored signal at the centred level.
  FullScale(2, 31, 1, 0);
  int32_t stereoCentred = mix->mixBlock[1];
  FullScale(2, 31, 1, kModeSurround);
  EXPECT_EQ(mix->mixBlock[1], stereoCentred);
  EXPECT_EQ(mix->mixBlock[0], -stereoCentred);
}

TEST(Mixer, ANonLoopingVoiceEndsAfterTheBlockThatPassesItsEnd) {
  BootSong(Format::Mod, 2);
  std::vector<int8_t> data(40, 100);
  testing::AddSample({data});
  testing::SetPattern(0, 64, {{0, 1, 48, 0}});
  testing::SetOrders({0});
  testing::StartSong(8363, 1);
  testing::Tick(6);  // the row tick starts the note: one sample per frame
  Voice& v = mix->voice[1];
  ASSERT_EQ(v.active, 1);
  RenderBlocks(1);  // frames 0..15
  RenderBlocks(1);  // frames 16..31
  EXPECT_EQ(v.active, 1);
  RenderBlocks(1);  // passes sample byte 40: the guard zeros play, then the voice stops
  EXPECT_EQ(v.active, 0);
  EXPECT_EQ(v.position & 0xFFFF, song->samples[0].endAddress & 0xFFFF);
  EXPECT_NE(mix->mixBlock[2 * 7 + 1], 0);  // frame 39 still has the last sample byte
  EXPECT_EQ(mix->mixBlock[2 * 8 + 1], 0);  // frame 40 is the first guard byte
  RenderBlocks(1);
  EXPECT_TRUE(std::all_of(mix->mixBlock, mix->mixBlock + 32, [](int32_t x) { return x == 0; }));
}

TEST(Mixer, AStepOfZeroRepeatsOneSampleForTheWholeBlock) {
  BootSong(Format::Mod, 2);
  std::vector<int8_t> data(64);
  for (int i = 0; i < 64; ++i) data[i] = int8_t(i * 3 - 90);
  testing::AddSample({data, 0, 64});
  testing::SetPattern(0, 64, {});
  testing::SetOrders({0});
  testing::StartSong(44100, 1);
  Voice& v = mix->voice[0];
  v.active = 1;
  v.sampleIndex = 0;
  v.sampleSegment = uint16_t(song->samples[0].address >> 16);
  v.position = (song->samples[0].address & 0xFFFF) + 10;
  v.endAddress = song->samples[0].endAddress;
  SetVoiceStep(0, 0);  // below rate / 65536
  SetVoiceMix(0, 64, 0);
  ASSERT_EQ(v.step, 0u);
  RenderBlocks(1);
  for (int f = 0; f < 16; ++f) EXPECT_EQ(mix->mixBlock[2 * f], mix->mixBlock[0]);
  EXPECT_NE(mix->mixBlock[0], 0);
}

// Voices rendered one after another over a run of blocks sum to what the blocks give one at a
// time: with the storing voice and an adding one ending inside the run, a loop that wraps, and an
// interpolated voice; in both stores and every output mode.
TEST(Mixer, ARunOfBlocksRendersAsItsBlocksOneByOne) {
  // Quiet: all but voice 2 at volume 0, so that they only move (voice 1 within its sample, voice 3
  // through several loops) and voice 0 stores zeros.
  for (bool xms : {false, true}) {
    for (uint8_t outputMode : {0, 1, 2, 3}) {
      for (bool quiet : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (xms ? "XMS" : "conventional") << ", output mode " << int(outputMode)
                                          << (quiet ? ", quiet" : ""));
        BootSong(Format::Mod, 4);
        if (xms) testing::UseXmsStore();
        std::vector<int8_t> data(300);
        for (int i = 0; i < 300; ++i) data[i] = int8_t(i * 7);
        testing::AddSample({data});
        testing::AddSample({data, 100, 200});
        testing::SetPattern(0, 64, {});
        testing::SetOrders({0});
        testing::StartSong(44100, outputMode, 1);
        struct VoiceSetup {
          uint16_t sample, start;
          uint32_t frequency;
        };
        const VoiceSetup setups[] = {{0, 50, 44100 * 3 / 2}, {1, 0, 20000}, {0, 100, 40000}, {1, 120, 145000}};
        for (int c = 0; c < 4; ++c) {
          Voice& v = mix->voice[c];
          const SampleHeader& s = song->samples[setups[c].sample];
          v.active = 1;
          v.sampleIndex = setups[c].sample;
          v.sampleSegment = uint16_t(s.address >> 16);
          v.position = (xms ? s.address : s.address & 0xFFFF) + setups[c].start;
          v.endAddress = s.endAddress;
          v.loopMode = s.loopLength ? 1 : 0;
          SetVoiceStep(c, setups[c].frequency);
          SetVoiceMix(c, quiet && c != 2 ? 0 : 64, c * 40 - 64);
        }
        const MixState start = *mix;
        RenderBlocks(kRunBlocks);
        const MixState run = *mix;
        *mix = start;
        for (int b = 0; b < kRunBlocks; ++b) {
          RenderBlocks(1);
          const int32_t* inRun = run.mixBlock + b * kBlockValues;
          EXPECT_EQ(0, std::memcmp(mix->mixBlock, inRun, sizeof(int32_t) * kBlockValues)) << b;
        }
        EXPECT_EQ(0, std::memcmp(mix->voice, run.voice, sizeof mix->voice));
        EXPECT_EQ(mix->voice[0].active, 0);  // both ended inside the run
        EXPECT_EQ(mix->voice[2].active, 0);
        EXPECT_EQ(mix->voice[3].active, 1);
      }
    }
  }
}

}  // namespace
}  // namespace zrv
