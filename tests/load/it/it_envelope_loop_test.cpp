// IT's volume and pan envelopes with a sustain loop of two nodes: while the key is held the
// envelope walks the loop over and over, its end node heard each time round; once released it
// goes on from where it is to its end. The ticks are those openmpt123 renders of the same songs.
#include <gtest/gtest.h>

#include <vector>

#include "it_song.h"
#include "platform/machine.h"
#include "player/mix/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using itfix::Cell;

constexpr uint8_t kOn = 1, kSustainLoop = 4;
constexpr int kReleaseRow = 12;

// Note 60 at row 0 of a looped square at speed 1 (a row a tick), a note off at row 12; the
// envelope given, the other one off.
itfix::Module LoopSong(const itfix::Envelope& volume, const itfix::Envelope& pan) {
  itfix::Module m;
  m.flags |= 4;
  m.speed = 1;
  m.samples = {itfix::Sample::LoopedSquare()};
  itfix::Instrument in = itfix::Instrument::Of(1);
  in.volume = volume;
  in.pan = pan;
  m.instruments = {in};
  m.patterns[0].rows = 64;
  m.patterns[0].cells = {Cell{0, 0, 60, 1}, Cell{kReleaseRow, 0, 255}};
  return m;
}

TEST(ItEnvelopeLoops, AHeldVolumeEnvelopeWalksItsSustainLoopThenGoesOnToItsEnd) {
  // 64 at tick 0, 32 at tick 4 (the loop's end), 0 at tick 8.
  const itfix::Envelope volume{kOn | kSustainLoop, 0, 0, 0, 1, {{0, 64}, {4, 32}, {8, 0}}};
  const std::vector<int> v = itfix::EachTick(LoopSong(volume, {}), 20, [] {
    return mix->voice[0].active ? int(mix->voiceVolume[0]) : 0;
  });
  const std::vector<int> held = {64, 56, 48, 40, 32, 64, 56, 48, 40, 32, 64, 56};
  EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + kReleaseRow), held);
  const std::vector<int> released = {48, 40, 32, 24, 16, 8, 0};
  EXPECT_EQ(std::vector<int>(v.begin() + kReleaseRow, v.begin() + kReleaseRow + 7), released);
}

TEST(ItEnvelopeLoops, AHeldPanEnvelopeWalksItsSustainLoop) {
  // Far left at tick 0 to far right at tick 4, the loop; centre at tick 8.
  const itfix::Envelope pan{kOn | kSustainLoop, 0, 0, 0, 1, {{0, -32}, {4, 32}, {8, 0}}};
  const std::vector<int> balance = itfix::EachTick(LoopSong({}, pan), kReleaseRow, [] {
    return int(mix->voice[0].volumeRight) - int(mix->voice[0].volumeLeft);
  });
  EXPECT_LT(balance[0], 0);
  EXPECT_GT(balance[4], 0);
  for (int t = 5; t < kReleaseRow; ++t) EXPECT_EQ(balance[size_t(t)], balance[size_t(t - 5)]) << "tick " << t;
}

}  // namespace
}  // namespace zrv
