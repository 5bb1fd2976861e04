// The replayer's MOD rules where they differ from XM's: E5y takes the MOD finetune table, 8xx pans
// from the left edge and ignores values past 0x80, an instrument alone restarts the last note only
// when it changes the instrument, a tone portamento hands the voice a new sample where it plays; and
// a sample too short to be loaded is never read by the mixer.
#include <gtest/gtest.h>

#include <algorithm>

#include "mod_test_support.h"
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

Cell Note(uint8_t row, uint8_t note, uint8_t instrument, int effect = -1, uint8_t parameter = 0) {
  return Cell{row, 0, note, instrument, kNoVolume, effect, parameter};
}

// Two looping samples of different sizes (volume 40 and 20) on a one-pattern song at speed 1, so
// every tick reads a row.
void PlayTwoSamples(Format format, const std::vector<Cell>& cells, uint16_t c4Speed = 8363) {
  BootSong(format, 2);
  for (int i = 0; i < 2; ++i) {
    SampleShape shape{std::vector<int8_t>(size_t(256 << i), int8_t(20 + i)), 0, uint32_t(256 << i)};
    shape.volume = i == 0 ? 40 : 20;
    shape.c4Speed = c4Speed;
    uint8_t s = AddSample(shape);
    if (song->hasInstruments) AddInstrument(uint8_t(i), s);
  }
  SetPattern(0, 64, cells);
  SetOrders({0});
  song->initialSpeed = 1;
  StartSong(65536, 1);
}

TEST(ModFinetune, E5yTakesTheModTableAndStaysWithTheSample) {
  PlayTwoSamples(Format::Mod, {Note(0, 48, 0, kFxExtended, 0x53), Note(1, 48, 0), Note(2, kNoNote, kNoInstrument,
                                                                                       kFxExtended, 0x51)});
  Tick();
  EXPECT_EQ(song->samples[0].c4Speed, modC4SpeedTable[3]);
  const uint32_t step = mix->voice[0].step;
  Tick();  // the next note of the sample plays with the new finetune
  EXPECT_EQ(mix->voice[0].step, step);
  Tick();  // E51 without a note and instrument has no sample to change
  EXPECT_EQ(song->samples[0].c4Speed, modC4SpeedTable[3]);

  // The step of the first note is that of a sample whose C4 speed was 8485 from the start.
  PlayTwoSamples(Format::Mod, {Note(0, 48, 0)}, modC4SpeedTable[3]);
  Tick();
  EXPECT_EQ(mix->voice[0].step, step);
}

TEST(ModPanning, EightXxPansFromTheLeftEdgeAndIgnoresValuesPast80) {
  struct Case {
    uint8_t parameter;
    int32_t pan;
  } cases[] = {{0x00, -64}, {0x40, 0}, {0x80, 64}, {0x81, -32}, {0xFF, -32}};
  for (const Case& c : cases) {
    PlayTwoSamples(Format::Mod, {Note(0, 48, 0, kFxSetPanning, c.parameter)});
    song->channelPan[0] = -32;
    Tick();
    EXPECT_EQ(song->channelPan[0], c.pan) << int(c.parameter);
  }
}

TEST(ModEvents, AnInstrumentAloneRestartsOnlyWhenItChangesTheInstrument) {
  PlayTwoSamples(Format::Mod, {Note(0, 48, 0, kFxSetVolume, 0x10), Note(1, kNoNote, 0)});
  Tick();
  mix->voice[0].position += 50;
  const uint32_t moved = mix->voice[0].position;
  Tick();
  EXPECT_EQ(mix->voice[0].position, moved);  // not restarted
  EXPECT_EQ(replay->channel[0].channelVolume, 40);  // but back at the sample's volume
}

TEST(ModEvents, ToneportaWithAnInstrumentGivesTheVoiceTheNewSampleWhereItPlays) {
  for (Format format : {Format::Mod, Format::XmAmiga}) {
    PlayTwoSamples(format, {Note(0, 48, 0), Note(1, 50, 1, kFxTonePorta, 0x10)});
    Tick();
    mix->voice[0].position += 100;
    const uint32_t offset = (mix->voice[0].position & 0xFFFF) - (song->samples[0].address & 0xFFFF);
    Tick();
    const Voice& v = mix->voice[0];
    if (format == Format::Mod) {
      EXPECT_EQ(v.sampleIndex, 1);
      EXPECT_EQ(v.sampleSegment, song->samples[1].address >> 16);
      EXPECT_EQ(v.endAddress, song->samples[1].endAddress);
    } else {
      EXPECT_EQ(v.sampleIndex, 0);  // XM keeps the sample that plays
    }
    EXPECT_EQ((v.position & 0xFFFF) - (song->samples[v.sampleIndex].address & 0xFFFF), offset);
    EXPECT_EQ(replay->channel[0].pitch, pitchTables->noteTable[48]);  // the slide starts from the old note
    EXPECT_EQ(replay->channel[0].tonePortaOn, 1);
  }
}

// Sample 1 has 4 bytes (looping) and is not loaded; sample 2 sounds. Row 0 plays sample 2, row 8
// sample 1.
modfix::Module ShortSampleSong() {
  modfix::Module m;
  m.samples = {modfix::Counting(2), modfix::Counting(512)};
  m.samples[0].data.assign(4, 0x7F);
  m.samples[0].loopLengthWords = 2;
  m.samples[1].data.assign(1024, 0x60);
  m.samples[1].loopLengthWords = 512;
  m.cells = {modfix::Cell{0, 0, 0, 2, 428}, modfix::Cell{0, 8, 0, 1, 428}};
  return m;
}

TEST(ModShortSamples, AFourByteSampleIsNeverReadAndSilencesItsChannel) {
  for (const char* machine : {"", "xms=0", "xms=0,ems=4M"}) {
    SCOPED_TRACE(machine);
    modtest::Boot(machine);
    const std::string path = modfix::WriteTemp(modfix::Build(ShortSampleSong()), "short.mod");
    if (const auto error = LoadModule(path.substr(0, path.rfind('/')), "short.mod"); error != 0) {
      ADD_FAILURE() << "load: error " << error;
      continue;
    }
    EXPECT_EQ(song->instruments[0].used, 1);
    EXPECT_EQ(song->samples[0].address, 0u);  // used, but too short to load
    EXPECT_EQ(song->sampleSlotCount, 1);
    StartLoadedSong(44100, 1);
    // Row 0 comes on tick 6, row 8 on tick 54; a tick is 882 frames.
    std::vector<int16_t> before = Render(882 * 53, 882);
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](int16_t x) { return x != 0; }));
    std::vector<int16_t> after = Render(882 * 20, 882);
    EXPECT_EQ(mix->voice[0].active, 0);
    EXPECT_EQ(mix->voice[0].sampleIndex, 1);  // it stopped on the sample it played before
    // From the tick of row 8 (the second of these) on, only silence.
    EXPECT_TRUE(std::all_of(after.begin() + 2 * 882, after.end(), [](int16_t x) { return x == 0; }));
  }
}

}  // namespace
}  // namespace zrv
