// The MTM loader and its track-based pattern loading: header fields, sample headers, the sequence
// table with shared tracks and the empty track 0, the cell normaliser and the loader's errors.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "fixture.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "player/control/load_driver.h"
#include "player/load/mtm.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using namespace mtm669fix;

void Boot(const char* machine) {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
}

std::string Load(const Mtm& m, const char* machine = "xms=0") {
  Boot(machine);
  PlayerLoadModule(xmfix::WriteTemp(Build(m), "fixture.mtm"));
  return PlayerErrorText(PlayerError);
}

std::string InstrumentName(int i) {
  return std::string(reinterpret_cast<const char*>(platform::RealPtr(song->instrumentNames)) + i * kNameChars,
                     kNameChars);
}

MtmSample Sample(uint32_t length, uint8_t first) {
  MtmSample s;
  for (uint32_t i = 0; i < length; ++i) s.data.push_back(uint8_t(first + i));
  return s;
}

// Six channels, three samples and two patterns sharing their tracks.
Mtm SixChannels() {
  Mtm m;
  m.channels = 6;
  m.pans = {0, 8, 7, 15, 3, 12};
  m.samples = {Sample(100, 0), Sample(50, 0x40), Sample(0, 0)};
  m.samples[0].loopStart = 10;
  m.samples[0].loopEnd = 60;
  m.samples[0].volume = 70;
  m.samples[1].finetune = 3;
  m.samples[1].volume = 40;
  m.samples[2].finetune = 16;
  m.samples[2].loopStart = 30;
  m.samples[2].loopEnd = 20;
  m.tracks.resize(2);
  m.tracks[0][0] = {25, 1, 0x0C, 0x50};  // C50 is taken down to C40
  m.tracks[1][0] = {1, 2, 0x0F, 0x00};   // F00: no effect
  m.tracks[1][1] = {0, 2, 0x02, 0x05};
  // Channel 2 names track 1 again after the empty track: the buffer that track 0 zeroed must be
  // read again.
  m.sequences = {{1, 0, 1, 2, 0, 0}, {2, 1, 0, 0, 0, 2}};
  m.orders = {0, 1, 0};
  m.comment = "a comment";
  return m;
}

TEST(MtmLoader, SixChannelsAndTheirHeaderFields) {
  ASSERT_EQ(Load(SixChannels()), "");
  EXPECT_TRUE(song->format == ModuleKind::Mtm);
  EXPECT_EQ(song->formatTag.view(), "MTM");
  EXPECT_EQ(std::string(song->name, kNameChars), "mtm-module-sentinel!        ");
  EXPECT_EQ(song->lastChannel, 5);
  EXPECT_EQ(song->maxPatternSize, 64 * 24);  // 24 bytes per row in the 4-byte cell layout
  const int32_t pans[6] = {-32, 32, -32, 32, -32, 32};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(song->channelPan[c], pans[c]) << c;
  EXPECT_EQ(song->channelPan[31], -32);
  EXPECT_EQ(song->lastOrder, 2);
  EXPECT_EQ(song->patternCount, 2);
  EXPECT_EQ(song->instrumentCount, 3);
  EXPECT_EQ(song->sampleCount, 3);
  EXPECT_EQ(song->initialSpeed, 6);
  EXPECT_EQ(song->initialTempo, 125);
  EXPECT_EQ(song->globalVolume, 64);
  EXPECT_EQ(song->sampleBytes, 150);
  EXPECT_FALSE(song->signedSamples);
  EXPECT_FALSE(song->deltaSamples);
  EXPECT_EQ(InstrumentName(0), "mtm-sample-name-here!#      ");
}

