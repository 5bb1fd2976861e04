// The 669 replay rules: the speed set at row 0 of every order entry from the per-order table, the
// break row, portamento and vibrato running until a new note, the tone portamento turning upward at
// its target. Each is set against the same song played by the MOD rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

Cell At(uint8_t row, uint8_t note, int effect = -1, uint8_t parameter = 0) {
  return Cell{row, 0, note, uint8_t(note == kNoNote ? kNoInstrument : 0), kNoVolume, effect, parameter};
}

// One 64-row pattern per entry of patterns, orders naming them, speeds and break rows per order as
// the 669 loader leaves them (or, with is669 false, the same song by the MOD rules).
void Song669(bool is669, const std::vector<std::vector<Cell>>& patterns, const std::vector<int>& orders,
             const std::vector<uint8_t>& speeds, const std::vector<uint8_t>& breaks) {
  BootSong(Format::Mod, 8);
  SetFormat(is669 ? ModuleKind::Six69 : ModuleKind::Mod);
  AddSample(SampleShape{std::vector<int8_t>(256, 20), 0, 256});
  for (size_t p = 0; p < patterns.size(); ++p) SetPattern(uint8_t(p), 64, patterns[p]);
  SetOrders(orders);
  if (is669) {
    for (size_t o = 0; o < orders.size(); ++o) {
      song->patternLastRow[o] = speeds[o];
      song->orderLastRow[o] = breaks[o];
    }
  }
  song->initialSpeed = speeds[0];
  StartSong();
}

// Ticks between the row reads of the rows listed (order:row → ticks until the next row).
std::vector<int> TicksPerRow(const std::vector<RowRead>& rows) {
  std::vector<int> ticks;
  for (size_t i = 1; i < rows.size(); ++i) ticks.push_back(rows[i].tick - rows[i - 1].tick);
  return ticks;
}

TEST(Replay669, EveryOrderEntryStartsWithItsOwnSpeed) {
  // Pattern 0 sets speed 4 on row 1 (command 5); the next order entry sets its own speed again.
  Song669(true, {{At(1, kNoNote, 0x0F, 4)}, {}}, {0, 1, 0}, {2, 3, 5}, {63, 63, 63});
  // ticks[i]: how long row i lasts; rows 0..63 are order 0, 64..127 order 1, then order 2.
  std::vector<int> ticks = TicksPerRow(RunRows(2 + 2 + 63 * 4 + 64 * 3 + 5 + 4 + 1));
  ASSERT_GE(ticks.size(), 130u);
  EXPECT_EQ(ticks[0], 2);    // order 0, row 0: speed 2
  EXPECT_EQ(ticks[1], 4);    // row 1 sets speed 4 for the rest of the pattern
  EXPECT_EQ(ticks[63], 4);
  EXPECT_EQ(ticks[64], 3);   // order 1 plays at its own speed 3
  EXPECT_EQ(ticks[127], 3);
  EXPECT_EQ(ticks[128], 5);  // order 2, row 0: speed 5, until row 1 sets 4 again
  EXPECT_EQ(ticks[129], 4);

  // By the MOD rules the speed set in a pattern stays.
  Song669(false, {{At(1, kNoNote, 0x0F, 4)}, {}}, {0, 1, 0}, {2, 3, 5}, {63, 63, 63});
  ticks = TicksPerRow(RunRows(2 + 2 + 127 * 4 + 8));
  ASSERT_GE(ticks.size(), 130u);
  EXPECT_EQ(ticks[64], 4);
  EXPECT_EQ(ticks[128], 4);
}

TEST(Replay669, APatternEndsAfterItsBreakRow) {
  const std::vector<int> orders = {0, 0, 0, 0, 0};
  Song669(true, {{}}, orders, {1, 1, 1, 1, 1}, {63, 63, 63, 15, 63});
  std::vector<RowRead> rows = RunRows(64 * 4 + 16 + 10);
  ASSERT_GT(rows.size(), size_t(64 * 3 + 17));
  EXPECT_EQ(RowList({rows[64 * 3 + 15], rows[64 * 3 + 16]}), "3:15 4:0");
  EXPECT_EQ(RowList({rows[63], rows[64]}), "0:63 1:0");  // 63 is the last row: no break

  Song669(false, {{}}, orders, {1, 1, 1, 1, 1}, {63, 63, 63, 15, 63});
  rows = RunRows(64 * 4);
  EXPECT_EQ(RowList({rows[64 * 3 + 15], rows[64 * 3 + 16]}), "3:15 3:16");
}

// A portamento set on row 0 goes on over rows without notes, until the next note.
TEST(Replay669, PortamentoRunsUntilANewNote) {
  const std::vector<Cell> cells = {At(0, 48, 0x01, 2), At(3, 50)};
  for (bool is669 : {true, false}) {
    Song669(is669, {cells}, {0}, {3, 3}, {63});
    Tick(3);
    const uint16_t start = replay->channel[0].pitch;
    Tick(3 * 3 - 1);  // rows 0..2 with their effect ticks; row 3 is read on the next tick
    EXPECT_EQ(replay->channel[0].pitch, uint16_t(start + (is669 ? 3 * 2 * 8 : 2 * 8))) << is669;
    Tick();
    const uint16_t note = replay->channel[0].pitch;
    EXPECT_EQ(note, uint16_t(kAmigaPitchBase - periodTable[50])) << is669;
    EXPECT_EQ(replay->channel[0].portaOn, 0) << is669;
  }
}

TEST(Replay669, VibratoRunsUntilANewNote) {
  const std::vector<Cell> cells = {At(0, 48, 0x04, 0x88), At(6, 50)};
  Song669(true, {cells}, {0}, {3}, {63});
  Tick(3 + 5 * 3);
  EXPECT_EQ(replay->channel[0].vibratoOn, 1);
  EXPECT_EQ(replay->channel[0].vibratoEnding, 0);
  Tick(3);  // row 6: the new note ends it
  EXPECT_EQ(replay->channel[0].vibratoOn, 0);

  // By the MOD rules it runs out within the rows without vibrato.
  Song669(false, {cells}, {0}, {3}, {63});
  Tick(3 + 5 * 3);
  EXPECT_EQ(replay->channel[0].vibratoOn, 0);
}

// A tone portamento down reaching its target turns upward in 669 and keeps going.
TEST(Replay669, ATonePortamentoTurnsUpwardAtItsTarget) {
  const std::vector<Cell> cells = {At(0, 50), At(1, 49, 0x03, 0x0F)};
  for (bool is669 : {true, false}) {
    Song669(is669, {cells}, {0}, {6}, {63});
    Tick(6 + 6);
    const uint16_t target = uint16_t(kAmigaPitchBase - periodTable[49]);
    std::vector<uint16_t> pitches;
    for (int t = 0; t < 5; ++t) {
      Tick();
      pitches.push_back(replay->channel[0].pitch);
    }
    // The two notes lie 92 pitch units apart: the second effect tick reaches the target.
    const uint16_t from = uint16_t(kAmigaPitchBase - periodTable[50]);
    EXPECT_EQ(from - target, 92);
    EXPECT_EQ(pitches[0], from - 60) << is669;
    EXPECT_EQ(pitches[1], target) << is669;
    if (is669) {
      EXPECT_EQ(pitches[2], target + 60);
      EXPECT_EQ(pitches[4], target + 3 * 60);
      EXPECT_EQ(replay->channel[0].portaOn, 1);
    } else {
      EXPECT_EQ(pitches[4], target);
      EXPECT_EQ(replay->channel[0].portaOn, 0);
    }
  }
}

}  // namespace
}  // namespace zrv
