// The 669 loader and converter: header fields, the per-order speed and break row, sample loops, the
// converter's command table and volume nibbles, and the errors that send detection on.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "player/control/cycle.h"
#include "player/control/load_driver.h"
#include "player/load/669.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/mem/errors.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"
#include "player/replay/tick_clock.h"
#include "tests/replay/harness.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using namespace mtm669fix;

void Boot(const char* machine = "xms=0") {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
}

std::string Load(const Bytes& file, const char* name = "fixture.669") {
  Boot();
  PlayerLoadModule(xmfix::WriteTemp(file, name));
  return PlayerErrorText(PlayerError);
}

S669Sample Sample(uint32_t length) {
  S669Sample s;
  for (uint32_t i = 0; i < length; ++i) s.data.push_back(uint8_t(i));
  return s;
}

// Two patterns, two samples, three orders; pattern 0 breaks after row 15.
S669 Small() {
  S669 m;
  m.samples = {Sample(300), Sample(200)};
  m.samples[1].loopStart = 20;
  m.samples[1].loopEnd = 120;
  Bytes p0 = Empty669Pattern();
  Set669Cell(p0, 0, 0, Note669(12, 0, 15));
  Set669Cell(p0, 1, 7, Note669(13, 1, 8));
  m.patterns = {p0, Bytes()};
  m.orders = {1, 0, 1};
  m.speeds[0] = 3;
  m.speeds[1] = 5;
  m.breaks[0] = 15;
  return m;
}

TEST(Six69Loader, HeaderFieldsAndThePerOrderTables) {
  ASSERT_EQ(Load(Build(Small())), "");
  EXPECT_TRUE(song->format == ModuleKind::Six69);
  EXPECT_FALSE(song->format == ModuleKind::Mod);
  EXPECT_EQ(song->formatTag.view(), "fi");
  EXPECT_EQ(std::string(song->name, kNameChars), std::string(24, 'm') + "    ");
  EXPECT_EQ(song->instrumentCount, 2);
  EXPECT_EQ(song->sampleCount, 2);
  EXPECT_EQ(song->patternCount, 2);
  EXPECT_EQ(song->lastOrder, 2);
  EXPECT_EQ(song->initialSpeed, 5);  // the speed of pattern 1, which order 0 plays
  EXPECT_EQ(song->initialTempo, 75);
  EXPECT_EQ(song->globalVolume, 64);
  EXPECT_EQ(song->lastChannel, 7);
  const int32_t pans[8] = {-32, 32, 32, -32, -32, 32, 32, -32};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(song->channelPan[c], pans[c]) << c;
  // Indexed by order position: speed in patternLastRow, break row in orderLastRow.
  EXPECT_EQ((std::array<uint8_t, 3>{song->patternLastRow[0], song->patternLastRow[1], song->patternLastRow[2]}),
            (std::array<uint8_t, 3>{5, 3, 5}));
  EXPECT_EQ((std::array<uint8_t, 3>{song->orderLastRow[0], song->orderLastRow[1], song->orderLastRow[2]}),
            (std::array<uint8_t, 3>{63, 15, 63}));
  EXPECT_EQ(song->sampleBytes, 500);
  EXPECT_FALSE(song->signedSamples);
  const std::string names(reinterpret_cast<const char*>(platform::RealPtr(song->instrumentNames)), 2 * kNameChars);
  EXPECT_EQ(names, std::string("669-sample!#\0", 13) + std::string(15, ' ') + std::string("669-sample!#\0", 13) +
                       std::string(15, ' '));
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(song->samples[s].c4Speed, 8740);
    EXPECT_EQ(song->samples[s].volume, 64);
    EXPECT_EQ(song->samples[s].bits, 8);
  }
  // The samples follow the patterns, unsigned.
  Bytes first = StoredSample(0), second = StoredSample(1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(first[size_t(i)], uint8_t(i + 0x80)) << i;
  for (int i = 0; i < 120; ++i) ASSERT_EQ(second[size_t(i)], uint8_t(i + 0x80)) << i;
}

TEST(Six69Loader, AnOrderListOf128EntriesWithoutEndHas128Orders) {
  S669 m = Small();
  m.orders.assign(128, 0);
  m.orders[127] = 1;
  ASSERT_EQ(Load(Build(m)), "");
  EXPECT_EQ(song->lastOrder, 127);
  EXPECT_EQ(song->patternLastRow[127], 5);
  EXPECT_EQ(song->orderLastRow[126], 15);
  EXPECT_NE(song->orderPattern[127], song->orderPattern[126]);
}

TEST(Six69Loader, AnOrderNamingAPatternTheFileLacksPlaysAnEmptyPattern) {
  S669 m = Small();
  m.orders = {0, 9};
  ASSERT_EQ(Load(Build(m)), "");
  std::vector<Bytes> rows = PackedRows(song->orderPattern[1]);
  for (const Bytes& row : rows) EXPECT_TRUE(row.empty());
}

