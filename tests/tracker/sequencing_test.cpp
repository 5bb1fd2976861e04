// Pattern delays, pattern loops and breaks as FT2, ProTracker and Scream Tracker 3 played them: each
// crafted module, loaded under the tracker rules, reads the rows openmpt123 plays, each for as many
// ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "player/control/context.h"
#include "player/control/player.h"
#include "sequencing_modules.h"
#include "tests/api/render_all.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {
namespace {

using namespace testing;

// Writes the crafted module into dir and loads it by the rules asked for; returns PlayerError.
int LoadCrafted(const testfiles::ScratchDir& dir, const std::string& name, bool tracker) {
  const seqmods::Crafted& crafted = seqmods::ByName(name);
  std::ofstream(dir.Path() / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(crafted.bytes.data()), std::streamsize(crafted.bytes.size()));
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  PlayerSetRules(tracker ? 1 : 0);
  const int error = LoadModule(dir.Path().string(), name);
  PlayerSetRules(0);
  return error;
}

// Loads the crafted module under the tracker rules and plays as many ticks as the expected rows
// last; each row read is listed with the ticks until the next (the last with those left).
std::vector<PlayedRow> PlayTracker(const std::string& name, int ticks) {
  testfiles::ScratchDir dir;
  EXPECT_EQ(LoadCrafted(dir, name, true), 0) << name;
  StartLoadedSong(44100, 0);
  return PlayRows(ticks);
}

struct SequenceCase {
  const char* file;
  std::vector<PlayedRow> rows;  // what openmpt123 plays, up to where it ends the song
};

int TicksOf(const std::vector<PlayedRow>& rows) {
  int ticks = 0;
  for (const PlayedRow& r : rows) ticks += r.ticks;
  return ticks;
}

void ExpectSequences(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(PlayTracker(c.file, TicksOf(c.rows)), c.rows) << c.file;
  }
}

// EE2 then EE0 on one row: no delay; EE0 then EE2: three times; EE1: twice. ST3: SE2 beside SE3
// holds three times, SE0 beside SE1 twice.
TEST(TrackerSequencing, PatternDelayHoldsTheRowOnceMoreThanItsCount) {
  ExpectSequences({
      {"pt_delay.mod", {{0, 0, 6}, {0, 1, 18}, {0, 2, 12}, {0, 3, 6}}},
      {"ft2_delay.xm", {{0, 0, 6}, {0, 1, 18}, {0, 2, 12}, {0, 3, 6}}},
      {"st3_delay.s3m", {{0, 0, 18}, {0, 1, 12}, {0, 2, 6}}},
  });
}

std::vector<PlayedRow> Rows(int order, std::initializer_list<int> rows) {
  std::vector<PlayedRow> out;
  for (int r : rows) out.push_back({order, r, 6});
  return out;
}
std::vector<PlayedRow> Then(std::vector<PlayedRow> a, const std::vector<PlayedRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TrackerSequencing, PatternLoopsAsEachTrackerKeptThem) {
  // Channel 0 loops rows 0..2, channel 1 rows 1..3, each on its own count.
  const std::vector<PlayedRow> perChannel = Rows(0, {0, 1, 2, 0, 1, 2, 3, 1, 2, 0, 1, 2, 3, 4});
  // The loop start set before a break still counts in the next pattern.
  const std::vector<PlayedRow> kept = Then(Rows(0, {0, 1, 2}), Rows(1, {0, 1, 2, 3, 1, 2, 3, 4, 5}));
  ExpectSequences({
      {"pt_loops.mod", perChannel},
      {"ft2_loops.xm", perChannel},
      {"pt_loop_kept.mod", kept},
      {"ft2_loop_kept.xm", kept},
      // One loop for the song: after a loop the next starts on the row after it, and a new pattern
      // starts it at its top.
      {"st3_loops.s3m", Then(Rows(0, {0, 1, 2, 1, 2, 3, 3, 4}), Rows(1, {0, 1, 2, 0, 1, 2, 3, 4}))},
  });
}

TEST(TrackerSequencing, Ft2StartsThePatternAfterALoopAtTheLoopStartUnlessABreakCame) {
  ExpectSequences({
      {"ft2_loop_carry.xm", Then(Rows(0, {0, 1, 2, 3, 2, 3, 4, 5, 6, 7}), Rows(1, {2, 3, 4, 5, 6, 7}))},
      {"ft2_carry_cancel.xm", Then(Then(Rows(0, {0, 1, 2, 3, 2, 3, 4, 5}), Rows(1, {0, 1, 2, 3, 2, 3, 4})),
                                   Then(Rows(2, {0, 1, 2, 3}), Rows(3, {0, 1, 2, 3})))},
  });
}

// ProTracker lands a row past a break's or jump's target when the row has a delay, whichever channel
// holds which; FT2 and ST3 land on the target.
TEST(TrackerSequencing, BreakBesideAPatternDelay) {
  ExpectSequences({
      {"pt_break_delay.mod", {{0, 0, 12}, {1, 4, 6}, {1, 5, 18}, {2, 3, 6}, {2, 4, 12}, {3, 1, 6}, {3, 2, 6}}},
      {"ft2_break_delay.xm", Then({{0, 0, 12}, {1, 3, 6}, {1, 4, 6}, {1, 5, 18}}, Rows(2, {2, 3, 4, 5, 6, 7}))},
      {"st3_break_delay.s3m", Then({{0, 0, 12}, {1, 3, 6}, {1, 4, 6}, {1, 5, 18}}, Rows(2, {2, 3, 4}))},
  });
}

