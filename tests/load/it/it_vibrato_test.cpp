// IT's vibrato tick by tick and its sample offsets, each as openmpt123 renders the same crafted
// song of a looped 32-frame sine (measured with tests/load/it/probe_ticks.py).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "it_song.h"
#include "platform/machine.h"
#include "player/replay/it_effects.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using itfix::Cell;

constexpr uint16_t kItEffects = 1 | 8, kOldEffects = 1 | 8 | 16;

// The pitch the channel plays after each tick, in 64ths of a semitone from its note's.
std::vector<int> PitchOffsets(std::vector<Cell> cells, uint16_t flags, int ticks) {
  itfix::Module m;
  m.samples = {itfix::Sample::LoopedSquare()};
  m.flags = flags;
  m.patterns[0].cells = std::move(cells);
  EXPECT_EQ(itfix::LoadSong(m), 0);
  testing::StartLoadedSong(44100, 0);
  std::vector<int> offsets;
  for (int t = 0; t < ticks; ++t) {
    testing::Tick();
    const ChannelState& ch = replay->channel[0];
    const uint32_t plain = ch.itFrequency;
    ApplyPitch(0, ch.pitch);  // the note's own frequency, then the tick's back
    const uint32_t note = replay->channel[0].itFrequency;
    offsets.push_back(int(std::lround(768 * std::log2(double(plain) / note))));
    replay->channel[0].itFrequency = plain;
  }
  return offsets;
}

// H44 on rows 0..2, a note on row 2, none on row 3, at speed 6: openmpt123 moves IT's vibrato on
// every tick, the row's first too, upwards first and a quarter semitone deep; a note starts it
// again and a row without it plays the note's pitch at once. Old effects: twice as deep,
// downwards first, and the row's first tick keeps the pitch of the tick before.
TEST(ItVibrato, MovesOnEveryTickUpFirstAndOldEffectsDoubleAndHoldTheRowsFirstTick) {
  const std::vector<Cell> cells = {Cell{0, 0, 60, 1, -1, 'H', 0x44}, Cell{1, 0, -1, 0, -1, 'H', 0},
                                   Cell{2, 0, 60, 1, -1, 'H', 0}, Cell{3, 0, -1, 0, -1, 0, 0}};
  struct Case {
    const char* what;
    uint16_t flags;
    std::vector<int> expected;
  } cases[] = {
      {"IT effects", kItEffects,
       {6, 11, 14, 16, 14, 11, 6, 0, -6, -11, -14, -16, 6, 11, 14, 16, 14, 11, 0}},
      {"old effects", kOldEffects,
       {0, -12, -22, -28, -32, -28, -28, -22, -12, 0, 12, 22, 0, -12, -22, -28, -32, -28, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PitchOffsets(cells, c.flags, int(c.expected.size())), c.expected);
  }
}

// S31 ramps down from the top (a quarter semitone at H44), S32 is a square of the top and the
// middle, as openmpt123 plays them; the waveform stays set for the rows after.
TEST(ItVibrato, RampAndSquareWaveformsSwingAsOpenmpts) {
  struct Case {
    const char* what;
    uint8_t waveform;
    std::vector<int> expected;  // rows 0 and 1
  } cases[] = {
      {"ramp down", 0x31, {14, 12, 10, 8, 6, 4, 2, 0, -2, -4, -6, -8}},
      {"square", 0x32, {16, 16, 16, 16, 16, 16, 16, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Cell> cells = {Cell{0, 0, 60, 1, -1, 'S', c.waveform}, Cell{0, 1, -1, 0, -1, 0, 0},
                                     Cell{1, 0, -1, 0, -1, 'H', 0x44}, Cell{2, 0, -1, 0, -1, 'H', 0}};
    const std::vector<int> v = PitchOffsets(cells, kItEffects, 18);
    EXPECT_EQ(std::vector<int>(v.begin() + 6, v.end()), c.expected);
  }
}

// Oxx with SAy's third byte, and an offset at or past the sample's end: openmpt123 plays such a
// note from the start, or, under old effects, from the end (silence).
TEST(ItSampleOffset, TakesTheThirdByteAndStartsAtTheStartOrUnderOldEffectsAtTheEndPastIt) {
  struct Case {
    const char* what;
    bool oldEffects;
    uint8_t high;
    uint16_t offset;  // frames, as Oxx × 256
    uint8_t bits;
    int32_t length;  // bytes
    uint32_t expected;
  } cases[] = {
      {"inside", false, 0, 0x100, 8, 0x300, 0x100},
      {"inside, 16-bit", false, 0, 0x100, 16, 0x300, 0x200},
      {"third byte", false, 1, 0x200, 8, 0x20000, 0x10200},
      {"at the end", false, 0, 0x300, 8, 0x300, 0},
      {"past the end", false, 1, 0x100, 16, 0x300, 0},
      {"at the end, old effects", true, 0, 0x300, 8, 0x300, 0x300},
      {"past the end, old effects", true, 2, 0, 16, 0x300, 0x300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    itfix::Module m;
    m.samples = {itfix::Sample{}};
    m.samples[0].data.assign(64, 0);
    m.flags = c.oldEffects ? kOldEffects : kItEffects;
    ASSERT_EQ(itfix::LoadSong(m), 0);
    ChannelState ch;
    ch.itOffsetHigh = c.high;
    replay->sampleOffset = c.offset;
    SampleHeader s;
    s.bits = c.bits;
    s.length = c.length;
    EXPECT_EQ(ItSampleOffsetBytes(ch, s), c.expected);
  }
}

}  // namespace
}  // namespace zrv