// Only the low words of the loop dwords count; an end of 0xFFFF or not above the start is no loop.
TEST(Six69Loader, LoopsAndSamplesThatPlayOnce) {
  struct Case {
    uint32_t start, end;
    int32_t loopLength;
  };
  const Case cases[] = {{0, 0xFFFFF, 0}, {0, 0xFFFF, 0}, {100, 100, 0}, {150, 100, 0}, {100, 0x100C8, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE("loop " + std::to_string(c.start) + " to " + std::to_string(c.end));
    S669 m = Small();
    m.orders = {0};
    m.samples[0].loopStart = c.start;
    m.samples[0].loopEnd = c.end;
    Boot();
    const std::filesystem::path file = xmfix::WriteTemp(Build(m), "loops.669");
    if (const auto error = zrv::testing::LoadModule(file.parent_path().string(), file.filename().string()); error != 0) {
      ADD_FAILURE() << "load: error " << error;
      continue;
    }
    const SampleHeader& s = song->samples[0];
    EXPECT_EQ(s.loopStart, int32_t(c.start)) << c.end;
    EXPECT_EQ(s.loopLength, c.loopLength) << c.end;
    EXPECT_EQ(s.loopMode, c.loopLength ? 1 : 0) << c.end;
    // Row 0 starts sample 0 on channel 0: the voice runs out unless the sample loops.
    zrv::testing::StartLoadedSong(44100, 1);
    for (int t = 0; t < song->initialSpeed; ++t) ReplayTick();
    EXPECT_EQ(mix->voice[0].sampleIndex, 0) << c.end;
    EXPECT_EQ(mix->voice[0].active, 1) << c.end;
    zrv::testing::Render(44100);
    EXPECT_EQ(mix->voice[0].active, c.loopLength ? 1 : 0) << c.end;
  }
}

// The 669 converter on one row: note = 2 × (note + 23), instrument, volume nibble × 64 / 15, and the
// command table.
TEST(Six69Converter, NotesInstrumentsVolumesAndCommands) {
  struct Case {
    std::array<uint8_t, 3> cell;
    Bytes entry;  // for channel 0
  };
  const Case cases[] = {
      {{0xFF, 0x00, 0xFF}, {}},
      {{0xFF, 0x0F, 0x05}, {0x80, 0x01, 0x05}},                          // command without note or volume
      {{0xFE, 0x0F, 0xFF}, {0x40, 64}},                                  // volume 15 alone
      {{0xFE, 0x01, 0xFF}, {0x40, 4}},                                   // volume 1
      {{0xFE, 0x08, 0xFF}, {0x40, 34}},
      {{0xFE, 0x00, 0xFF}, {0x40, 0}},
      {Note669(10, 1, 15), {0x60, 66, 2, 64}},
      {Note669(0, 0, 1, 0x4A), {0xE0, 46, 0, 4, 0x04, 0x0A}},            // vibrato
      {Note669(63, 2, 0), {0x60, 172, 0xFF, 0}},                         // sample 2 has no data
      {Note669(5, 3, 0), {0x60, 56, 0xFF, 0}},                           // beyond the 3 samples
      {Note669(5, 0, 0, 0x1F), {0xE0, 56, 0, 0, 0x02, 0x0F}},            // portamento down
      {Note669(5, 0, 0, 0x23), {0xE0, 56, 0, 0, 0x03, 0x03}},            // tone portamento
      {Note669(5, 0, 0, 0x30), {0xE0, 56, 0, 0, 0x0E, 0x10}},            // fine up 0
      {Note669(5, 0, 0, 0x37), {0xE0, 56, 0, 0, 0x0E, 0x17}},            // fine up 7
      {Note669(5, 0, 0, 0x38), {0xE0, 56, 0, 0, 0x0E, 0x28}},            // fine down 8
      {Note669(5, 0, 0, 0x3F), {0xE0, 56, 0, 0, 0x0E, 0x21}},            // fine down 1
      {Note669(5, 0, 0, 0x52), {0xE0, 56, 0, 0, 0x0F, 0x02}},            // speed
      {Note669(5, 0, 0, 0x61), {0x60, 56, 0, 0}},                        // no command 6
      {Note669(5, 0, 0, 0xF0), {0x60, 56, 0, 0}},
  };
  *song = Song{};
  song->instrumentCount = 3;
  song->lastChannel = 7;
  song->samples[0].length = song->samples[1].length = 10;
  uint8_t out[k669PackedBytes];
  for (const Case& c : cases) {
    Bytes pattern = Empty669Pattern();
    Set669Cell(pattern, 0, 0, c.cell);
    Set669Cell(pattern, 0, 7, {0xFE, 0x0F, 0xFF});
    uint32_t size = Convert669Pattern(pattern.data(), out);
    Bytes expected = c.entry;
    expected.insert(expected.end(), {0x47, 64, 0});  // channel 7, then the row's end
    EXPECT_EQ(size, expected.size() + 63) << int(c.cell[0]) << " " << int(c.cell[1]) << " " << int(c.cell[2]);
    EXPECT_EQ(Bytes(out, out + expected.size()), expected)
        << int(c.cell[0]) << " " << int(c.cell[1]) << " " << int(c.cell[2]);
  }
  EXPECT_EQ(song->instruments[2].used, 1);  // named, though it cannot sound
  EXPECT_EQ(song->instruments[3].used, 0);
}

// The loader's own errors, seen by calling it as detection does.
class Six69Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot();
    heapBefore = platform::MemAvail();
    *song = Song{};
    SongHeapBegin();
    SetUpSongTables();
  }
  void TearDown() override {
    SongHeapRelease();
    EXPECT_EQ(platform::MemAvail(), heapBefore);
  }
  int Run(const Bytes& file) {
    SetFormat(ModuleKind::Unknown);
    loadState->moduleFileName = xmfix::WriteTemp(file, "direct.669");
    PlayerError = 0;
    Load669();
    return PlayerError;
  }
  uint32_t heapBefore = 0;
};

