// IT's effects tick by tick: tremor and tremolo over the volume the channel keeps, the tempo
// slides, the commands' memories across patterns and the volume column's pitch commands, each as
// openmpt123 renders the same crafted song.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {
namespace {

using namespace testing;
using itfix::Cell;

itfix::Module OneSampleSong(std::vector<Cell> cells, uint8_t speed = 6) {
  itfix::Module m;
  m.samples = {itfix::Sample::LoopedSquare()};
  m.speed = speed;
  m.patterns[0].cells = std::move(cells);
  return m;
}

// Loads the song and plays it tick by tick from its first row, taking one value after each tick.
std::vector<int> EachTick(const itfix::Module& m, int ticks, const std::function<int()>& value) {
  testfiles::ScratchDir dir;
  const std::vector<uint8_t> bytes = itfix::Build(m);
  std::ofstream(dir.Path() / "song.it", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  EXPECT_EQ(LoadModule(dir.Path().string(), "song.it"), 0);
  StartLoadedSong(44100, 0);
  std::vector<int> values;
  for (int t = 0; t < ticks; ++t) {
    Tick();
    values.push_back(value());
  }
  return values;
}

int VoiceVolume() { return mix->voiceVolume[0]; }

// I21 on rows 0..2 (I00 recalling it), none on row 3, I31 on row 4, at speed 4 and volume 32:
// openmpt123 counts tremor on every tick, the row's first too, and goes on with its count from
// row to row; a row without it plays the note at its volume. Old effects add a tick to each phase.
TEST(ItEffects, TremorCountsEveryTickAcrossRowsAndLeavesTheVolume) {
  const std::vector<Cell> cells = {Cell{0, 0, 60, 1, 32, 'I', 0x21}, Cell{1, 0, -1, 0, -1, 'I', 0},
                                   Cell{2, 0, -1, 0, -1, 'I', 0}, Cell{4, 0, -1, 0, -1, 'I', 0x31}};
  struct Case {
    const char* what;
    uint16_t flags;
    std::vector<int> expected;
  } cases[] = {
      {"IT effects", 1 | 8, {32, 32, 0, 32, 32, 0, 32, 32, 0, 32, 32, 0, 32, 32, 32, 32, 32, 32, 32, 0, 32}},
      {"old effects", 1 | 8 | 16, {32, 32, 32, 0, 0, 32, 32, 32, 0, 0, 32, 32, 32, 32, 32, 32, 32, 0, 0, 32, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    itfix::Module m = OneSampleSong(cells, 4);
    m.flags = c.flags;
    EXPECT_EQ(EachTick(m, int(c.expected.size()), VoiceVolume), c.expected);
  }
}

// R48 on four rows of 8 ticks at volume 32: openmpt123 swings the volume about 15.5 either way
// (2 × the depth), a period of 16 ticks that goes on through the rows' first ticks, and the
// note is back at 32 on the row after.
TEST(ItEffects, TremoloSwingsTwiceItsDepthAndMovesOnAtEachRowsFirstTick) {
  itfix::Module m = OneSampleSong({Cell{0, 0, 60, 1, 32, 'R', 0x48}, Cell{1, 0, -1, 0, -1, 'R', 0},
                                   Cell{2, 0, -1, 0, -1, 'R', 0}, Cell{3, 0, -1, 0, -1, 'R', 0}},
                                  8);
  const std::vector<int> v = EachTick(m, 33, VoiceVolume);
  EXPECT_EQ(v[0], 32);
  EXPECT_EQ(v[4], 47);   // the crest, a quarter period in
  EXPECT_EQ(v[12], 17);  // the trough
  EXPECT_EQ(v[8], 32);   // half a period on at row 1's first tick
  EXPECT_EQ(v[16], 32);
  EXPECT_EQ(v[20], 47);  // the next period, over rows 2 and 3
  EXPECT_EQ(v[32], 32);  // row 4: no tremolo
}

// T1x and T0x slide the tempo on each tick after the row's first, T00 repeats the last
// slide, and the tempo stays within 32..255.
TEST(ItEffects, TempoSlidesMoveTheTempoEachTickWithTheirMemory) {
  struct Case {
    const char* what;
    uint8_t tempo;
    std::vector<uint8_t> infos;  // rows 0, 1, ...
    int expected;
  } cases[] = {
      {"up by 4 on 5 ticks", 125, {0x14}, 145},
      {"up, then T00 repeats it", 125, {0x14, 0x00}, 165},
      {"down by 3, then T00 repeats it", 125, {0x03, 0x00}, 95},
      {"down to 32 and no further", 40, {0x0F}, 32},
      {"up to 255 and no further", 250, {0x1F}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Cell> cells = {Cell{0, 0, 60, 1}};
    for (size_t r = 0; r < c.infos.size(); ++r) cells.push_back(Cell{int(r), 1, -1, 0, -1, 'T', c.infos[r]});
    itfix::Module m = OneSampleSong(cells);
    m.tempo = c.tempo;
    const std::vector<int> tempos = EachTick(m, 6 * int(c.infos.size()), [] { return int(replay->tempo); });
    EXPECT_EQ(tempos.back(), c.expected);
  }
}

// Memories the channel keeps from pattern to pattern: D00 at the top of the next pattern slides
// as the D before it; E, F and G share one (F08 then G00 slides the tone portamento at 8) unless
// the song asks for compatible Gxx; the volume column's f and e are four of F's units and set that
// memory; its a b c d share one of their own, which D does not set but c and d set D's.
TEST(ItEffects, MemoriesHoldAcrossPatternsAndEfgShareOne) {
  auto Song = [](std::vector<Cell> first, std::vector<Cell> second, uint16_t flags = 1 | 8) {
    itfix::Module m = OneSampleSong(first);
    m.flags = flags;
    m.patterns[0].rows = 1;
    itfix::Pattern p;
    p.rows = 4;
    p.cells = std::move(second);
    m.patterns.push_back(p);
    m.orders = {0, 1, 255};
    return m;
  };
  auto volume = [] { return int(replay->channel[0].channelVolume); };
  auto pitch = [] { return int(replay->channel[0].pitch); };
  auto tonePortaStep = [] { return int(replay->channel[0].tonePortaStep); };
  struct Case {
    const char* what;
    itfix::Module song;
    std::function<int()> value;
    int tick, expected;
  } cases[] = {
      {"D04, then D00 in the next pattern", Song({Cell{0, 0, 60, 1, 40, 'D', 0x04}}, {Cell{0, 0, -1, 0, -1, 'D', 0}}),
       volume, 11, 40 - 4 * 10},
      {"F08, then E00 slides down by 8", Song({Cell{0, 0, 60, 1, -1, 'F', 0x08}}, {Cell{0, 0, -1, 0, -1, 'E', 0}}),
       pitch, 11, 60 * 64},
      {"F08, then G00 at 8", Song({Cell{0, 0, 60, 1, -1, 'F', 0x08}}, {Cell{0, 0, 48, 1, -1, 'G', 0}}),
       tonePortaStep, 7, 4 * 8},
      {"F08, then G00 under compatible Gxx keeps G's own (none)",
       Song({Cell{0, 0, 60, 1, -1, 'G', 0x02}, Cell{0, 1, -1, 0, -1, 'A', 6}},
            {Cell{0, 0, -1, 0, -1, 'F', 0x08}, Cell{1, 0, 48, 1, -1, 'G', 0}}, 1 | 8 | 32),
       tonePortaStep, 13, 4 * 2},
      {"volume column f2 slides up by 8, then F00 as much", Song({Cell{0, 0, 60, 1, 117}}, {Cell{0, 0, -1, 0, -1, 'F', 0}}),
       pitch, 11, 60 * 64 + 10 * 32},
      {"volume column e1 after F08", Song({Cell{0, 0, 60, 1, -1, 'F', 0x08}}, {Cell{0, 0, -1, 0, 106}}),
       pitch, 11, 60 * 64 + 5 * 32 - 5 * 16},
      {"D04, then volume column d0 has no memory of its own yet",
       Song({Cell{0, 0, 60, 1, 40, 'D', 0x04}}, {Cell{0, 0, -1, 0, 95}}), volume, 11, 40 - 4 * 5},
      {"volume column d2, D08, then d0 slides by 2",
       Song({Cell{0, 0, 60, 1, 97}}, {Cell{0, 0, -1, 0, -1, 'D', 0x08}, Cell{1, 0, -1, 0, 95}}), volume, 17,
       64 - 2 * 5 - 8 * 5 - 2 * 5},
      {"volume column b3, then a0 slides up by 3 (one memory for a b c d)",
       Song({Cell{0, 0, 60, 1, 40}}, {Cell{0, 0, -1, 0, 78}, Cell{1, 0, -1, 0, 65}}), volume, 17, 40 - 3 + 3},
      {"volume column c4, d0, then D00 slides down by 4",
       Song({Cell{0, 0, 60, 1, 32}}, {Cell{0, 0, -1, 0, 89}, Cell{1, 0, -1, 0, 95}, Cell{2, 0, -1, 0, -1, 'D', 0}}),
       volume, 23, 32 + 4 * 5 - 4 * 5 - 4 * 5},
      {"volume column b3, then D00 has no memory", Song({Cell{0, 0, 60, 1, 40}}, {Cell{0, 0, -1, 0, 78}, Cell{1, 0, -1, 0, -1, 'D', 0}}),
       volume, 17, 40 - 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EachTick(c.song, c.tick + 1, c.value)[size_t(c.tick)], c.expected);
  }
}

// The volume column's g takes IT's speeds (g3 is G08) into G's memory, and h sets the vibrato's
// depth in H's units, taking H's speed.
TEST(ItEffects, VolumeColumnPortamentoAndVibratoTakeItsTables) {
  itfix::Module g = OneSampleSong({Cell{0, 0, 60, 1}, Cell{1, 0, 72, 1, 196}, Cell{2, 0, 60, 1, -1, 'G', 0}});
  const std::vector<int> steps = EachTick(g, 13, [] { return int(replay->channel[0].tonePortaStep); });
  EXPECT_EQ(steps[6], 4 * 8);
  EXPECT_EQ(steps[12], 4 * 8);
  itfix::Module h = OneSampleSong({Cell{0, 0, 60, 1, -1, 'H', 0x51}, Cell{1, 0, -1, 0, 206}});
  const std::vector<int> depths = EachTick(h, 7, [] {
    return 100 * replay->channel[0].itVibratoSpeed + replay->channel[0].itVibratoDepth;
  });
  EXPECT_EQ(depths[0], 500 + 4);
  EXPECT_EQ(depths[6], 500 + 4 * 3);
}

}  // namespace
}  // namespace zrv
