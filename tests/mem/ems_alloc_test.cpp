/*
 * Tests how EMS memory is shared out among samples. EmsAllocate places blocks inside handles of
 * four 16 KB pages, takes a new handle when a block fits in none, and EmsRelease gives a handle
 * back with its last block. The tests watch this through the handle list and the count of free
 * pages.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/song_tables.h"
#include "player/mem/ems_store.h"
#include "player/mem/states.h"

namespace {

using namespace zrv;
using platform::FarPtr;

class EmsAllocation : public ::testing::Test {
 protected:
  // Without XMS and with 1 MB of EMS there are 64 pages, room for 16 handles. The free heap is
  // noted before EmsDetect, as the value ReleaseAll has to restore.
  void SetUp() override {
    std::string error;
    platform::Boot(*platform::ParseProfile("xms=0,ems=1M", error), platform::TimeMode::Virtual);
    SongHeapBegin();
    heapBefore = platform::MemAvail();
    ASSERT_TRUE(EmsDetect());
  }
  static int Handles() {
    int n = 0;
    for (FarPtr h = ems->firstHandle; h != FarPtr{}; h = emsrec::NextHandle(h)) ++n;
    return n;
  }
  static uint16_t FreePages() { return EmsPageCounts().free; }
  uint32_t heapBefore = 0;
};

TEST_F(EmsAllocation, TwoLargeSamplesTakeTwoHandles) {
  FarPtr a = EmsAllocate(40512), b = EmsAllocate(40512);
  ASSERT_NE(a, FarPtr{});
  ASSERT_NE(b, FarPtr{});
  EXPECT_EQ(Handles(), 2);  // 25024 bytes are left after the first
  EXPECT_EQ(emsrec::SubOffset(b), 0);
  FarPtr c = EmsAllocate(25024);  // fits exactly behind the first
  EXPECT_EQ(emsrec::SubOwner(c), emsrec::SubOwner(a));
  EXPECT_EQ(emsrec::SubOffset(c), 40512);
  // 40512 / 16384 is a little under 2.5, so the block starts inside page 2.
  EXPECT_EQ(EmsFirstPage(c), 2);
  EXPECT_EQ(EmsLastPage(c), 3);  // it ends at 64 KB, inside page 3
  EXPECT_EQ(EmsMap(c), (FarPtr{0xE000, 40512}));
  EXPECT_EQ(FreePages(), 64 - 8);
}

TEST_F(EmsAllocation, FreedBlocksAreReusedFirstFitAndMerge) {
  FarPtr a = EmsAllocate(1000), b = EmsAllocate(2000), c = EmsAllocate(3000);
  EmsRelease(a);
  // Without the merge, the 2500 bytes asked for next would fit neither the 1000 nor the 2000 and
  // would land behind c.
  EmsRelease(b);  // merges with a: one free block of 3000 at offset 0
  FarPtr d = EmsAllocate(2500);
  EXPECT_EQ(emsrec::SubOffset(d), 0);
  FarPtr e = EmsAllocate(500);  // the rest of the split block
  EXPECT_EQ(emsrec::SubOffset(e), 2500);
  FarPtr f = EmsAllocate(100);
  EXPECT_EQ(emsrec::SubOffset(f), 6000);  // appended after c
  EXPECT_EQ(Handles(), 1);
  for (FarPtr x : {c, d, e, f}) EmsRelease(x);
  EXPECT_EQ(Handles(), 0);
  EXPECT_EQ(FreePages(), 64);
}

TEST_F(EmsAllocation, ReleasingTheOnlySampleReturnsTheHandle) {
  FarPtr a = EmsAllocate(5000);
  // Even 5000 bytes take a whole handle of four pages.
  EXPECT_EQ(FreePages(), 60);
  EmsRelease(a);
  EXPECT_EQ(Handles(), 0);
  EXPECT_EQ(FreePages(), 64);
}

TEST_F(EmsAllocation, ReleaseAllEmptiesTheListAndTheHeap) {
  for (int i = 0; i < 10; ++i) ASSERT_NE(EmsAllocate(20000), FarPtr{});
  // Three blocks of 20000 fit in 65536 bytes and a fourth does not, so ten blocks need four
  // handles.
  EXPECT_EQ(Handles(), 4);
  EmsReleaseAll();
  EXPECT_EQ(Handles(), 0);
  EXPECT_EQ(FreePages(), 64);
  EXPECT_EQ(platform::MemAvail(), heapBefore);
}

TEST_F(EmsAllocation, NoPagesLeftIsAFailure) {
  // Each block leaves only 5536 bytes in its handle, so 16 blocks use up all 64 pages. The failed
  // request must not leave a handle behind.
  for (int i = 0; i < 16; ++i) ASSERT_NE(EmsAllocate(60000), FarPtr{});
  EXPECT_EQ(EmsAllocate(60000), FarPtr{});
  EXPECT_EQ(Handles(), 16);
}

}  // namespace
