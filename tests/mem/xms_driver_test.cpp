/*
 * Drives the emulated XMS driver through the entry point it reports, with the function in AH and
 * the argument or handle in DX. AX is 1 on success; on failure BL holds the error code.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/xms.h"

namespace {

using namespace platform;

// Multiplex function 0x4310 returns the driver's entry address in ES:BX.
FarPtr Entry() {
  Registers r;
  r.ax = 0x4310;
  Intr(kMultiplexVector, r);
  return {r.es, r.bx};
}

Registers Xms(uint8_t function, uint16_t dx = 0) {
  Registers r;
  r.setAh(function);
  r.dx = dx;
  CallInterruptCode(Entry(), r);
  return r;
}

void BootWithXms(const char* size) {
  std::string error;
  Boot(*ParseProfile(std::string("xms=") + size, error), TimeMode::Virtual);
}

TEST(XmsDriver, InstalledOnlyWithMemory) {
  BootWithXms("0");
  Registers r;
  r.ax = 0x4300;
  Intr(kMultiplexVector, r);
  EXPECT_NE(r.al(), 0x80);
  BootWithXms("1M");
  // AX is loaded again because the earlier call returns its answer there.
  r.ax = 0x4300;
  Intr(kMultiplexVector, r);
  EXPECT_EQ(r.al(), 0x80);
  EXPECT_EQ(Xms(0x05).ax, 1);
  EXPECT_EQ(Xms(0x33).bl(), kXmsNotImplemented);
}

TEST(XmsDriver, BlocksAboveTheRealModeSpace) {
  BootWithXms("1M");
  Registers free = Xms(0x08);
  EXPECT_EQ(free.ax, 1024);
  EXPECT_EQ(free.dx, 1024);
  Registers a = Xms(0x09, 300), b = Xms(0x09, 200);
  ASSERT_EQ(a.ax, 1);
  ASSERT_EQ(b.ax, 1);
  Registers lockA = Xms(0x0C, a.dx);
  // Locking returns the block's linear address with the high word in DX and the low word in BX.
  uint32_t baseA = uint32_t(lockA.dx) << 16 | lockA.bx;
  EXPECT_EQ(baseA, kXmsBase);
  Registers lockB = Xms(0x0C, b.dx);
  EXPECT_EQ(uint32_t(lockB.dx) << 16 | lockB.bx, kXmsBase + 300 * 1024);
  EXPECT_THROW(LinearPtr(baseA, 1), MemoryFault);  // not before flat access
  EnableFlatAccess();
  LinearPtr(baseA + 1024 * 1024 - 1, 1);
  EXPECT_THROW(LinearPtr(baseA + 1024 * 1024, 1), MemoryFault);  // beyond installed memory

  // The order matters here: a locked block cannot be freed, a second unlock is refused, and after
  // the release the handle is no longer valid.
  EXPECT_EQ(Xms(0x0A, a.dx).bl(), kXmsLocked);
  EXPECT_EQ(Xms(0x0D, a.dx).ax, 1);
  EXPECT_EQ(Xms(0x0D, a.dx).bl(), kXmsNotLocked);
  EXPECT_EQ(Xms(0x0A, a.dx).ax, 1);
  EXPECT_EQ(Xms(0x0A, a.dx).bl(), kXmsInvalidHandle);
  EXPECT_EQ(Xms(0x08).ax, 1024 - 500);  // the largest free block: the one after b
  // The 300 KB hole left by a and the 524 KB behind b make 824 KB in all, but they are not
  // adjacent, so the largest block is 524.
  EXPECT_EQ(Xms(0x08).dx, 1024 - 200);
  EXPECT_EQ(Xms(0x09, 900).bl(), kXmsNoMemory);
}

TEST(XmsDriver, HandlesRunOut) {
  BootWithXms("1M");
  // Blocks of 1 KB keep memory from running out before the handles do.
  for (int i = 0; i < kXmsHandles; ++i) ASSERT_EQ(Xms(0x09, 1).ax, 1);
  EXPECT_EQ(Xms(0x09, 1).bl(), kXmsNoHandles);
}

}  // namespace
