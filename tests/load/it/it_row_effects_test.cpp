// IT's effects that count ticks, tick by tick as openmpt123 renders the same crafted songs: the
// retrigger's count across rows and its volume changes, the ticks S6x adds to a row, and the note
// cut on the row's first tick, at speed 1 too.
#include <gtest/gtest.h>

#include <vector>

#include "it_song.h"
#include "platform/machine.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using itfix::Cell;
using itfix::OneSampleSong;

int VoiceVolume() { return mix->voiceVolume[0]; }
int RowsRead() { return int(replay->rowsRead); }

struct Case {
  const char* what;
  uint8_t speed;
  std::vector<Cell> cells;
  std::vector<int> expected;
};

Cell Note(int row, int volume, char command = 0, uint8_t info = 0) { return Cell{row, 0, 60, 1, volume, command, info}; }
Cell Command(int row, char command, uint8_t info, int channel = 0) { return Cell{row, channel, -1, 0, -1, command, info}; }

// Q93 from volume 20 adds 1 every third tick. openmpt123 counts the ticks on from row to row
// (the rows' first ticks too) and holds the count on a row without Q; a note on a row with Q
// counts afresh, a note without Q does not.
TEST(ItRowEffects, RetriggerCountsItsTicksAcrossRows) {
  const Case cases[] = {
      {"across rows", 5, {Note(0, 20, 'Q', 0x93), Command(1, 'Q', 0), Command(2, 'Q', 0)},
       {20, 20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 23, 24, 24, 24, 24, 24}},
      {"held on a row without Q", 5, {Note(0, 20, 'Q', 0x93), Command(2, 'Q', 0x93), Command(3, 'Q', 0)},
       {20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22, 23, 23, 23, 24}},
      {"a note with Q counts afresh", 5, {Note(0, 20, 'Q', 0x93), Note(1, 20, 'Q', 0x93)},
       {20, 20, 20, 21, 21, 20, 20, 20, 21, 21, 21, 21}},
      {"a note without Q keeps the count", 5, {Note(0, 20, 'Q', 0x93), Note(1, 20), Command(2, 'Q', 0x93)},
       {20, 20, 20, 21, 21, 20, 20, 20, 20, 20, 20, 21, 21, 21, 22}},
      {"y 0 as 1, recalled", 5, {Note(0, 20, 'Q', 0x90), Command(1, 'Q', 0)},
       {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29}},
      {"nothing to recall", 3, {Note(0, 20, 'Q', 0)}, {20, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(itfix::EachTick(OneSampleSong(c.cells, c.speed), int(c.expected.size()), VoiceVolume), c.expected);
  }
}

// Every x of Qx1, as openmpt123 plays them: steps of 1 to 16 either way, 8 none, and the scales
// (6: 5/8, 7: 1/2, E: 3/2, F: 2) worked in quarters of a volume step, which carry on from
// retrigger to retrigger.
TEST(ItRowEffects, RetriggerChangesTheVolumeByX) {
  const Case cases[] = {
      {"steps", 3,
       {Note(0, 32, 'Q', 0x81), Command(1, 'Q', 0x51), Note(2, 10, 'Q', 0xD1), Note(3, 32, 'Q', 0x31),
        Command(4, 'Q', 0x21), Command(5, 'Q', 0x11)},
       {32, 32, 32, 16, 0, 0, 10, 26, 42, 32, 28, 24, 22, 20, 18, 17, 16, 15}},
      {"scales", 4, {Note(0, 60, 'Q', 0x61), Command(1, 'Q', 0x71), Note(2, 10, 'Q', 0xE1), Command(3, 'Q', 0xF1)},
       {60, 37, 23, 14, 7, 3, 1, 0, 10, 15, 22, 33, 64, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(itfix::EachTick(OneSampleSong(c.cells, c.speed), int(c.expected.size()), VoiceVolume), c.expected);
  }
}

// The retrigger starts the sample again and keeps the pitch a portamento has reached.
TEST(ItRowEffects, RetriggerRestartsTheSampleAtItsPitch) {
  itfix::StartSong(OneSampleSong({Note(0, 32, 'F', 0x08), Command(1, 'Q', 0x02)}, 4));
  zrv::testing::Tick(1);
  const uint32_t start = mix->voice[0].position;
  zrv::testing::Tick(3);
  const uint32_t step = mix->voice[0].step;
  mix->voice[0].position = start + 10;  // the ticks' mixing would have moved it on
  zrv::testing::Tick(1);
  EXPECT_EQ(mix->voice[0].position, start + 10);
  zrv::testing::Tick(1);  // the retrigger on the row's second tick
  EXPECT_EQ(mix->voice[0].position, start);
  EXPECT_EQ(mix->voice[0].step, step);
}

// S6x: openmpt123 plays the row x ticks longer, adds up the S6x of every channel, and repeats
// the longer row under SEx.
TEST(ItRowEffects, FinePatternDelayAddsTicksToTheRow) {
  const Case cases[] = {
      {"S62", 3, {Note(0, 32, 'S', 0x62), Note(1, 16)}, {1, 1, 1, 1, 1, 2, 2, 2, 3}},
      {"in two channels", 3, {Note(0, 32, 'S', 0x62), Command(0, 'S', 0x61, 1), Note(1, 16)}, {1, 1, 1, 1, 1, 1, 2, 2, 2, 3}},
      {"with SE1", 3, {Note(0, 32, 'S', 0x62), Command(0, 'S', 0xE1, 1), Note(1, 16)}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3}},
      {"S60", 3, {Note(0, 32, 'S', 0x60), Note(1, 16)}, {1, 1, 1, 2, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(itfix::EachTick(OneSampleSong(c.cells, c.speed), int(c.expected.size()), RowsRead), c.expected);
  }
}

// The note cut ^^^ silences the note on its row's first tick, at speed 1 and beside any command
// too, and on the tick an SDx delays it to; SC0 cuts where
// SC1 does, and an SCx or SDx of x at or past the speed never acts (openmpt123 alike).
TEST(ItRowEffects, NoteCutsOnTheTicksImpulseTrackerCutsOn) {
  const Case cases[] = {
      {"^^^ at speed 1", 1, {Note(0, 32), Cell{1, 0, 254}, Note(2, 32), Note(3, 32, 'S', 0xC0), Note(4, 32, 'S', 0xC1)},
       {32, 0, 32, 32, 32}},
      {"^^^ at speed 4", 4, {Note(0, 32), Cell{1, 0, 254}}, {32, 32, 32, 32, 0, 0}},
      {"^^^ beside a command, and delayed by SD2", 4,
       {Note(0, 32), Cell{1, 0, 254, 0, -1, 'D', 0x01}, Note(2, 32), Cell{3, 0, 254, 0, -1, 'S', 0xD2}},
       {32, 32, 32, 32, 0, 0, 0, 0, 32, 32, 32, 32, 32, 32, 0, 0}},
      {"SCx", 4, {Note(0, 32, 'S', 0xC0), Note(1, 32, 'S', 0xC3), Note(2, 32, 'S', 0xC4), Note(3, 32, 'S', 0xC9)},
       {32, 0, 0, 0, 32, 32, 32, 0, 32, 32, 32, 32, 32, 32, 32, 32}},
      {"SDx", 4, {Note(0, 32), Note(1, 16, 'S', 0xD3), Note(2, 16, 'S', 0xD4), Note(3, 16, 'S', 0xD9)},
       {32, 32, 32, 32, 32, 32, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(itfix::EachTick(OneSampleSong(c.cells, c.speed), int(c.expected.size()), VoiceVolume), c.expected);
  }
}

}  // namespace
}  // namespace zrv

namespace zrv {
namespace {

// Pattern loops and row delays at speed 1, each row's note at its own volume (the volume per tick
// shows the rows played), as openmpt123 plays them: loops in two channels each with its own
// start, a finished loop starting again on the row after it (a second SB1 there goes on), SB
// with SE on its row looping the delayed row, and the first SEx of a row (SE0 too) its delay.
TEST(ItRowEffects, LoopsAndRowDelaysAsImpulseTrackerPlaysThem) {
  auto row = [](int r, int volume, uint8_t info = 0) { return Cell{r, 0, 60, 1, volume, info ? 'S' : char(0), info}; };
  auto second = [](int r, uint8_t info) { return Command(r, 'S', info, 1); };
  const Case cases[] = {
      {"loops in two channels", 1, {row(0, 10), second(0, 0xB0), row(1, 20), row(2, 30, 0xB1), second(3, 0xB2), row(4, 40)},
       {10, 20, 30, 10, 20, 30, 30, 10, 20, 30, 30, 10, 20, 30, 30, 40, 40}},
      {"a finished loop starts on the row after", 1, {row(0, 10), row(1, 20, 0xB0), row(2, 30, 0xB2), row(3, 40, 0xB1), row(4, 50)},
       {10, 20, 30, 20, 30, 20, 30, 40, 40, 50}},
      {"SB beside SE", 1, {row(0, 10, 0xB0), row(1, 20, 0xE1), second(1, 0xB1), row(2, 30)}, {10, 20, 20, 10, 20, 20, 30, 30}},
      {"SE2 before SE1", 1, {row(0, 10, 0xE2), second(0, 0xE1), row(1, 20), row(2, 30)}, {10, 10, 10, 20, 30}},
      {"SE1 before SE2", 1, {row(0, 10, 0xE1), second(0, 0xE2), row(1, 20), row(2, 30)}, {10, 10, 20, 30}},
      {"SE0 before SE2", 1, {row(0, 10, 0xE0), second(0, 0xE2), row(1, 20), row(2, 30)}, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(itfix::EachTick(OneSampleSong(c.cells, c.speed), int(c.expected.size()), VoiceVolume), c.expected);
  }
}

}  // namespace
}  // namespace zrv
