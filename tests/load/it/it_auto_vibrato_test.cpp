// IT samples' auto-vibrato through the replayer: the pitch of each tick, in 1/64 semitones, as
// openmpt123 renders it (frequencies measured 20 ms window by window, one window a tick).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "player/control/player.h"
#include "player/mix/states.h"
#include "player/replay/it_auto_vibrato.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

// A looped 64-frame sine at middle C, with the vibrato asked for.
itfix::Module Vibrating(uint8_t speed, uint8_t depth, uint8_t rate, uint8_t waveform, bool linear = true) {
  itfix::Module m;
  itfix::Sample s;
  // Signed 8-bit values from -100 to 100, stored as their two's complement bytes.
  for (int i = 0; i < 64; ++i) s.data.push_back(uint8_t(int(std::lround(100 * std::sin(2 * M_PI * i / 64)))));
  s.flags = 0x10;
  s.loopEnd = 64;
  // One cycle is 64 frames, so 28160 frames a second sound at 440 Hz.
  s.c5Speed = 64 * 440;
  s.vibratoSpeed = speed;
  s.vibratoDepth = depth;
  s.vibratoRate = rate;
  s.vibratoWaveform = waveform;
  m.samples = {s};
  // Bit 8 selects linear slides; without it the song uses Amiga slides.
  m.flags = linear ? 1 | 8 : 1;
  m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}};
  return m;
}

// The step keeps its whole part in the low 16 bits and its fraction in the high 16, so 0x80000001
// is 1.5.
double StepOf(const Voice& v) { return (v.step & 0xFFFF) + (v.step >> 16) / 65536.0; }

// The voice's pitch each tick, in 1/64 semitones from the note's.
std::vector<int> PitchByTick(const itfix::Module& m, int ticks) {
  // Boot comes before the load, and the song must be started before the first Tick. Each pitch is
  // read after its tick, so entry 0 already includes the first tick's work.
  const std::filesystem::path file = itfix::WriteTemp(itfix::Build(m), "vibrato.it");
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  EXPECT_EQ(LoadModule(file.parent_path().string(), file.filename().string()), 0);
  StartLoadedSong(44100, 0);
  std::vector<int> pitches;
  for (int t = 0; t < ticks; ++t) {
    Tick();
    const double note = mix->voiceFrequency[0] / 44100.0;  // the step without the vibrato
    // An octave is 12 * 64 = 768 units. A step larger than the note's by a factor of 2^(1/12), one
    // semitone, gives 64.
    pitches.push_back(int(std::lround(768 * std::log2(StepOf(mix->voice[0]) / note))));
  }
  return pitches;
}

// With speed 8 a cycle of 256 positions takes 32 ticks, so the lists of 34 entries run just into a
// second cycle. Rate 255 adds almost one unit of depth a tick up to the limit of 16, which the
// square shows directly: 1, 2, 3 and so on to 15, then 16 when it next goes up.
TEST(ItAutoVibrato, EachWaveformSwingsAsOpenmptsWithADepthThatGrowsByTheRate) {
  struct Case {
    const char* what;
    uint8_t waveform;
    bool linear;
    std::vector<int> pitches;
  };
  // Shared by two cases, since the swing must be the same under linear and Amiga slides.
  const std::vector<int> sine = {0,   0,   0,   1,   2,   4,   5,   6,   8,   8,   9,   9,  8,  7,  5,  2, 0,
                                 -3,  -6,  -9,  -11, -13, -14, -15, -16, -15, -14, -13, -11, -9, -6, -3, 0, 3};
  const Case cases[] = {
      {"sine", 0, true, sine},
      {"sine with Amiga slides", 0, false, sine},
      {"ramp down", 1, true, {0,  0,  1,  2,  3,  3,   3,   3,   4,   3,   3,   3,   3,   2,   1,  0,  0,
                              -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, 16, 15}},
      {"square: up and back to the note", 2, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> pitches = PitchByTick(Vibrating(8, 16, 255, c.waveform, c.linear), int(c.pitches.size()));
    EXPECT_EQ(pitches, c.pitches);
  }
}

// With rate 0 the depth never grows from nothing; with depth 0 the growth has nothing to reach.
TEST(ItAutoVibrato, WithoutRateOrDepthThePitchStays) {
  for (const itfix::Module& m : {Vibrating(8, 16, 0, 0), Vibrating(8, 0, 255, 0)}) {
    for (int p : PitchByTick(m, 20)) EXPECT_EQ(p, 0);
  }
}

// Random values stay within the depth, and vary.
TEST(ItAutoVibrato, TheRandomWaveformStaysWithinTheDepth) {
  uint32_t random = 0;
  int lowest = 0, highest = 0;
  for (int i = 0; i < 200; ++i) {
    // The depth is passed with 8 fraction bits, so 32 << 8 bounds the result to 32 units either
    // way.
    const int32_t d = AutoVibratoDelta(3, uint8_t(i), 32 << 8, random);
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  EXPECT_GE(lowest, -32);
  EXPECT_LE(highest, 32);
  // Passing half the depth on both sides rules out a constant, one-sided or barely moving result.
  EXPECT_LT(lowest, -16);
  EXPECT_GT(highest, 16);
}

}  // namespace
}  // namespace zrv
