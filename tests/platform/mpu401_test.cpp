/*
 * Talks to the emulated MPU-401 through its data port and the command and status port just above
 * it. Commands queue an acknowledge byte, and incoming MIDI bytes are queued only in UART mode.
 */
#include <gtest/gtest.h>

#include "platform/mpu401.h"
#include "tests/device_fixture.h"

namespace {

using namespace platform;

TEST(Mpu401, CommandsAreAnsweredAndUartModePassesInput) {
  soundtest::BootProfile("card=sb16,mpu=0x300");
  EXPECT_EQ(inb(0x301) & (kMpuStatusOutputBusy | kMpuStatusInputEmpty), kMpuStatusInputEmpty);
  outb(0x301, kMpuCommandReset);
  EXPECT_EQ(inb(0x301) & kMpuStatusInputEmpty, 0);
  EXPECT_EQ(inb(0x300), kMpuAcknowledge);
  outb(0x301, kMpuCommandUart);
  EXPECT_EQ(inb(0x300), kMpuAcknowledge);
  EXPECT_TRUE(MpuInUartMode());

  outb(0x301, kMpuCommandUart);  // ignored in UART mode
  // The ignored command leaves no acknowledge behind, so the input stays empty.
  EXPECT_NE(inb(0x301) & kMpuStatusInputEmpty, 0);

  // The bytes are due after 1 ms and 2 ms, so running 3 ms delivers both in order.
  MpuSchedule(Now() + 1'000'000, 0x90);
  MpuSchedule(Now() + 2'000'000, 60);
  RunUntil(Now() + 3'000'000);
  EXPECT_TRUE(MpuInputPending());
  EXPECT_EQ(inb(0x300), 0x90);
  EXPECT_EQ(inb(0x300), 60);
  EXPECT_FALSE(MpuInputPending());

  MpuReceive(0x80);
  outb(0x301, kMpuCommandReset);  // back to the intelligent mode: input is dropped
  EXPECT_FALSE(MpuInUartMode());
  // Only the reset's acknowledge is left; the 0x80 received before it is gone.
  EXPECT_EQ(inb(0x300), kMpuAcknowledge);
  EXPECT_FALSE(MpuInputPending());
  MpuReceive(0x80);
  EXPECT_FALSE(MpuInputPending());
}

TEST(Mpu401, OnlyTheSb16HasOne) {
  soundtest::BootProfile("card=sbpro");
  EXPECT_EQ(inb(0x331), 0xFF);
  outb(0x331, kMpuCommandUart);
  MpuReceive(0x90);
  EXPECT_FALSE(MpuInputPending());
}

}  // namespace
