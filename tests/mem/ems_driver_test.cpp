/*
 * Drives the emulated EMS driver as a DOS program would, with a function number in AH, arguments
 * in BX and DX and a status back in AH, where 0 is success. The tests cover detection, mapping of
 * logical pages into the four slots of the page frame, and the error codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cpu.h"
#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace {

using namespace platform;

Registers Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  Intr(kEmsVector, r);
  return r;
}

void BootWithEms(const char* size) {
  std::string error;
  Boot(*ParseProfile(std::string("ems=") + size, error), TimeMode::Virtual);
}

uint8_t* Slot(int k) { return RealPtr(Offset(kEmsPageFrame, uint16_t(k * kEmsPageBytes))); }

TEST(EmsDriver, FoundByItsDeviceName) {
  BootWithEms("1M");
  FarPtr vector = GetVector(kEmsVector);
  // Programs recognise an EMS driver by this name at offset 10 of the segment that the interrupt
  // vector points to.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(RealPtr({vector.segment, 10})), 8), "EMMXXXX0");
  EXPECT_EQ(Ems(0x4000).ah(), 0);
  Registers frame = Ems(0x4100);
  EXPECT_EQ(frame.ah(), 0);
  EXPECT_EQ(frame.bx, 0xE000);
  Registers counts = Ems(0x4200);
  EXPECT_EQ(counts.bx, 64);
  EXPECT_EQ(counts.dx, 64);
  // Subfunction 3 returns in AL the size of the buffer needed to save the page map.
  EXPECT_GT(Ems(0x4E03).al(), 0);
  EXPECT_EQ(Ems(0x4E00).ah(), kEmsUnknownFunction);

  BootWithEms("0");
  EXPECT_EQ(GetVector(kEmsVector), FarPtr{});
  EXPECT_NE(std::string(reinterpret_cast<const char*>(RealPtr({0, 10})), 8), "EMMXXXX0");
}

// The frame shows a page only while it is mapped: what was written there follows the page.
TEST(EmsDriver, MappingCopiesPagesInAndOut) {
  BootWithEms("256K");
  Registers a = Ems(0x4300, 4), b = Ems(0x4300, 4);
  ASSERT_EQ(a.ah(), 0);
  ASSERT_EQ(b.ah(), 0);
  EXPECT_NE(a.dx, b.dx);
  EXPECT_EQ(Ems(0x4200).bx, 8);
  ASSERT_EQ(Ems(0x4400, 2, a.dx).ah(), 0);  // logical page 2 of a in slot 0
  std::memset(Slot(0), 0xA2, kEmsPageBytes);
  // Slot 0 still shows page 2 of a, filled with 0xA2. Mapping b's page over it must store those
  // bytes first and then show b's own page, still zero.
  ASSERT_EQ(Ems(0x4400, 2, b.dx).ah(), 0);
  EXPECT_EQ(Slot(0)[100], 0);
  std::memset(Slot(0), 0xB2, 10);
  ASSERT_EQ(Ems(0x4403, 2, a.dx).ah(), 0);  // the same page in another slot
  EXPECT_EQ(Slot(3)[kEmsPageBytes - 1], 0xA2);
  // Logical page 0xFFFF unmaps the slot, which then reads 0xFF. The ten bytes written to b's page
  // must survive this and reappear in slot 1.
  ASSERT_EQ(Ems(0x4400, 0xFFFF, 0x0000 + b.dx).ah(), 0);  // unmapped
  EXPECT_EQ(Slot(0)[0], 0xFF);
  ASSERT_EQ(Ems(0x4401, 2, b.dx).ah(), 0);
  EXPECT_EQ(Slot(1)[9], 0xB2);
  EXPECT_EQ(Slot(1)[10], 0);
}

TEST(EmsDriver, RefusedRequests) {
  BootWithEms("64K");
  Registers h = Ems(0x4300, 4);
  ASSERT_EQ(h.ah(), 0);
  // All four pages are taken, so one more is too many for now, while the five asked for next
  // exceed what is installed. The two cases have different codes.
  EXPECT_EQ(Ems(0x4300, 1).ah(), kEmsNotEnoughPagesFree);
  EXPECT_EQ(Ems(0x4300, 5).ah(), kEmsNotEnoughPagesTotal);
  EXPECT_EQ(Ems(0x4300, 0).ah(), kEmsZeroPages);
  EXPECT_EQ(Ems(0x4400, 4, h.dx).ah(), kEmsLogicalPageRange);
  EXPECT_EQ(Ems(0x4404, 0, h.dx).ah(), kEmsPhysicalPageRange);
  EXPECT_EQ(Ems(0x4400, 0, 0x77).ah(), kEmsInvalidHandle);
  EXPECT_EQ(Ems(0x4500, 0, h.dx).ah(), 0);
  // The handle is gone after the first release, so the same call is refused the second time.
  EXPECT_EQ(Ems(0x4500, 0, h.dx).ah(), kEmsInvalidHandle);
  EXPECT_EQ(Ems(0x4200).bx, 4);
}

TEST(EmsDriver, HandlesRunOut) {
  // 16 MB gives 1024 pages, so that at one page each the handles run out before the memory does.
  BootWithEms("16M");
  int given = 0;
  while (Ems(0x4300, 1).ah() == 0) ++given;
  EXPECT_EQ(given, kEmsHandles - 1);  // handle 0 is the system's
  EXPECT_EQ(Ems(0x4300, 1).ah(), kEmsNoHandles);
}

}  // namespace
