// Effects on their row tick and their effect ticks, checked tick by tick against tables of expected
// volumes, pitches and voice states.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

Cell Note(uint8_t row, uint8_t note, uint8_t instrument, int effect = -1, uint8_t parameter = 0,
          uint16_t volume = kNoVolume, uint8_t channel = 0) {
  return Cell{row, channel, note, instrument, volume, effect, parameter};
}
Cell Fx(uint8_t row, uint8_t effect, uint8_t parameter, uint8_t channel = 0) {
  return Cell{row, channel, kNoNote, kNoInstrument, kNoVolume, effect, parameter};
}

// A song of one pattern on channel 0 with one looping sample (instrument 0 in XM); the first row
// tick is tick 'speed'; returns after that row tick.
void Play(Format format, const std::vector<Cell>& cells, uint8_t speed = 6, uint16_t sampleVolume = 64) {
  BootSong(format, 2);
  SampleShape shape{std::vector<int8_t>(256, 50), 0, 256};
  shape.volume = sampleVolume;
  uint8_t s = AddSample(shape);
  if (song->hasInstruments) AddInstrument(0, s);
  SetPattern(0, 64, cells);
  SetOrders({0});
  song->initialSpeed = speed;
  StartSong(65536, 1);
  Tick(speed);
}

uint32_t Frequency(int channel = 0) {
  const Voice& v = mix->voice[channel];
  return (v.step & 0xFFFF) * 65536 + (v.step >> 16);
}
uint32_t AmigaFrequency(uint8_t note) { return 8363u * 1712 / periodTable[note]; }

std::vector<int> VolumesOverTicks(int ticks) {
  std::vector<int> out;
  for (int t = 0; t < ticks; ++t) {
    Tick();
    out.push_back(replay->channel[0].channelVolume);
  }
  return out;
}

TEST(ParameterMemory, A00RepeatsTheLastNonZeroParameterOfAnyEffect) {
  struct Case {
    uint8_t effect, parameter;
    int volume;  // after the A00 row and its five effect ticks
  } cases[] = {{kFxVolumeSlide, 0x0F, 0}, {kFxVibrato, 0x04, 64 - 5 * 4}, {kFxVibrato, 0x37, 64}};
  for (Format format : {Format::Mod, Format::XmAmiga}) {
    for (const Case& c : cases) {
      // Row 0 plays the note with the first effect; row 1's instrument alone restores the volume
      // without a parameter; row 2 has A00.
      Play(format, {Note(0, 48, 0, c.effect, c.parameter), Note(1, kNoNote, 0), Fx(2, kFxVolumeSlide, 0)});
      Tick(12 + 5);
      EXPECT_EQ(replay->channel[0].channelVolume, c.volume)
          << "format " << int(format) << " effect " << int(c.effect) << " " << int(c.parameter);
    }
  }
}

TEST(ParameterMemory, XmPortamentosUpAndDownKeepMemoriesOfTheirOwn) {
  // Row 0 slides up by 0x10, row 1 down by 0x08; then 100 and 200 take their parameters from memory:
  // XM's own memory of each direction, the last parameter of any effect elsewhere (0x08 for both).
  struct Case {
    Format format;
    int upAgain, downAgain;  // slides of rows 2 and 3 over their one effect tick, in units of row 1's
  } cases[] = {{Format::XmAmiga, -2, 1}, {Format::Mod, -1, 1}};
  for (const Case& c : cases) {
    Play(c.format, {Note(0, 48, 0, kFxPortaUp, 0x10), Fx(1, kFxPortaDown, 0x08), Fx(2, kFxPortaUp, 0), Fx(3, kFxPortaDown, 0)},
         2);
    std::vector<int> pitches{replay->channel[0].pitch};
    for (int t = 0; t < 7; ++t) {
      Tick();
      pitches.push_back(replay->channel[0].pitch);
    }
    // Ticks: 1 effect (row 0), 2 row 1, 3 effect, 4 row 2, 5 effect, 6 row 3, 7 effect.
    const int down = pitches[3] - pitches[2];
    EXPECT_NE(down, 0) << "format " << int(c.format);
    EXPECT_EQ(pitches[5] - pitches[4], c.upAgain * down) << "format " << int(c.format);
    EXPECT_EQ(pitches[7] - pitches[6], c.downAgain * down) << "format " << int(c.format);
  }
}