TEST_F(Six69Errors, EmptyOrderListTruncatedPatternsAndTooManySampleHeaders) {
  S669 m = Small();
  EXPECT_EQ(Run(Build(m)), 0);
  EXPECT_TRUE(song->format == ModuleKind::Six69);

  m.orders = {0xFF, 0, 1};
  EXPECT_EQ(Run(Build(m)), 17);

  Bytes cut = Build(Small());
  cut.resize(497 + 2 * 25 + 2 * 1536 - 1);
  EXPECT_EQ(Run(cut), 19);
  cut.push_back(0xFF);
  EXPECT_EQ(Run(cut), 0);  // the patterns are complete; the samples may be missing

  m = Small();
  m.samples.assign(92, Sample(2));
  EXPECT_EQ(Run(Build(m)), 20);  // more headers than the work buffer holds
  m.samples.assign(91, Sample(2));
  EXPECT_EQ(Run(Build(m)), 0);
}

TEST_F(Six69Errors, ARefusedFileLeavesTheSongUntouched) {
  Bytes cut = Build(Small());
  cut.resize(1000);
  const Song before = *song;
  EXPECT_EQ(Run(cut), 19);
  EXPECT_FALSE(song->format == ModuleKind::Six69);
  EXPECT_EQ(song->initialTempo, before.initialTempo);
  EXPECT_EQ(song->instrumentCount, before.instrumentCount);
  EXPECT_EQ(std::memcmp(song->orders, before.orders, sizeof song->orders), 0);
  EXPECT_EQ(std::memcmp(song->channelPan, before.channelPan, sizeof song->channelPan), 0);
  for (int p = 0; p < kMaxPatterns; ++p) ASSERT_EQ(PatternState(p), kPatternNotNamed) << p;
}

// Through the load driver a refused 669 is not an error of its own: detection goes on with the
// name test, and a name without ".MOD" or ".NST" is an unknown file.
TEST(Six69Detection, ARefusedFileGoesOnToTheNameTest) {
  S669 m = Small();
  m.orders = {0xFF};
  Boot();
  const uint32_t before = platform::MemAvail();
  PlayerLoadModule(xmfix::WriteTemp(Build(m), "refused.669"));
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 24 : Unknown file type");
  EXPECT_EQ(platform::MemAvail(), before);
}

// An untagged 15-sample MOD whose song name starts with "if": the 669 attempt refuses it (the name
// of sample 4 stands where 669 keeps its sample count) and the ".MOD" in its name makes it a MOD.
TEST(Six69Detection, AnIfFileThatIsReallyAModLoadsAsMod) {
  Bytes mod(600 + 1024, 0);
  std::memcpy(mod.data(), "if it were a mod", 16);
  const char* names[4] = {"kick", "hat", "bass", "snare drum"};
  for (int s = 0; s < 4; ++s) std::memcpy(&mod[size_t(20 + 30 * s)], names[s], std::strlen(names[s]));
  mod[470] = 1;    // song length
  mod[471] = 127;  // restart byte
  ASSERT_EQ(mod[110], 's');
  ASSERT_EQ(Load(mod, "IFMOD.MOD"), "");
  EXPECT_TRUE(song->format == ModuleKind::Mod);
  EXPECT_FALSE(song->format == ModuleKind::Six69);
  EXPECT_EQ(song->initialTempo, 125);
  EXPECT_EQ(song->lastOrder, 0);
  EXPECT_EQ(song->instrumentCount, 15);
}

}  // namespace
