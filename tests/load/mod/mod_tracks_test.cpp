// The track-based MOD: found by its tag at 1464 whatever the file's name, its orders of four tracks
// made into patterns (one per distinct set), its samples after the tracks, and Fxx always a speed,
// two non-zero nibbles alternating row by row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_test_support.h"
#include "platform/memory.h"
#include "player/api/instance.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/mem/errors.h"
#include "player/replay/replay.h"
#include "tests/replay/harness.h"

namespace {

using namespace zrv;
using modfix::TrackCell;
using modfix::TrackModule;
using modtest::Entry;
using modtest::PackedRow;

const std::string kIceTag = "IT10";

std::string LoadTracks(const TrackModule& m, const std::string& fileName = "song.mod") {
  PlayerLoadModule(modfix::WriteTemp(modfix::BuildTracks(m), fileName));
  return PlayerErrorText(PlayerError);
}

// Three tracks: 0 and 1 with notes, 2 never named; order 2 repeats order 0's tracks, and track 9
// is past the file's tracks.
TrackModule ThreeTrackSong() {
  TrackModule m;
  m.tracks = 3;
  m.orders = {{0, 1, 1, 0}, {1, 0, 9, 1}, {0, 1, 1, 0}};
  m.samples = {modfix::Counting(8), modfix::Counting(5)};
  m.cells = {TrackCell{0, 0, 1, 428}, TrackCell{0, 63, 2, 214, 0x0C, 0x20}, TrackCell{1, 1, 2, 856, 0x0A, 0x01},
             TrackCell{2, 0, 1, 428}};
  return m;
}

TEST(ModTracks, OrdersOfFourTracksBecomePatternsAndTheSamplesFollowTheTracks) {
  modtest::Boot("xms=0");  // conventional memory: the sample bytes can be read back directly
  const TrackModule m = ThreeTrackSong();
  ASSERT_EQ(LoadTracks(m), "");
  EXPECT_TRUE(song->format == ModuleKind::ModTracks);
  EXPECT_EQ(song->lastChannel, 3);
  EXPECT_EQ(song->lastOrder, 2);
  EXPECT_EQ(song->patternCount, 2);  // orders 0 and 2 share one
  EXPECT_EQ(song->orders[2], song->orders[0]);
  EXPECT_NE(song->orders[1], song->orders[0]);
  EXPECT_EQ(song->instrumentCount, 31);

  const Entry c4{0, 96, 0, -1, -1}, c5{0, 120, 2, 0x0C, 0x20}, c3{0, 72, 2, 0x0A, 0x01};
  auto on = [](Entry e, int channel) {
    e.channel = channel;
    return e;
  };
  EXPECT_EQ(PackedRow(0, 0), (std::vector<Entry>{on(c4, 0), on(c4, 3)}));
  EXPECT_EQ(PackedRow(0, 1), (std::vector<Entry>{on(c3, 1), on(c3, 2)}));
  EXPECT_EQ(PackedRow(0, 63), (std::vector<Entry>{on(c5, 0), on(c5, 3)}));
  EXPECT_EQ(PackedRow(1, 0), (std::vector<Entry>{on(c4, 1)}));  // channel 2's track 9 is empty
  EXPECT_EQ(PackedRow(1, 1), (std::vector<Entry>{on(c3, 0), on(c3, 3)}));
  EXPECT_EQ(PackedRow(2, 63), PackedRow(0, 63));

  EXPECT_EQ(song->fileEnd, 1468 + 3 * 256 + 16 + 10);
  EXPECT_EQ(song->fileEnd, song->fileSize);
  for (int s = 0; s < 2; ++s) {
    const uint8_t* data = platform::RealPtr(FarFromAddress(song->samples[s].address));
    EXPECT_EQ(std::vector<uint8_t>(data, data + song->samples[s].storedLength), m.samples[size_t(s)].data) << s;
  }
  EXPECT_EQ(DescribeSong().format, "SoundTracker 2.6 MOD MTN");
}

TEST(ModTracks, TheTagFindsTheLayoutUnderAnyNameAndBadHeadersGiveTheirErrors) {
  struct Case {
    const char* what;
    void (*change)(TrackModule&);
    const char* fileName;
    const char* text;
  };
  const Case cases[] = {
      {"MTN under a MOD name", [](TrackModule&) {}, "song.mod", ""},
      {"MTN under another name", [](TrackModule&) {}, "song.bin", ""},
      {"IT10", [](TrackModule& m) { m.tag = kIceTag; }, "song.bin", ""},
      {"no song length", [](TrackModule& m) { m.orders.clear(); }, "song.bin",
       "Error 17 : Invalid number of patterns or invalid file"},
      {"129 orders", [](TrackModule& m) { m.orders.resize(129); }, "song.bin",
       "Error 17 : Invalid number of patterns or invalid file"},
  };
  modtest::Boot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackModule m = ThreeTrackSong();
    c.change(m);
    EXPECT_EQ(LoadTracks(m, c.fileName), c.text);
    EXPECT_EQ(loadState->songLoaded, *c.text == 0);
    if (*c.text == 0) {
      EXPECT_EQ(PackedRow(0, 0), (std::vector<Entry>{{0, 96, 0, -1, -1}, {3, 96, 0, -1, -1}}));
    }
  }
}

TEST(ModTracks, AFileCutInsideItsTracksIsRefused) {
  modtest::Boot();
  std::vector<uint8_t> bytes = modfix::BuildTracks(ThreeTrackSong());
  bytes.resize(1468 + 3 * 256 - 1);
  PlayerLoadModule(modfix::WriteTemp(bytes, "cut.mod"));
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 19 : Truncated file, patterns data are altered");
}

// Speeds by the ticks on which rows are read: the song starts at speed 6, so row 0 comes on tick 6.
TEST(ModTracksSpeed, FxxIsAlwaysASpeedAndTwoDifferentNibblesAlternate) {
  modtest::Boot();
  TrackModule m;
  m.cells = {TrackCell{0, 0, 0, 0, 0x0F, 0x21}, TrackCell{0, 4, 0, 0, 0x0F, 0x03},
             TrackCell{0, 6, 0, 0, 0x0F, 0x40}, TrackCell{0, 7, 0, 0, 0x0F, 0x22}};
  const std::string path = modfix::WriteTemp(modfix::BuildTracks(m), "speeds.mod");
  ASSERT_EQ(zrv::testing::LoadModule(path.substr(0, path.rfind('/')), "speeds.mod"), 0);
  zrv::testing::StartLoadedSong(44100, 1);
  const std::vector<zrv::testing::RowRead> rows = zrv::testing::RunRows(6 + 2 + 1 + 2 + 1 + 3 + 3 + 64 + 2 + 2);
  std::vector<int> ticks;
  for (const zrv::testing::RowRead& r : rows) ticks.push_back(r.tick);
  // F21: rows of 2 and 1 ticks in turn; F03: 3 each; F40: 64, no tempo; F22: 2 each.
  EXPECT_EQ(ticks, (std::vector<int>{6, 8, 9, 11, 12, 15, 18, 82, 84, 86}));
  EXPECT_EQ(replay->tempo, 125);
}

}  // namespace