TEST(SampleOffset, Offset900ReusesTheLastOffsetOfAnyChannelExceptInS3m) {
  for (Format format : {Format::Mod, Format::S3m}) {
    BootSong(format, 2);
    uint8_t s = AddSample({std::vector<int8_t>(0x4000, 1)});
    SetPattern(0, 64, {Note(0, 48, s, kFxSampleOffset, 0x20, kNoVolume, 1), Note(1, 48, s, kFxSetVolume, 0x30),
                       Note(2, 48, s, kFxSampleOffset, 0x00)});
    SetOrders({0});
    song->initialSpeed = 1;
    StartSong(65536, 1);
    Tick(3);
    uint32_t start = song->samples[s].address & 0xFFFF;
    // MOD: the offset 0x2000 set on channel 1; S3M: the channel's last parameter 0x30.
    EXPECT_EQ(mix->voice[0].position & 0xFFFF, start + (format == Format::Mod ? 0x2000u : 0x3000u));
  }
}

TEST(Portamento, PortaUpAtTheTopStopsTheVoiceButToneportaAtItsTargetDoesNot) {
  Play(Format::Mod, {Note(0, 118, 0, kFxPortaUp, 0x40)});
  Tick();  // note 118 is 2 units below the top: the first step of 256 passes it
  const Voice& v = mix->voice[0];
  EXPECT_EQ(v.step, 0u);
  EXPECT_EQ(v.active, 1);
  uint32_t position = v.position & 0xFFFF;
  RenderBlocks(1);
  EXPECT_EQ(v.position & 0xFFFF, position);

  Play(Format::Mod, {Note(0, 48, 0), Note(1, 50, kNoInstrument, kFxTonePorta, 0xFF)});
  Tick(12);
  EXPECT_EQ(replay->channel[0].pitch, pitchTables->noteTable[50]);
  EXPECT_EQ(Frequency(), AmigaFrequency(50));
  EXPECT_EQ(replay->channel[0].portaOn, 0);
}

TEST(Vibrato, VolumeColumnVibratoEndsAtAnEmptyEffectColumn) {
  // 0xB5 and no effect: the zero arpeggio of the empty effect column holds the base note.
  Play(Format::XmAmiga, {Note(0, 48, 0), Cell{1, 0, kNoNote, kNoInstrument, 0xB5}});
  uint32_t base = Frequency();
  Tick(6);
  for (int t = 1; t < 6; ++t) {
    Tick();
    EXPECT_EQ(Frequency(), base) << t;
  }
  // With an effect that leaves the vibrato alone, the pitch moves.
  Play(Format::XmAmiga, {Note(0, 48, 0), Cell{1, 0, kNoNote, kNoInstrument, 0xB8, kFxSetVolume, 0x30}});
  Tick(6);
  bool moved = false;
  for (int t = 1; t < 6; ++t) {
    Tick();
    moved = moved || Frequency() != base;
  }
  EXPECT_TRUE(moved);
}

TEST(Panning, EightA4SetsSurroundAnotherValueClearsItS8xLeavesIt) {
  Play(Format::Mod, {Note(0, 48, 0, kFxSetPanning, 0xA4), Fx(1, kFxSetPanning4Bit, 0x03),
                     Fx(2, kFxSetPanning, 0x40)});
  EXPECT_EQ(song->channelPan[0], kSurroundPan);
  EXPECT_TRUE(mix->voice[0].mode & kModeSurround);
  Tick(6);
  EXPECT_EQ(song->channelPan[0], 8 * 4 - 64);
  EXPECT_TRUE(mix->voice[0].mode & kModeSurround);
  Tick(6);
  EXPECT_EQ(song->channelPan[0], 0);
  EXPECT_FALSE(mix->voice[0].mode & kModeSurround);
}

TEST(Tremor, I23AtSpeed12SwitchesOnAtTick4AndOffAtTick7) {
  // The volume column sets 20; the sample's default volume is 50.
  Play(Format::S3m, {Note(0, 48, 0, kFxTremor, 0x23, 20)}, 12, 50);
  EXPECT_EQ(replay->channel[0].channelVolume, 20);  // tick 0
  std::vector<int> expected = {20, 20, 20, 50, 50, 50, 0, 0, 0, 0, 50};
  EXPECT_EQ(VolumesOverTicks(11), expected);
}

TEST(Arpeggio, F7OnNote115CapsAtNote119) {
  Play(Format::Mod, {Note(0, 115, 0, kFxArpeggio, 0xF7)});
  std::vector<uint32_t> heard;
  for (int t = 0; t < 4; ++t) {
    Tick();
    heard.push_back(Frequency());
  }
  std::vector<uint32_t> expected = {AmigaFrequency(119), AmigaFrequency(119), AmigaFrequency(115),
                                    AmigaFrequency(119)};
  EXPECT_EQ(heard, expected);
}

