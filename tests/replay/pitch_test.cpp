// The pitch tables recomputed from their formulas, and pitch → frequency in the three systems.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using testing::BootSong;
using testing::Format;

TEST(PitchTables, PeriodAndVibratoTablesFollowTheirFormulas) {
  const int base[12] = {27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360, 14512};
  for (int i = 0; i < 120; ++i) EXPECT_EQ(periodTable[i], base[i % 12] / (1 << (i / 12))) << i;
  EXPECT_EQ(periodTable[48], 1712);
  EXPECT_EQ(periodTable[119], 28);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(vibratoTable[i], int(std::lround(255 * std::sin(M_PI * i / 32)))) << i;
  }
}

// The frequency handed to the mixer, read back from the step at a rate of 65536 Hz.
uint32_t FrequencyOf(int channel) {
  const Voice& v = mix->voice[channel];
  return (v.step & 0xFFFF) * 65536 + (v.step >> 16);
}

struct PitchCase {
  Format format;
  uint8_t note;
  uint16_t c4Speed;
  int8_t finetune;
  uint16_t pitch;
  uint32_t frequency;
};

TEST(Pitch, NotePitchAndFrequencyInEachSystem) {
  const PitchCase cases[] = {
      {Format::Mod, 48, 8363, 0, 25680, 8363},               // Amiga: period 1712
      {Format::Xm, 48, 8363, 0, 3072, 8363},                 // linear: 535232 >> 6
      {Format::Xm, 48, 8363, -128, 3072, 7893},              // finetune −128: a semitone lower
      {Format::Xm, 47, 8363, 0, 3008, 7893},                 // ... the frequency of note 47
      {Format::Xm, 48, 8363, 127, 3072, 8852},               // +127: 63 units higher
      {Format::S3m, 48, 8363, 0, 25680, 14317456 / 1712},    // S3M: period scaled by C4 speed
      {Format::S3m, 0, 8000, 0, 0, 14317456 / 27392},        // C-0 of a slow sample: lower limit
      {Format::Mod, 119, 8363, 0, 27364, 8363u * 1712 / 28},
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << int(c.format) << " note " << int(c.note));
    BootSong(c.format, 2);
    mix->rate = 65536;
    testing::SampleShape shape{std::vector<int8_t>(16)};
    shape.c4Speed = c.c4Speed;
    shape.finetune = c.finetune;
    replay->channel[0].sample = testing::AddSample(shape);
    replay->upperPitchLimit = song->linearFrequencies ? kLinearUpperPitch : kAmigaUpperPitch;
    uint16_t pitch = NotePitch(0, c.note);
    EXPECT_EQ(pitch, c.pitch);
    ApplyPitch(0, pitch);
    EXPECT_EQ(FrequencyOf(0), c.frequency);
  }
}

TEST(Pitch, APitchAtOrPastPeriodZeroNeverDividesByZero) {
  for (Format format : {Format::Mod, Format::S3m}) {
    BootSong(format, 2);
    mix->rate = 65536;
    replay->channel[0].sample = testing::AddSample({std::vector<int8_t>(16)});
    for (uint16_t pitch : {uint16_t(27392), uint16_t(27400), uint16_t(65535)}) {
      ApplyPitch(0, pitch);
      EXPECT_GT(FrequencyOf(0), 0u) << pitch;
    }
  }
}

TEST(Pitch, AChannelWithoutSampleLeavesTheVoiceAlone) {
  BootSong(Format::Mod, 2);
  mix->rate = 44100;
  mix->voice[0].step = 0x1234;
  ApplyPitch(0, 25680);
  EXPECT_EQ(mix->voice[0].step, 0x1234u);
}

}  // namespace
}  // namespace zrv