TEST(MtmLoader, SampleHeaders) {
  ASSERT_EQ(Load(SixChannels()), "");
  const SampleHeader* s = song->samples;
  EXPECT_EQ(s[0].c4Speed, 8287);
  EXPECT_EQ(s[1].c4Speed, 8485);  // finetune 3 of the MOD table
  EXPECT_EQ(s[2].c4Speed, 8287);  // finetune 16 is not a finetune
  EXPECT_EQ(s[0].volume, 64);
  EXPECT_EQ(s[1].volume, 40);
  EXPECT_EQ(s[0].loopStart, 10);
  EXPECT_EQ(s[0].loopLength, 50);
  EXPECT_EQ(s[0].loopMode, 1);
  EXPECT_EQ(s[0].storedLength, 60);  // cut at the loop end
  EXPECT_EQ(s[2].loopLength, 0);     // a loop end before the start is no loop
  EXPECT_EQ(s[1].bits, 8);
  // The sample data follows the comment, one sample after the other, as unsigned bytes.
  Bytes first = StoredSample(0), second = StoredSample(1);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(first[size_t(i)], uint8_t(i + 0x80)) << i;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(second[size_t(i)], uint8_t(0x40 + i + 0x80)) << i;
}

TEST(MtmLoader, TheAttributeBitMakesA16BitSample) {
  Mtm m = SixChannels();
  m.samples[1].attribute = 1;
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->samples[1].bits, 16);
  EXPECT_EQ(song->samples[0].bits, 8);
}

TEST(MtmPatterns, TracksAreSharedAndTheEmptyTrackIsNoTrackHeld) {
  ASSERT_EQ(Load(SixChannels()), "");
  EXPECT_EQ(song->loadedPatternCount, 2);
  ASSERT_EQ(song->orderPattern[0], song->orderPattern[2]);
  std::vector<Bytes> p0 = PackedRows(song->orderPattern[0]);
  std::vector<Bytes> p1 = PackedRows(song->orderPattern[1]);
  // Note 25 → 2 × (25 + 24); instrument 1 → 0; C50 → C40. Track 2: F00 vanishes, 205 stays.
  EXPECT_EQ(p0[0], (Bytes{0xA0, 98, 0, 0x0C, 0x40, 0xA2, 98, 0, 0x0C, 0x40, 0x23, 50, 2}));
  EXPECT_EQ(p0[1], (Bytes{0xA3, 0xFF, 2, 0x02, 0x05}));
  EXPECT_EQ(p1[0], (Bytes{0x20, 50, 2, 0xA1, 98, 0, 0x0C, 0x40, 0x25, 50, 2}));
  EXPECT_EQ(p1[1], (Bytes{0xA0, 0xFF, 2, 0x02, 0x05, 0xA5, 0xFF, 2, 0x02, 0x05}));
  for (int r = 2; r < 64; ++r) {
    EXPECT_TRUE(p0[size_t(r)].empty()) << r;
    EXPECT_TRUE(p1[size_t(r)].empty()) << r;
  }
  EXPECT_EQ(song->instruments[0].used, 1);
  EXPECT_EQ(song->instruments[1].used, 1);
  EXPECT_EQ(song->instruments[2].used, 0);
}

TEST(MtmPatterns, AnOrderBeyondTheSequenceTablePlaysAnEmptyPattern) {
  Mtm m = SixChannels();
  m.orders = {0, 7};
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->loadedPatternCount, 2);  // pattern 1 is not named, pattern 7 is empty
  ASSERT_NE(song->orderPattern[1], 0u);
  std::vector<Bytes> rows = PackedRows(song->orderPattern[1]);
  for (const Bytes& row : rows) EXPECT_TRUE(row.empty());
}

