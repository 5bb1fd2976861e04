/*
 * Runs the frame clock on a virtual machine and checks its tick rate, its handler chaining, its
 * restoring of the timer and its catch-up. Each test starts the clock, advances virtual time with
 * RunUntil and reads the counters in the global frameClock. Ticks grows with the timer, and
 * CatchUp brings FramesDone level with it.
 */
#include <gtest/gtest.h>

#include "gfx/frame_clock.h"
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/pit.h"

namespace {

using namespace platform;
using gfx::frameClock;

// Global because the handler that counts here is a lambda without captures.
int previousHandlerCalls;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot(Profile{}, TimeMode::Virtual);
    frameClock = gfx::FrameClock{};
    previousHandlerCalls = 0;
  }
  // Also runs after a test that has stopped the clock itself, so a second ClockStop must do no
  // harm.
  void TearDown() override { gfx::ClockStop(); }
};

TEST_F(ClockTest, TicksArriveAtNinetySixPointThreeEightHertz) {
  gfx::ClockStart();
  RunUntil(Now() + 10 * kNanosPerSecond);
  EXPECT_EQ(frameClock.Ticks, 963);  // 10 s / (12380 * 3 / 3579545 s) = 963.8
  EXPECT_EQ(PitChannel0().mode, 6);
  EXPECT_EQ(PitChannel0().divisor, 12380u);
}

TEST_F(ClockTest, TheTickHandlerChainsToTheHandlerInstalledBefore) {
  // Must be set before ClockStart, which has to find this handler in the vector to chain to it.
  SetVector(kUserTickVector, CodeAddress([](Registers&) { ++previousHandlerCalls; }));
  gfx::ClockStart();
  RunUntil(Now() + kNanosPerSecond);
  EXPECT_EQ(frameClock.Ticks, 96);
  EXPECT_EQ(previousHandlerCalls, 96);
}

TEST_F(ClockTest, ClockStopLeavesVectorAndTimerAsBeforeTheStart) {
  FarPtr before = GetVector(kUserTickVector);
  PitChannelView timerBefore = PitChannel0();
  gfx::ClockStart();
  EXPECT_NE(GetVector(kUserTickVector), before);
  gfx::ClockStop();
  EXPECT_EQ(GetVector(kUserTickVector), before);
  EXPECT_EQ(GetVector(kUserTickVector), BiosUserTickStub());
  EXPECT_EQ(PitChannel0().mode, timerBefore.mode);
  EXPECT_EQ(PitChannel0().divisor, 65536u);
  int32_t ticks = frameClock.Ticks;
  RunUntil(Now() + kNanosPerSecond);
  EXPECT_EQ(frameClock.Ticks, ticks);
}

TEST_F(ClockTest, CatchUpStepsOncePerPendingTick) {
  gfx::ClockStart();
  int counter = 0;
  auto step = [&] { counter += 2; };
  gfx::CatchUp(step);  // none pending
  EXPECT_EQ(counter, 0);
  RunUntil(Now() + PitPeriod(12380));
  gfx::CatchUp(step);  // one
  EXPECT_EQ(counter, 2);
  // 50 more ticks at 2 per step add 100 to the 2 already counted.
  RunUntil(Now() + 50 * PitPeriod(12380));
  gfx::CatchUp(step);  // many
  EXPECT_EQ(counter, 102);
  EXPECT_EQ(frameClock.FramesDone, frameClock.Ticks);
  gfx::ClockReset();
  gfx::CatchUp(step);  // right after a reset
  EXPECT_EQ(counter, 102);
  EXPECT_EQ(frameClock.Ticks, 0);
  EXPECT_EQ(frameClock.FramesDone, 0);
}

}  // namespace
