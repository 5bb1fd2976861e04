// IT's tremolo waveforms (S4x), its panbrello (Y with S5x's waveforms) and its arpeggio, tick by
// tick as openmpt123 renders the same crafted songs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "it_song.h"
#include "platform/machine.h"
#include "player/mix/states.h"
#include "player/replay/states.h"

namespace zrv {
namespace {

using itfix::Cell;
using itfix::OneSampleSong;

Cell Command(int row, char command, uint8_t info) { return Cell{row, 0, -1, 0, -1, command, info}; }

// The ticks from the second row on (row 0 sets the waveform up).
std::vector<int> FromTick(std::vector<int> v, int first) { return {v.begin() + first, v.end()}; }

// R84 at speed 8 from volume 32 after S4x: openmpt123 swings the volume 2 × the depth by the
// waveform from the row's first tick on, 8 ticks a period: the ramp from its top down, the square
// 8 up for half its period, the sine as before.
TEST(ItWaveforms, TremoloTakesS4xsWaveform) {
  struct Case {
    uint8_t s4;
    std::vector<int> expected;
  } cases[] = {
      {0x41, {40, 38, 36, 34, 32, 30, 28, 26, 40, 38}},
      {0x42, {40, 40, 40, 40, 32, 32, 32, 32, 40, 40}},
      {0x40, {32, 37, 39, 37, 32, 27, 25, 27, 32, 37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.s4));
    itfix::Module m = OneSampleSong({Cell{0, 0, 60, 1, 32, 'S', c.s4}, Command(1, 'R', 0x84), Command(2, 'R', 0)}, 8);
    const std::vector<int> v = itfix::EachTick(m, 8 + int(c.expected.size()), [] { return int(mix->voiceVolume[0]); });
    EXPECT_EQ(FromTick(v, 8), c.expected);
  }
}

// Y88 at speed 8 (S50 sine, S51 ramp down, S52 square with Y8F then Y40): openmpt123 swings the
// pan 2 × the depth in IT's pan units (4 × in the song's) over 256 positions, moving on at the
// first tick of a row that goes on with it too, Y40 keeping the depth; the pan holds where the
// panbrello left it on the rows after, until a new note.
TEST(ItWaveforms, PanbrelloSwingsThePanAndHoldsWhereItEnds) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::vector<int> expected;  // the pan offset from the row with Y on, in song pan units
  } cases[] = {
      {"sine", {Cell{0, 0, 60, 1, 32}, Command(1, 'Y', 0x88), Command(2, 'Y', 0)},
       {0, 6, 12, 18, 22, 26, 29, 31, 32, 31, 29, 26, 22, 18, 12, 6, 6, 6}},
      {"ramp down", {Cell{0, 0, 60, 1, 32, 'S', 0x51}, Command(1, 'Y', 0x88), Command(2, 'Y', 0)},
       {32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 2, 2}},
      {"square, Y40 keeps the depth", {Cell{0, 0, 60, 1, 32, 'S', 0x52}, Command(1, 'Y', 0x8F), Command(2, 'Y', 0x40)},
       {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60}},
      {"a new note ends the held pan", {Cell{0, 0, 60, 1, 32, 'S', 0x52}, Command(1, 'Y', 0x8F), Cell{2, 0, 60, 1, 32}},
       {60, 60, 60, 60, 60, 60, 60, 60, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> v = itfix::EachTick(OneSampleSong(c.cells, 8), 8 + int(c.expected.size()),
                                               [] { return int(replay->channel[0].itPanbrelloOffset); });
    EXPECT_EQ(FromTick(v, 8), c.expected);
  }
}

// J47 then J00 and J30 at speeds 6 and 4: openmpt123 plays the note, +4, +7 by the tick in the
// row, the note itself on each row's first tick, and the note alone on the row after.
TEST(ItWaveforms, ArpeggioCountsFromEachRowsFirstTick) {
  struct Case {
    uint8_t speed;
    std::vector<Cell> cells;
    std::vector<int> expected;  // semitones over the note
  } cases[] = {
      {6, {Cell{0, 0, 60, 1, 32, 'J', 0x47}, Command(1, 'J', 0)}, {0, 4, 7, 0, 4, 7, 0, 4, 7, 0, 4, 7, 0, 0}},
      {4, {Cell{0, 0, 60, 1, 32, 'J', 0x47}, Command(1, 'J', 0), Command(2, 'J', 0x30)}, {0, 4, 7, 0, 0, 4, 7, 0, 0, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.speed));
    const std::vector<int> v = itfix::EachTick(OneSampleSong(c.cells, c.speed), int(c.expected.size()),
                                               [] { return int(replay->channel[0].itFrequency); });
    for (size_t t = 0; t < v.size(); ++t) {
      EXPECT_NEAR(v[t], v[0] * std::pow(2.0, c.expected[t] / 12.0), 2) << "tick " << t;
    }
  }
}

}  // namespace
}  // namespace zrv