// The normaliser on its own: note 0 is none, instruments 0 and beyond the count are none, an empty
// sample is named (and marked used) but cannot sound, and the effect clean-up.
TEST(MtmPatterns, TheCellNormaliser) {
  struct Case {
    MtmCell in;
    std::array<uint8_t, 4> out;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0xFF, 0xFF, 0, 0}},
      {{1, 1, 0, 0}, {50, 0, 0, 0}},
      {{63, 2, 0, 0}, {174, 2, 0, 0}},
      {{10, 3, 0, 0}, {68, 0xFF, 0, 0}},   // sample 3 has no data
      {{10, 4, 0, 0}, {68, 0xFF, 0, 0}},   // beyond the 3 samples
      {{0, 0, 0x0C, 0x41}, {0xFF, 0xFF, 0x0C, 0x40}},
      {{0, 0, 0x0C, 0x40}, {0xFF, 0xFF, 0x0C, 0x40}},
      {{0, 0, 0x0F, 0x00}, {0xFF, 0xFF, 0, 0}},
      {{0, 0, 0x0F, 0x01}, {0xFF, 0xFF, 0x0F, 0x01}},
      {{0, 0, 0x01, 0x00}, {0xFF, 0xFF, 0, 0}},
      {{0, 0, 0x02, 0x00}, {0xFF, 0xFF, 0, 0}},
      {{0, 0, 0x02, 0x01}, {0xFF, 0xFF, 0x02, 0x01}},
      {{0, 0, 0x00, 0x37}, {0xFF, 0xFF, 0x00, 0x37}},
      {{0, 0, 0x0D, 0x99}, {0xFF, 0xFF, 0x0D, 0x99}},
  };
  *song = Song{};
  song->instrumentCount = 3;
  song->samples[0].length = song->samples[1].length = 10;
  std::vector<uint8_t> cells(64 * 4, 0);
  for (const Case& c : cases) {
    cells[0] = c.in.note;
    cells[1] = c.in.instrument;
    cells[2] = c.in.effect;
    cells[3] = c.in.parameter;
    NormaliseMtmCells(cells.data(), 1);
    EXPECT_EQ((std::array<uint8_t, 4>{cells[0], cells[1], cells[2], cells[3]}), c.out)
        << int(c.in.note) << " " << int(c.in.instrument) << " " << int(c.in.effect) << " " << int(c.in.parameter);
  }
  EXPECT_EQ(song->instruments[2].used, 1);  // named, though it cannot sound
  EXPECT_EQ(song->instruments[3].used, 0);
}

struct ErrorCase {
  const char* what;
  void (*change)(Mtm&);
  const char* text;
  const char* machine = "xms=0";
};

// 32 channels of notes with effects on every row of every pattern: about 10 KB per packed pattern.
void FullPatterns(Mtm& m) {
  m.channels = 32;
  for (MtmCell& c : m.tracks[0]) c = {20, 1, 0x0C, 0x20};
  m.sequences.assign(8, std::vector<uint16_t>(32, 1));
  m.orders = {0, 1, 2, 3, 4, 5, 6, 7};
}

class MtmErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MtmErrors, AreReportedAndLeaveTheHeapAsItWas) {
  Boot(GetParam().machine);
  const uint32_t before = platform::MemAvail();
  Mtm m = SixChannels();
  GetParam().change(m);
  PlayerLoadModule(xmfix::WriteTemp(Build(m), "fixture.mtm"));
  EXPECT_EQ(PlayerErrorText(PlayerError), GetParam().text);
  EXPECT_EQ(platform::MemAvail(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Mtm, MtmErrors,
    ::testing::Values(
        ErrorCase{"no channels", [](Mtm& m) { m.channels = 0; }, "Error 57 : Invalid number of channels or altered header"},
        ErrorCase{"33 channels", [](Mtm& m) { m.channels = 33; }, "Error 57 : Invalid number of channels or altered header"},
        ErrorCase{"last order 255", [](Mtm& m) { m.lastOrder = 255; }, "Error 17 : Invalid number of patterns or invalid file"},
        ErrorCase{"129 samples", [](Mtm& m) { m.sampleCount = 129; }, "Error 20 : Too many instruments or invalid file"},
        ErrorCase{"a track beyond the file", [](Mtm& m) { m.sequences[0][0] = 40000; }, "Error 25 : Error reading pattern"},
        ErrorCase{"no room for the patterns", FullPatterns, "Error 33 : Not enough DOS memory for patterns", "xms=0,heap=60K"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(MtmLoader, ThirtyTwoChannelsAnd128SamplesAreTheLimits) {
  Mtm m = SixChannels();
  m.channels = 32;
  m.samples.resize(128);
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->lastChannel, 31);
  EXPECT_EQ(song->instrumentCount, 128);
  EXPECT_EQ(song->maxPatternSize, 64 * 4 * 32);
}

TEST(MtmLoader, OneChannelIsMixedAsTwo) {
  Mtm m = SixChannels();
  m.channels = 1;
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->lastChannel, 1);
  std::vector<Bytes> rows = PackedRows(song->orderPattern[0]);
  EXPECT_EQ(rows[0], (Bytes{0xA0, 98, 0, 0x0C, 0x40}));  // only the file's channel was packed
}

}  // namespace
