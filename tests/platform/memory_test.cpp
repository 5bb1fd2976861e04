#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

using namespace platform;

TEST(Memory, SegmentOffsetAliasesTheSameLinearByte) {
  Boot(Profile{}, TimeMode::Virtual);
  PokeB({0x1234, 0x0005}, 0x5A);
  EXPECT_EQ(PeekB({0x1000, 0x2345}), 0x5A);
  EXPECT_EQ(Linear({0xFFFF, 0xFFFF}), 0x10FFEFu);
}

TEST(Memory, WordAccessWrapsInsideItsSegment) {
  Boot(Profile{}, TimeMode::Virtual);
  PokeW({0x2000, 0xFFFF}, 0xBEEF);
  EXPECT_EQ(PeekB({0x2000, 0xFFFF}), 0xEF);
  EXPECT_EQ(PeekB({0x2000, 0x0000}), 0xBE);
  EXPECT_EQ(PeekW({0x2000, 0xFFFF}), 0xBEEF);
}

TEST(Memory, ExtendedMemoryNeedsFlatSegmentsAndEndsWhereInstalledMemoryEnds) {
  Profile p;
  p.xmsBytes = 1 << 20;
  Boot(p, TimeMode::Virtual);
  EXPECT_NO_THROW(LinearPtr(kRealMemoryBytes - 4, 4));
  EXPECT_THROW(LinearPtr(kRealMemoryBytes, 1), MemoryFault);
  EnableFlatAccess();
  EXPECT_NO_THROW(LinearPtr(kRealMemoryBytes + (1 << 20) - 4, 4));
  EXPECT_THROW(LinearPtr(kRealMemoryBytes + (1 << 20) - 3, 4), MemoryFault);
}

TEST(Ports, AnUnclaimedPortReadsFFAndEveryAccessCostsOneBusCycle) {
  Boot(Profile{}, TimeMode::Virtual);
  Nanos before = Now();
  EXPECT_EQ(inb(0x2F0), 0xFF);
  outb(0x2F0, 1);
  EXPECT_EQ(Now() - before, 2 * kPortAccessNanos);
}

}  // namespace
