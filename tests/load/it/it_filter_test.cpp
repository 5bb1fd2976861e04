// IT songs through the replayer with the filter, the third envelope and the envelope switches: the
// cutoff and resonance instruments and Zxx give a voice, the pitch and filter envelopes, carry,
// and S77..S7C.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "it_song.h"
#include "platform/machine.h"
#include "player/load/states.h"
#include "player/mix/it_filter.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {
namespace {

using itfix::Cell;
using namespace testing;

itfix::Sample Noise() {
  itfix::Sample s;
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) s.data.push_back(uint8_t(random()));
  s.flags = 0x10;
  s.loopEnd = 4096;
  return s;
}

// One instrument over the noise, one row a tick.
itfix::Module Song(itfix::Instrument ins, std::vector<Cell> cells) {
  itfix::Module m;
  m.flags |= 4;
  m.speed = 1;
  m.samples = {Noise()};
  ins.samples.fill(1);
  m.instruments = {ins};
  m.patterns[0].cells = std::move(cells);
  return m;
}

void Start(const itfix::Module& m) {
  ASSERT_EQ(itfix::LoadSong(m), 0);
  StartLoadedSong(44100, 0);
}

// The voice's step as a multiple of the rate.
double StepOf(const Voice& v) { return double(v.step & 0xFFFF) + double(v.step >> 16) / 65536.0; }

TEST(ItFilterPlay, InstrumentDefaultsAndZxxSetTheVoicesFilter) {
  itfix::Instrument ins;
  ins.cutoff = 0x80 | 40;
  Start(Song(ins, {Cell{0, 0, 60, 1}, Cell{1, 0, -1, 0, -1, 'Z', 0x10}, Cell{2, 0, -1, 0, -1, 'Z', 0x8F},
                   Cell{3, 0, -1, 0, -1, 'S', 0xF1}, Cell{4, 0, -1, 0, -1, 'Z', 0x30}, Cell{5, 0, -1, 0, -1, 'S', 0xF0},
                   Cell{6, 0, -1, 0, -1, 'Z', 0x7F}, Cell{7, 0, -1, 0, -1, 'Z', 0x80}}));
  struct After {
    int cutoff, resonance;
    bool on;
  };
  // Row by row: SF1 chooses a macro that is empty by default, so Z30 does nothing.
  const After expected[] = {{40, 0, true}, {16, 0, true}, {16, 120, true}, {16, 120, true},
                            {16, 120, true}, {16, 120, true}, {127, 120, true}, {127, 0, false}};
  for (int row = 0; row < 8; ++row) {
    Tick();
    SCOPED_TRACE(row);
    const ItVoiceFilter& f = mix->itFilter[0];
    EXPECT_EQ(replay->channel[0].itCutoff, expected[row].cutoff);
    EXPECT_EQ(replay->channel[0].itResonance, expected[row].resonance);
    ASSERT_EQ(f.on, expected[row].on);
    if (!f.on) continue;
    const ItFilterCoefficients k = ItFilterFor(expected[row].cutoff, kItFilterFullEnvelope, expected[row].resonance, 44100);
    EXPECT_EQ(f.k.a0, k.a0);
    EXPECT_EQ(f.k.b0, k.b0);
    EXPECT_EQ(f.k.b1, k.b1);
  }
}

TEST(ItFilterPlay, AnInstrumentWithoutDefaultsLeavesTheChannelsFilter) {
  itfix::Instrument plain, low;
  low.cutoff = 0x80 | 20;
  low.resonance = 0x80 | 50;
  itfix::Module m = Song(plain, {Cell{0, 0, 60, 2}, Cell{1, 0, -1, 0, -1, 'Z', 0x30}, Cell{2, 0, 60, 1}});
  low.samples.fill(1);
  m.instruments.push_back(low);
  Start(m);
  EXPECT_EQ(song->instruments[0].filterCutoff, kNoFilterDefault);
  EXPECT_EQ(song->instruments[1].filterCutoff, 20);
  EXPECT_EQ(song->instruments[1].filterResonance, 50);
  Tick(3);
  EXPECT_EQ(replay->channel[0].itCutoff, 0x30);  // Z30, kept by the note of the plain instrument
  EXPECT_EQ(replay->channel[0].itResonance, 50);
}

TEST(ItFilterPlay, FilteredNoiseLosesItsHighs) {
  auto rms = [](int cutoff) {
    itfix::Instrument ins;
    ins.cutoff = uint8_t(0x80 | cutoff);
    Start(Song(ins, {Cell{0, 0, 72, 1}}));
    const std::vector<int16_t> audio = Render(8192);
    double sum = 0;
    for (int16_t s : audio) sum += double(s) * s;
    return std::sqrt(sum / double(audio.size()));
  };
  const double open = rms(127), closed = rms(10);
  EXPECT_GT(open, 1000);
  EXPECT_LT(closed, open * 0.3);
}

