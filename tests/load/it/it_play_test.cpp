// IT songs through the replayer: the rows openmpt123 plays, each for as many ticks, whether the
// song has instruments or plays its samples as instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "it_song.h"
#include "platform/machine.h"
#include "player/control/context.h"
#include "player/control/player.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

// Speed A04 and tempo T60 on the first rows, SE2 holding a row three times, C03 into the next
// order's row 3, SB0/SB1 looping rows 3 and 4 once, B02 to a skip entry and on to pattern 2,
// whose C10 lands on row 16 (IT's break row is a plain number, not a decimal pair).
itfix::Module Sequence() {
  itfix::Module m;
  m.samples = {itfix::Sample::LoopedSquare()};
  m.orders = {0, 1, 254, 2, 3, 255};
  using itfix::Cell;
  itfix::Pattern p0, p1, p2, p3;
  p0.rows = 8;
  p0.cells = {Cell{0, 0, 60, 1, -1, 'A', 4}, Cell{1, 0, -1, 0, -1, 'T', 0x60}, Cell{2, 1, 62, 1, -1, 'S', 0xE2},
              Cell{3, 0, -1, 0, -1, 'C', 3}};
  p1.rows = 6;
  p1.cells = {Cell{3, 0, 64, 1, -1, 'S', 0xB0}, Cell{4, 0, -1, 0, -1, 'S', 0xB1}, Cell{5, 1, -1, 0, -1, 'B', 2}};
  p2.rows = 4;
  p2.cells = {Cell{0, 0, 55, 1, -1, 'C', 0x10}};
  p3.rows = 18;
  p3.cells = {Cell{16, 0, 60, 1}};
  m.patterns = {p0, p1, p2, p3};
  return m;
}

// Loads the module under the faithful rules (an IT song plays by its tracker's either way) and
// plays as many ticks as the expected rows last; each row read is listed with its ticks.
std::vector<PlayedRow> Play(const itfix::Module& m, int ticks) {
  itfix::StartSong(m);
  return PlayRows(ticks);
}

TEST(ItPlay, SpeedTempoDelayBreaksLoopsAndJumpsPlayOpenmptsRows) {
  // What openmpt123 plays (rows and their start times: 4 ticks each, at 20 ms and from row 1 at
  // 26 ms a tick, row 0:2 for 12).
  const std::vector<PlayedRow> expected = {{0, 0, 4}, {0, 1, 4}, {0, 2, 12}, {0, 3, 4}, {1, 3, 4}, {1, 4, 4},
                                           {1, 3, 4}, {1, 4, 4}, {1, 5, 4},  {3, 0, 4}, {4, 16, 4}, {4, 17, 4}};
  itfix::Module samples = Sequence();
  itfix::Module instruments = Sequence();
  instruments.flags |= 4;
  instruments.instruments = {itfix::Instrument::Of(1)};
  int ticks = 0;
  for (const PlayedRow& r : expected) ticks += r.ticks;
  EXPECT_EQ(Play(samples, ticks), expected);
  EXPECT_EQ(Play(instruments, ticks), expected);
}

// IT's middle C (note 60) plays at the sample's C5 speed, an octave a 12 notes, with linear and
// with Amiga slides: the frequencies openmpt123 renders (344.5 Hz for a 64-frame loop at 22050 Hz,
// 689 an octave up, 61 for note 30).
TEST(ItPlay, NotesPlayAtTheC5SpeedAnOctaveEveryTwelveNotes) {
  struct Case {
    int note;
    uint32_t c5Speed;
    bool linear;
  } cases[] = {{60, 22050, true}, {72, 22050, true}, {30, 22050, true}, {60, 8363, true}, {67, 44100, true},
               {60, 22050, false}, {72, 22050, false}, {30, 22050, false}, {67, 44100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.note) + " at " + std::to_string(c.c5Speed) + (c.linear ? " linear" : " Amiga"));
    itfix::Module m;
    itfix::Sample s = itfix::Sample::LoopedSquare();
    s.c5Speed = c.c5Speed;
    m.samples = {s};
    m.flags = c.linear ? 1 | 8 : 1;
    m.patterns[0].cells = {itfix::Cell{0, 0, c.note, 1}};
    Play(m, 1);
    const double expected = c.c5Speed * std::exp2((c.note - 60) / 12.0) / 44100;
    const uint32_t step = mix->voice[0].step;  // the fraction in the high word
    EXPECT_NEAR((step & 0xFFFF) + (step >> 16) / 65536.0, expected, expected * 0.003);
  }
}

// A note off without volume envelope: the note plays on, and fades by the instrument's fade-out
// (openmpt123 renders both so: the sample's level is held after the note off, and falls to
// silence with a fade-out of 8).
TEST(ItPlay, ANoteOffWithoutEnvelopePlaysOnAndFadesByTheFadeOut) {
  struct Case {
    const char* what;
    bool instrument;
    uint16_t fadeout;
    bool fades;
  } cases[] = {{"sample", false, 0, false}, {"instrument without fade-out", true, 0, false}, {"fade-out 8", true, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    itfix::Module m;
    m.samples = {itfix::Sample::LoopedSquare()};
    m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}, itfix::Cell{1, 0, 255}};
    if (c.instrument) {
      m.flags |= 4;
      itfix::Instrument ins = itfix::Instrument::Of(1);
      ins.fadeout = c.fadeout;
      m.instruments = {ins};
    }
    Play(m, 6 + 3);  // past the note off, well short of the 128 ticks a fade-out of 8 takes
    EXPECT_TRUE(mix->voice[0].active);
    EXPECT_EQ(replay->channel[0].keyReleased, 1);
    const int faded = 65535 - replay->channel[0].fadeLevel;
    if (c.fades) {
      EXPECT_GT(faded, 0);
      EXPECT_LT(faded, 65535);
      EXPECT_EQ(faded % (8 * 64), 0);  // IT's 8 of 1024 a tick
    } else {
      EXPECT_EQ(faded, 0);
    }
  }
}

}  // namespace
}  // namespace zrv