// A pattern named only past the song length and missing from a file that ends with the played
// patterns and the samples was left out; one that is there is stored. openmpt123 counts 1, 1 and 2
// patterns and plays rows 0 and 1 of the first, where the faithful loader refuses the 15-sample file.
TEST(TrackerPatternCount, HiddenPatternsAreStoredOnlyWhenTheFileHoldsThem) {
  struct Case {
    const char* file;
    int faithfulError;
    int patterns;
  } cases[] = {{"st_hidden_missing.mod", 19, 1}, {"pt_hidden_missing.mod", 19, 1}, {"pt_hidden_stored.mod", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testfiles::ScratchDir dir;
    EXPECT_EQ(LoadCrafted(dir, c.file, false), c.faithfulError);
    ASSERT_EQ(LoadCrafted(dir, c.file, true), 0);
    EXPECT_EQ(song->patternCount, c.patterns);
    StartLoadedSong(44100, 0);
    std::vector<RowRead> rows = RunRows(40);
    rows.resize(std::min<size_t>(rows.size(), 4));
    EXPECT_EQ(RowList(rows), "0:0 0:1 0:0 0:1") << "a B00 on row 1 goes back to the top";
  }
}

std::vector<PlayedRow> RowsUpTo(int order, int last) {
  std::vector<PlayedRow> out;
  for (int r = 0; r <= last; ++r) out.push_back({order, r, 6});
  return out;
}

// A 15-sample file plays as Soundtracker's; its D is a break to row 0 when the file is Soundtracker
// 2.0's (it has a B, or D's not followed by an A after a run of three), a volume slide otherwise.
// openmpt123 names the first and third "SoundTracker 2.0 / 2.1 / 2.2", the second "SoundTracker 2.0
// / D.O.C. SoundTracker II".
TEST(TrackerSoundtracker, DBreaksToRowZeroInSoundtracker2FilesAndSlidesTheVolumeElsewhere) {
  ExpectSequences({
      {"st2_break.mod", Then(Rows(0, {0, 1, 2}), Rows(1, {0, 1, 2, 3}))},
      {"st_slide.mod", RowsUpTo(0, 63)},
      {"st_slide_jump.mod", Rows(0, {0, 1, 2})},
  });
  testfiles::ScratchDir dir;
  ASSERT_EQ(LoadCrafted(dir, "st_slide.mod", true), 0);
  EXPECT_EQ(song->rules.tracker, Tracker::Soundtracker);
  StartLoadedSong(44100, 0);
  // Three rows of D04 at speed 6 take 3 x 5 x 4 from the note's 64, as openmpt123's render does.
  while (replay->rowsRead < 6) Tick();
  EXPECT_EQ(replay->channel[3].channelVolume, 4);
  ASSERT_EQ(LoadCrafted(dir, "pt_loops.mod", true), 0);
  EXPECT_EQ(song->rules.tracker, Tracker::ProTracker) << "a tagged file stays ProTracker's";
}

// The header byte after the song length, when neither 0 nor 0x78, is a CIA timer of (240 - byte) x
// 122 clocks per tick. openmpt123 plays the 4 rows of 6 ticks of these files in 0.480, 0.986, 0.726,
// 0.480, 0.462 and 0.235 s: tempos 125, 60.9, 82.6, 125, 129.9 and 255.3; 0xD0 (454.5) is held at
// the highest tempo a song can have, and a byte from 240 on, which names no timer, sets none.
TEST(TrackerSoundtracker, TheHeaderByteAfterTheSongLengthSetsACiaTempo) {
  const struct {
    const char* file;
    int tempo;
  } cases[] = {{"st_cia_00.mod", 125}, {"st_cia_01.mod", 61},  {"st_cia_40.mod", 83},  {"st_cia_78.mod", 125},
               {"st_cia_80.mod", 130}, {"st_cia_b7.mod", 255}, {"st_cia_d0.mod", 255}, {"st_cia_f5.mod", 125}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testfiles::ScratchDir dir;
    ASSERT_EQ(LoadCrafted(dir, c.file, false), 0);
    EXPECT_EQ(song->initialTempo, 125) << "the faithful rules keep the tempo";
    ASSERT_EQ(LoadCrafted(dir, c.file, true), 0);
    StartLoadedSong(44100, 0);
    EXPECT_EQ(replay->tempo, c.tempo);
  }
}

// Channel 0 loops row 0 once and then rows 0..2 twice from row 1 on, where channel 1's E62 keeps
// taking it back to row 0 and starting channel 0's loop again: no jump or break ever comes, and the
// song ends where the loop states first come back, as openmpt123 ends it (10 rows, 1.2 s). Without
// the channels' loops in the song's state the second row would already look like a repeat.
TEST(TrackerSongEnd, ASongLoopingForEverThroughChannelLoopsEndsWhereItsStateRepeats) {
  const seqmods::Crafted& crafted = seqmods::ByName("pt_loops_forever.mod");
  ::zrv::Settings settings;
  settings.rules = ::zrv::Rules::Tracker;
  ::zrv::Player player = ::zrv::Player::FromMemory(crafted.bytes.data(), crafted.bytes.size(), settings);
  EXPECT_FALSE(apitest::RenderAll(player, 44100 * 60).empty());
  EXPECT_EQ(player.RowsPlayed(), 10u);
  EXPECT_TRUE(player.Ended());
}

}  // namespace
}  // namespace zrv