TEST(ItFilterPlay, APitchEnvelopeShiftsByHalfSemitonesAndS7bLeavesThePitchThere) {
  itfix::Instrument ins;
  ins.pitch.flags = 1;
  ins.pitch.nodes = {{0, 0}, {4, 24}, {8, 24}};  // up an octave over 4 ticks
  Start(Song(ins, {Cell{0, 0, 60, 1}, Cell{6, 0, -1, 0, -1, 'S', 0x7B}}));
  Tick();
  const double base = StepOf(mix->voice[0]);
  Tick(2);
  EXPECT_NEAR(StepOf(mix->voice[0]) / base, std::exp2(12.0 / 24), 1e-3);  // tick 2: 12 steps up
  Tick(3);
  EXPECT_NEAR(StepOf(mix->voice[0]) / base, 2.0, 1e-3);
  Tick(3);  // S7B on row 6
  EXPECT_NEAR(StepOf(mix->voice[0]) / base, 2.0, 1e-3);
}

TEST(ItFilterPlay, CarryGoesOnFromTheLastNotesPositionAndAPlainEnvelopeStartsAgain) {
  for (const bool carry : {false, true}) {
    itfix::Instrument ins;
    ins.pitch.flags = uint8_t(carry ? 1 | 8 : 1);
    ins.pitch.nodes = {{0, 0}, {20, 20}};
    ins.volume.flags = uint8_t(carry ? 1 | 8 : 1);
    ins.volume.nodes = {{0, 64}, {40, 0}};
    Start(Song(ins, {Cell{0, 0, 60, 1}, Cell{5, 0, 60, 1}}));
    Tick(6);
    SCOPED_TRACE(carry);
    EXPECT_EQ(replay->channel[0].itPitchEnvelopeTick, carry ? 6 : 1);
    EXPECT_EQ(replay->channel[0].volumeEnvelopeTick, carry ? 6 : 1);
  }
}

TEST(ItFilterPlay, ThePitchEnvelopesSustainLoopHoldsUntilTheKeyIsReleased) {
  itfix::Instrument ins;
  ins.pitch.flags = 1 | 4;
  ins.pitch.sustainStart = 1;
  ins.pitch.sustainEnd = 2;
  ins.pitch.nodes = {{0, 0}, {2, 8}, {4, 8}, {10, 20}};
  Start(Song(ins, {Cell{0, 0, 60, 1}, Cell{12, 0, 255}}));
  std::vector<int> positions;
  for (int t = 0; t < 16; ++t) {
    Tick();
    positions.push_back(replay->channel[0].itPitchEnvelopeTick);
  }
  // Ticks 2..4 go round while the key is held; the note-off on row 12 lets it run to the end.
  const std::vector<int> expected = {1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(positions, expected);
}

TEST(ItFilterPlay, AFilterEnvelopeScalesTheCutoffUntilS7bSwitchesItOff) {
  itfix::Instrument ins;
  ins.cutoff = 0x80 | 100;
  ins.pitch.flags = 1 | 0x80;
  ins.pitch.nodes = {{0, 0}};  // the middle: half the cutoff's reach
  Start(Song(ins, {Cell{0, 0, 60, 1}, Cell{2, 0, -1, 0, -1, 'S', 0x7B}, Cell{3, 0, -1, 0, -1, 'S', 0x7C}}));
  const int expected[] = {256, 256, kItFilterFullEnvelope, 256};
  for (int row = 0; row < 4; ++row) {
    Tick();
    EXPECT_EQ(mix->itFilter[0].envelope, expected[row]) << row;
  }
}

TEST(ItFilterPlay, S77ToS7aSwitchTheVolumeAndPanEnvelopesForTheNote) {
  itfix::Instrument silent;
  silent.volume.flags = 0;  // off, until S78 switches it on
  silent.volume.nodes = {{0, 0}};
  silent.pan.flags = 1;
  silent.pan.nodes = {{0, 32}};  // far right
  Start(Song(silent, {Cell{0, 0, 60, 1}, Cell{1, 0, -1, 0, -1, 'S', 0x78}, Cell{2, 0, -1, 0, -1, 'S', 0x79},
                      Cell{3, 0, -1, 0, -1, 'S', 0x77}, Cell{4, 0, 60, 1}}));
  Tick();
  EXPECT_GT(mix->voiceVolume[0], 0);
  EXPECT_GT(mix->voice[0].volumeRight, mix->voice[0].volumeLeft);
  Tick();
  EXPECT_EQ(mix->voiceVolume[0], 0);
  Tick();
  EXPECT_EQ(mix->voiceVolume[0], 0);
  EXPECT_EQ(mix->voice[0].volumeRight, mix->voice[0].volumeLeft);  // S79: pan envelope off, centre
  Tick();
  EXPECT_GT(mix->voiceVolume[0], 0);
  Tick();  // a new note: the instrument's own settings again
  EXPECT_GT(mix->voice[0].volumeRight, mix->voice[0].volumeLeft);
}

}  // namespace
}  // namespace zrv
