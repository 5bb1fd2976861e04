// Moving through the song: pattern delay, pattern loop, breaks and jumps, skip entries and the three
// song-end modes, each shown as the list of rows read.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

// Builds a cell that holds nothing but an effect, with note, instrument and volume at their "none"
// values, so a test's row list depends on the effect alone.
Cell Fx(uint8_t row, uint8_t effect, uint8_t parameter, uint8_t channel = 0) {
  return Cell{row, channel, kNoNote, kNoInstrument, kNoVolume, effect, parameter};
}

// The second row's tick at speed 6: the first row is read on tick 6 and held for 6 ticks times the
// parameter's low digit, at least once. E2 gives 6 + 2 × 6 = 18, while E0 and E1 both give 12.
struct DelayCase {
  uint8_t parameter;
  int secondRowTick;
};

TEST(PatternDelay, EE0AndEE1KeepTheRowEE2DoublesIt) {
  for (DelayCase c : {DelayCase{0xE0, 12}, DelayCase{0xE1, 12}, DelayCase{0xE2, 18}, DelayCase{0xE3, 24}}) {
    BootSong(Format::Mod, 2);
    SetPattern(0, 64, {Fx(0, kFxExtended, c.parameter)});
    SetOrders({0});
    StartSong();
    // Running exactly up to the expected tick makes the count a check too: a row that comes late
    // leaves one entry, and E2 without its delay would leave three (ticks 6, 12 and 18).
    std::vector<RowRead> rows = RunRows(c.secondRowTick);
    // Guards rows[1] below, and continues instead of asserting so that the remaining parameters
    // are still tried.
    if (rows.size() != 2) {
      ADD_FAILURE() << rows.size() << " rows read for E" << std::hex << std::uppercase << int(c.parameter);
      continue;
    }
    EXPECT_EQ(rows[1].tick, c.secondRowTick) << std::hex << int(c.parameter);
  }
}

// The expected rows are written as order position:row, not pattern:row.
struct LoopCase {
  Format format;
  std::vector<Cell> cells;
  const char* rows;
};

// E6x replays the section x more times, so E62 on row 2 plays it three times in all. Without an
// E60 the XM and S3M cases loop from row 0, while the MOD case does not loop at all.
TEST(PatternLoop, StartAndCountPerFormat) {
  const LoopCase cases[] = {
      {Format::XmAmiga, {Fx(1, kFxExtended, 0x60), Fx(2, kFxExtended, 0x62)}, "0:0 0:1 0:2 0:1 0:2 0:1 0:2 0:3"},
      {Format::XmAmiga, {Fx(2, kFxExtended, 0x62)}, "0:0 0:1 0:2 0:0 0:1 0:2 0:0 0:1 0:2 0:3"},
      {Format::S3m, {Fx(1, kFxExtended, 0x61)}, "0:0 0:1 0:0 0:1 0:2 0:3"},
      {Format::Mod, {Fx(2, kFxExtended, 0x62)}, "0:0 0:1 0:2 0:3 0:4 0:5"},
  };
  for (const LoopCase& c : cases) {
    BootSong(c.format, 2);
    SetPattern(0, 8, c.cells);
    SetOrders({0});
    // At speed 1 each tick reads a row, so the tick count given to RunRows is also the number of
    // rows.
    song->initialSpeed = 1;
    StartSong();
    // An entry such as "0:1" plus its space takes 4 characters, and the last has no space: 23
    // characters give 24 / 4 = 6 rows. This holds only while order and row have one digit each.
    std::string rows = RowList(RunRows(int(std::string(c.rows).size() + 1) / 4));
    EXPECT_EQ(rows, c.rows) << "format " << int(c.format);
  }
}

// The parameter's high digit counts tens even above 9: 0xFF is 15 × 10 + 15 = 165. The row is
// checked against the target's length, not that of the pattern being left.
TEST(PatternBreak, DecimalRowsStayInsideTheTargetPattern) {
  BootSong(Format::XmAmiga, 2);
  SetPattern(0, 4, {Fx(0, kFxPatternBreak, 0x10)});
  SetPattern(1, 4, {Fx(0, kFxPatternBreak, 0xFF)});
  SetPattern(2, 256, {Fx(166, kFxPatternBreak, 0x02)});
  SetPattern(3, 16, {});
  SetOrders({0, 3, 1, 2, 3});
  song->initialSpeed = 1;
  StartSong();
  // D10 in a 4-row pattern → row 10 of the 16-row pattern 3; DFF → row 165 of the 256-row pattern.
  std::vector<RowRead> rows = RunRows(12);
  EXPECT_EQ(RowList(rows), "0:0 1:10 1:11 1:12 1:13 1:14 1:15 2:0 3:165 3:166 4:2 4:3");
}

