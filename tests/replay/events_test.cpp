// Event set-up: instruments without notes, relative notes, key off, and the effects whose state
// lives beyond one channel (global volume slide, speed and tempo, envelope position, tremolo).
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/control/cycle.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

// The volume column stays empty, so the volumes seen by the tests come from the samples.
Cell At(uint8_t row, uint8_t note, uint8_t instrument, int effect = -1, uint8_t parameter = 0) {
  return Cell{row, 0, note, instrument, kNoVolume, effect, parameter};
}

// Two samples (instruments): 0 with volume 40, 1 with volume 20 and panning 0xC0.
void TwoInstruments(Format format, const std::vector<Cell>& cells, std::vector<int8_t> relative = {0, 0}) {
  BootSong(format, 2);
  for (int i = 0; i < 2; ++i) {
    SampleShape shape{std::vector<int8_t>(128, int8_t(10 + i)), 0, 128};
    shape.volume = i == 0 ? 40 : 20;
    shape.panning = i == 0 ? 0x80 : 0xC0;
    shape.relativeNote = relative[i];
    uint8_t s = AddSample(shape);
    // Where the format has instruments, instrument i wraps sample i, so a cell's number picks the
    // same sound in either kind of format.
    if (song->hasInstruments) AddInstrument(uint8_t(i), s);
  }
  SetPattern(0, 64, cells);
  SetOrders({0});
  // At speed 1 a row has no effect ticks and one Tick() plays one row; tests that need effect
  // ticks raise the speed themselves.
  song->initialSpeed = 1;
  StartSong(65536, 1);
}

TEST(Events, AnInstrumentAloneRestartsTheLastNoteOutsideXmAndOnlyResetsVolumeInXm) {
  TwoInstruments(Format::Mod, {At(0, 48, 0), At(1, kNoNote, 1)});
  Tick();
  // Moves the voice off the sample start so that a restart can be seen.
  mix->voice[0].position += 50;
  Tick();
  EXPECT_EQ(mix->voice[0].sampleIndex, 1);
  EXPECT_EQ(mix->voice[0].position & 0xFFFF, song->samples[1].address & 0xFFFF);  // restarted
  EXPECT_EQ(replay->channel[0].channelVolume, 20);

  TwoInstruments(Format::XmAmiga, {At(0, 48, 0), At(1, kNoNote, 1)});
  Tick();
  uint32_t moved = mix->voice[0].position + 50;
  mix->voice[0].position = moved;
  Tick();
  EXPECT_EQ(mix->voice[0].sampleIndex, 0);  // no restart, the old sample plays on
  EXPECT_EQ(mix->voice[0].position, moved);
  EXPECT_EQ(replay->channel[0].channelVolume, 20);
  // Panning follows instrument 1 as the volume does, though sample 0 is still playing: (192 - 128)
  // >> 1 = 32.
  EXPECT_EQ(song->channelPan[0], (0xC0 - 128) >> 1);
}

TEST(Events, RelativeNotesAreLimitedToTheNoteRange) {
  // 95 + 30 = 125 is held at 119, and 10 - 60 = -50 is held at 0.
  TwoInstruments(Format::XmAmiga, {At(0, 95, 0), At(1, 10, 1)}, {30, -60});
  Tick();
  EXPECT_EQ(replay->channel[0].note, 119);
  Tick();
  EXPECT_EQ(replay->channel[0].note, 0);
}

TEST(Events, GlobalVolumeSlideSpeedTempoAndEnvelopePosition) {
  TwoInstruments(Format::XmAmiga, {At(0, 48, 0, kFxGlobalVolumeSlide, 0x05), At(1, kNoNote, kNoInstrument, kFxSpeedTempo, 3),
                                   At(2, kNoNote, kNoInstrument, kFxSpeedTempo, 200)});
  // The new speed is set before the reset so that counting starts over with it and row 0 falls on
  // the fourth tick.
  replay->speed = 4;
  ResetReplayState();
  Tick(4);  // row 0
  // The row tick itself does not slide; the three effect ticks take 5 each, from 64 down to 49.
  Tick(3);
  EXPECT_EQ(replay->globalVolume, 64 - 15);
  Tick();  // row 1: speed 3
  EXPECT_EQ(replay->speed, 3);
  Tick(3);  // row 2: tempo 200
  EXPECT_EQ(replay->tempo, 200);
  // 327680 / 800 gives 409 in integer division; 65536 is the rate passed to StartSong.
  EXPECT_EQ(tickClock->tickThreshold, 65536u * 5 / 800);

  TwoInstruments(Format::XmAmiga, {At(0, 48, 0), At(1, kNoNote, kNoInstrument, kFxSetEnvelopePosition, 9)});
  // Must follow TwoInstruments, which creates the instrument this envelope belongs to, and precede
  // the ticks that reach row 1.
  SetEnvelope(0, false, {{0, 64}, {4, 32}, {12, 0}}, kEnvelopeOn);
  Tick(2);
  EXPECT_EQ(replay->channel[0].volumeEnvelopeTick, 12);  // L09 past the last point: point 2, at the end
}

// The volume on the five effect ticks of a tremolo row, around the sample's 40. On tick t the
// position is speed × t; a sine value of 255 × sin(π × position / 32) (0, 98, 180, 236, 255 at
// positions 0, 4, 8, 12, 16) times the depth, over 64 (S3M: 128), is added in the first half of
// the cycle and taken away in the second, within 0..64.
TEST(Events, TremoloSwingsAroundTheVolumeOfTheNote) {
  struct Case {
    Format format;
    uint8_t parameter;
    std::vector<int> volumes;
  } cases[] = {
      // Positions 8, 16, 24, 32, 40: deltas 1440 / 64 = 22, 2040 / 64 = 31 (past 64), 22, 0, 22.
      {Format::Mod, 0x88, {62, 64, 62, 40, 18}},
      // The same over 128: 11, 15, 11, 0, 11.
      {Format::S3m, 0x88, {51, 55, 51, 40, 29}},
      // Positions 12, 24, 36, 48, 60: deltas 3540 / 64 = 55, 42, 22, 59 (below 0), 22.
      {Format::Mod, 0xCF, {64, 64, 18, 0, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << int(c.format) << " parameter " << int(c.parameter));
    TwoInstruments(c.format, {At(0, 48, 0, kFxTremolo, c.parameter)});
    replay->speed = 6;
    ResetReplayState();
    Tick(6);
    std::vector<int> heard;
    for (int t = 0; t < 5; ++t) {
      Tick();
      heard.push_back(replay->channel[0].channelVolume);
    }
    EXPECT_EQ(heard, c.volumes);
  }
}

}  // namespace
}  // namespace zrv