// The ticks (0 = row tick) on which the voice restarted from the sample start.
std::vector<int> RestartTicks(Format format, uint8_t effect, uint8_t parameter, int ticks) {
  Play(format, {Note(0, 48, 0, effect, parameter)}, 12);
  std::vector<int> restarts = {0};
  for (int t = 1; t <= ticks; ++t) {
    mix->voice[0].position = (mix->voice[0].position & 0xFFFF0000) | 0x1234;
    Tick();
    if ((mix->voice[0].position & 0xFFFF) != 0x1234) restarts.push_back(t);
  }
  return restarts;
}

TEST(Retrigger, IntervalsOfQRAndE9) {
  EXPECT_EQ(RestartTicks(Format::S3m, kFxMultiRetrig, 0x03, 11), (std::vector<int>{0, 3, 6, 9}));
  // XM R03 is stored with the interval lowered to 2.
  EXPECT_EQ(RestartTicks(Format::XmAmiga, kFxMultiRetrig, 0x02, 11), (std::vector<int>{0, 2, 5, 8, 11}));
  EXPECT_EQ(RestartTicks(Format::Mod, kFxExtended, 0x93, 11), (std::vector<int>{0, 3, 6, 9}));
}

// Q with an interval of one tick restarts on ticks 1 and 2, each time changing the volume by its
// code, from the sample's 20: codes 1..5 take 1, 2, 4, 8, 16 away, 9..13 add as much, 6 and 7 take
// two thirds and a half, 14 and 15 one and a half and twice (truncated), 0 and 8 change nothing;
// the volume stays within 0..64.
TEST(Retrigger, EachVolumeCodeChangesTheVolumeAtEveryRestart) {
  const std::vector<int> afterTicks1And2[16] = {
      {20, 20}, {19, 18}, {18, 16}, {16, 12}, {12, 4},  {4, 0},   {13, 8},  {10, 5},
      {20, 20}, {21, 22}, {22, 24}, {24, 28}, {28, 36}, {36, 52}, {30, 45}, {40, 64},
  };
  for (uint8_t code = 0; code < 16; ++code) {
    SCOPED_TRACE(::testing::Message() << "volume code " << int(code));
    Play(Format::S3m, {Note(0, 48, 0, kFxMultiRetrig, uint8_t(code << 4 | 1))}, 3, 20);
    EXPECT_EQ(VolumesOverTicks(2), afterTicks1And2[code]);
  }
}

TEST(NoteDelayAndCut, StartAndCutOnTheirTicks) {
  Play(Format::Mod, {Note(0, 48, 0, kFxExtended, 0xD2)});
  EXPECT_EQ(mix->voice[0].active, 0);
  Tick();
  EXPECT_EQ(mix->voice[0].active, 0);
  Tick();
  EXPECT_EQ(mix->voice[0].active, 1);
  EXPECT_EQ(Frequency(), AmigaFrequency(48));

  Play(Format::Mod, {Note(0, 48, 0, kFxExtended, 0xC3)});
  EXPECT_EQ(VolumesOverTicks(4), (std::vector<int>{64, 64, 0, 0}));
}

TEST(FineSlides, OnTheNoteRowTheyMoveTheStartingNote) {
  Play(Format::Mod, {Note(0, 48, 0, kFxExtended, 0x13), Fx(1, kFxExtended, 0x22)});
  EXPECT_EQ(replay->channel[0].pitch, pitchTables->noteTable[48] + 12);
  Tick(6);
  EXPECT_EQ(replay->channel[0].pitch, pitchTables->noteTable[48] + 12 - 8);
}

TEST(VolumeSlides, SlideFineSlideAndLimits) {
  Play(Format::Mod, {Note(0, 48, 0, kFxVolumeSlide, 0x20), Fx(1, kFxVolumeSlide, 0x0F), Fx(2, kFxExtended, 0xA5)});
  EXPECT_EQ(VolumesOverTicks(5), (std::vector<int>{64, 64, 64, 64, 64}));
  EXPECT_EQ(VolumesOverTicks(6), (std::vector<int>{64, 49, 34, 19, 4, 0}));
  Tick();
  EXPECT_EQ(replay->channel[0].channelVolume, 5);
}

}  // namespace
}  // namespace zrv