TEST(PatternBreak, PastTheEndOfTheTargetLandsOnItsFirstRow) {
  // The target pattern has 32 rows: its last row is 31, and a row just past it is the first.
  const std::pair<uint8_t, const char*> cases[] = {{0x31, "0:0 1:31 2:0"}, {0x32, "0:0 1:0 1:1"}, {0x40, "0:0 1:0 1:1"}};
  for (auto [parameter, rows] : cases) {
    BootSong(Format::XmAmiga, 2);
    SetPattern(0, 64, {Fx(0, kFxPatternBreak, parameter)});
    SetPattern(1, 32, {});
    // The second entry of pattern 1 gives row 31 a successor, seen as 2:0.
    SetOrders({0, 1, 1});
    song->initialSpeed = 1;
    StartSong();
    EXPECT_EQ(RowList(RunRows(3)), rows) << "D" << std::hex << int(parameter);
  }
}

struct EndCase {
  uint8_t mode;
  const char* rows;
  uint8_t ended;
};

// Mode 1 ignores both the backward jump and the final break, so it ends after six rows although
// seven ticks run. The other modes go back to order 0 and never reach order 2.
TEST(SongEnd, B00InTheMiddleAndD00AtTheEndByMode) {
  // Orders 0 1 2; order 1 has B00 on its row 1, order 2 has D00 on its row 1; patterns of 2 rows.
  const EndCase cases[] = {
      {0, "0:0 0:1 1:0 1:1 0:0 0:1 1:0", 0},
      {1, "0:0 0:1 1:0 1:1 2:0 2:1", 1},
      {2, "0:0 0:1 1:0 1:1 0:0 0:1 1:0", 0},
  };
  for (const EndCase& c : cases) {
    BootSong(Format::XmAmiga, 2);
    SetPattern(0, 2, {});
    SetPattern(1, 2, {Fx(1, kFxPositionJump, 0)});
    SetPattern(2, 2, {Fx(1, kFxPatternBreak, 0)});
    SetOrders({0, 1, 2});
    song->initialSpeed = 1;
    replay->songEndMode = c.mode;
    StartSong();
    EXPECT_EQ(RowList(RunRows(7)), c.rows) << "mode " << int(c.mode);
    EXPECT_EQ(replay->songEnded, c.ended) << "mode " << int(c.mode);
  }
  // D00 in the last entry: entry 0 in modes 0 and 2, ignored in mode 1.
  for (uint8_t mode : {0, 1, 2}) {
    BootSong(Format::XmAmiga, 2);
    SetPattern(0, 2, {});
    // The third row keeps mode 1 from reaching the song's end within the four ticks.
    SetPattern(2, 3, {Fx(0, kFxPatternBreak, 0)});
    SetOrders({0, 2});
    song->initialSpeed = 1;
    replay->songEndMode = mode;
    StartSong();
    EXPECT_EQ(RowList(RunRows(4)), mode == 1 ? "0:0 0:1 1:0 1:1" : "0:0 0:1 1:0 0:0") << int(mode);
  }
}

// Entries of 254 are skipped but still count as positions, so the playable ones are 1 and 3. Mode
// 2 has to pass both the trailing and the leading 254 to restart; the other modes halt with the
// position left on the last row read.
TEST(SongEnd, NaturalEndHaltsOrRestartsAtTheFirstPlayableEntry) {
  for (uint8_t mode : {0, 1, 2}) {
    BootSong(Format::XmAmiga, 2);
    SetPattern(0, 2, {});
    SetPattern(1, 2, {});
    SetOrders({254, 0, 254, 1, 254});
    song->initialSpeed = 1;
    replay->songEndMode = mode;
    StartSong();
    std::vector<RowRead> rows = RunRows(8);
    if (mode == 2) {
      EXPECT_EQ(RowList(rows), "1:0 1:1 3:0 3:1 1:0 1:1 3:0 3:1");
      EXPECT_EQ(replay->songEnded, 0);
      EXPECT_EQ(replay->replayHalted, 0);
    } else {
      EXPECT_EQ(RowList(rows), "1:0 1:1 3:0 3:1");
      EXPECT_EQ(replay->songEnded, 1);
      EXPECT_EQ(replay->replayHalted, 1);
      EXPECT_EQ(replay->orderPosition, 3);
      EXPECT_EQ(replay->row, 1);
    }
  }
}

// With nothing playable, the search for an entry has to give up rather than wrap around forever.
TEST(SongEnd, AnOrderListWithoutPlayableEntryReadsNothingAndStaysHalted) {
  BootSong(Format::Mod, 2);
  SetOrders({254, 254});
  StartSong();
  std::vector<RowRead> rows = RunRows(20);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(replay->songEnded, 1);
  EXPECT_EQ(replay->replayHalted, 1);
}

TEST(PositionJump, AJumpThenABreakInOneRowLandsOnTheBreakRowOfTheJumpTarget) {
  BootSong(Format::Mod, 2);
  SetPattern(0, 64, {Fx(0, kFxPositionJump, 2), Fx(0, kFxPatternBreak, 0x05, 1)});
  SetPattern(1, 64, {});
  // Entries 1 and 2 share a pattern, so only the order number tells the jump's target from the
  // next entry: a break that overrode the jump would show 1:5.
  SetOrders({0, 1, 1});
  song->initialSpeed = 1;
  StartSong();
  EXPECT_EQ(RowList(RunRows(2)), "0:0 2:5");
}

}  // namespace
}  // namespace zrv
