// When rows are read: the tick length from rate and tempo, the speed − 1 silent ticks before the
// first row, and the extreme speeds 1 and 0.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/control/cycle.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;

// Frame at which the block holding tick n starts: tick n falls on pass 441 n at 44.1 kHz, tempo 125.
uint32_t FrameOfTick(uint32_t n) { return 16 * ((441 * n - 1) / 8); }

void EmptySong(uint8_t speed) {
  BootSong(Format::Mod, 4);
  SetPattern(0, 64, {});
  SetOrders({0});
  song->initialSpeed = speed;
  StartSong(44100, 1);
}

TEST(Timing, TicksLast882FramesAndTheFirstRowComesAfterSpeedMinusOneTicks) {
  EmptySong(6);
  std::vector<RowTime> rows = Timeline(FrameOfTick(19));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].frame, FrameOfTick(6));
  EXPECT_EQ(rows[1].frame, FrameOfTick(12));
  EXPECT_EQ(rows[2].frame, FrameOfTick(18));
  EXPECT_EQ(rows[2].row, 2);
  EXPECT_EQ(rows[0].frame, 5280u);  // pass 2646 falls in block 330
  EXPECT_EQ(2 * tickClock->tickThreshold, 882);
}

TEST(Timing, SpeedOneReadsARowOnEveryTickAndRunsNoEffectTicks) {
  EmptySong(1);
  std::vector<RowRead> rows = RunRows(4);
  EXPECT_EQ(RowList(rows), "0:0 0:1 0:2 0:3");
}

TEST(Timing, SpeedZeroMakesRowsOf256Ticks) {
  EmptySong(0);
  std::vector<RowRead> rows = RunRows(600);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].tick, 256);
  EXPECT_EQ(rows[1].tick, 512);
}

}  // namespace
}  // namespace zrv
