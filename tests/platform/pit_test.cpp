/*
 * Programs timer channel 0 through its ports and compares the tick count the BIOS keeps with the
 * expected rate. The input clock is 3579545 / 3 Hz, and virtual time lets ten seconds pass without
 * waiting for them.
 */
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/ports.h"

namespace {

using namespace platform;

uint32_t BiosTicks() { return PeekD(kBiosTickCount); }

TEST(Pit, PowerOnRateIsEighteenPointTwoAndTheBiosCountsIt) {
  Boot(Profile{}, TimeMode::Virtual);
  RunUntil(10 * kNanosPerSecond);
  EXPECT_EQ(BiosTicks(), 182u);  // 10 s / (65536 * 3 / 3579545 s)
  EXPECT_EQ(PitChannel0().divisor, 65536u);
}

TEST(Pit, ADivisorTakesEffectWhenItsHighByteArrives) {
  Boot(Profile{}, TimeMode::Virtual);
  // Selects channel 0, low byte then high byte, mode 6; counting stops until both have arrived.
  // Here they form 0x305C = 12380.
  outb(kPitCommand, 0x3C);
  EXPECT_FALSE(PitChannel0().counting);
  outb(kPitChannel0, 0x5C);
  EXPECT_FALSE(PitChannel0().counting);
  outb(kPitChannel0, 0x30);
  EXPECT_TRUE(PitChannel0().counting);
  EXPECT_EQ(PitChannel0().divisor, 12380u);
  EXPECT_EQ(PitChannel0().mode, 6);
  uint32_t start = BiosTicks();
  RunUntil(Now() + 10 * kNanosPerSecond);
  EXPECT_EQ(BiosTicks() - start, 963u);  // 10 s * 3579545 / (3 * 12380) = 963.8
  EXPECT_EQ(PitPeriod(12380), 10375620);  // 96.38 Hz
}

TEST(Pit, TheLatchedCountReadsLowThenHigh) {
  Boot(Profile{}, TimeMode::Virtual);
  outb(kPitCommand, 0x34);
  outb(kPitChannel0, 0x00);
  outb(kPitChannel0, 0x10);  // 4096
  outb(kPitCommand, 0x00);   // latch
  uint16_t count = uint16_t(inb(kPitChannel0) | inb(kPitChannel0) << 8);
  // The count runs down from 4096, and only a few clocks can pass before the latch.
  EXPECT_LE(count, 4096);
  EXPECT_GT(count, 4090);  // one microsecond is about 1.2 input clocks
}

}  // namespace
