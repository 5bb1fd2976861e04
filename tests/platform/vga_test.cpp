/*
 * Drives the VGA through its ports and the BIOS mode call, then checks what reads back: retrace
 * timing, DAC colours and the state after a mode set. Each test boots the machine afresh in
 * virtual time, so no result depends on an earlier test.
 */
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace {

using namespace platform;

TEST(Vga, RetraceStartsSeventyPointZeroEightSixTimesASecondAndLastsTwoLines) {
  Boot(Profile{}, TimeMode::Virtual);
  EXPECT_EQ(FrameStart(1), 14268123);  // 449 lines of 800 dots at 25.175 MHz
  int starts = 0;
  Nanos firstStart = -1, firstEnd = -1;
  bool before = inb(kInputStatus1) & kStatusRetrace;
  // The loop does nothing but read the port, so those reads must be what carries virtual time to
  // the full second.
  while (Now() < kNanosPerSecond) {
    bool now = inb(kInputStatus1) & kStatusRetrace;
    if (now && !before) {
      ++starts;
      if (firstStart < 0) firstStart = Now();
    }
    // An end counts only after a start was seen, so a retrace already running at the first poll is
    // not measured.
    if (!now && before && firstStart >= 0 && firstEnd < 0) firstEnd = Now();
    before = now;
  }
  EXPECT_EQ(starts, 70);
  // Each edge is noticed up to one poll late, hence the tolerance in port accesses.
  EXPECT_NEAR(double(firstEnd - firstStart), double(kRetraceNanos), 2.0 * kPortAccessNanos);
}

TEST(Vga, TheDacKeepsSixBitsAndItsIndexesAdvanceAfterEachTriple) {
  Boot(Profile{}, TimeMode::Virtual);
  outb(kDacWriteIndex, 254);
  // Six values fill entries 254 and 255; 0xFF keeps its low six bits, 63.
  for (uint8_t v : {0xFF, 1, 2, 3, 4, 5}) outb(kDacData, v);
  outb(kDacReadIndex, 254);
  uint8_t read[6];
  for (uint8_t& v : read) v = inb(kDacData);
  EXPECT_EQ(read[0], 63);
  EXPECT_EQ(read[1], 1);
  EXPECT_EQ(read[5], 5);
  EXPECT_EQ(VgaDac()[255 * 3 + 2], 5);
}

TEST(Vga, AModeSetClearsTheDisplayAndLoadsTheDefaultColours) {
  Boot(Profile{}, TimeMode::Virtual);
  RealPtr(kVideoMemory)[123] = 9;
  // Blackens entry 15, so the 63 found there below proves a reload.
  outb(kDacWriteIndex, 15);
  for (int i = 0; i < 3; ++i) outb(kDacData, 0);
  BiosSetVideoMode(kGraphicsMode);
  EXPECT_EQ(VgaMode(), kGraphicsMode);
  EXPECT_EQ(PeekB(kBiosVideoMode), kGraphicsMode);
  EXPECT_EQ(RealPtr(kVideoMemory)[123], 0);
  EXPECT_EQ(VgaDac()[15 * 3], 63);  // white
  EXPECT_EQ(VgaDac()[31 * 3], 63);  // the brightest grey
}

}  // namespace
