/*
 * Checks the emulated heap's allocation, merging, mark and release, and its failure path. Each
 * test boots with a 64 KiB heap, so the expected figures are 65536 less the rounded sizes of live
 * blocks. Freed blocks below the top stay behind as holes, while a free block at the top lowers
 * the top itself.
 */
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace {

using namespace platform;

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Profile p;
    p.heapBytes = 64 * 1024;
    Boot(p, TimeMode::Virtual);
  }
};

TEST_F(HeapTest, BlocksComeInEightByteUnitsFromTheBottom) {
  FarPtr a = GetMem(10);
  FarPtr b = GetMem(1);
  EXPECT_EQ(Linear(a), Linear(kHeapOrigin));
  // 10 bytes round up to 16 and 1 byte to 8, which makes the 24 missing from MemAvail.
  EXPECT_EQ(Linear(b), Linear(a) + 16);
  EXPECT_EQ(MemAvail(), 64u * 1024 - 24);
}

TEST_F(HeapTest, MaxAvailIsTheLargestFreeBlockNotTheSum) {
  FarPtr a = GetMem(20000);
  GetMem(8);
  GetMem(40000);
  FreeMem(a, 20000);
  // The untouched top holds 65536 - 60008 = 5528 bytes, less than the freed hole of 20000.
  EXPECT_EQ(MemAvail(), 64u * 1024 - 60008 + 20000);
  EXPECT_EQ(MaxAvail(), 20000u);
  FarPtr again = GetMem(20000);  // first fit reuses the hole
  EXPECT_EQ(again, a);
}

TEST_F(HeapTest, FreedNeighboursMergeAndTheTopComesDown) {
  FarPtr a = GetMem(100);
  FarPtr b = GetMem(100);
  FarPtr c = GetMem(100);
  FreeMem(a, 100);
  FreeMem(c, 100);
  // c lay at the top and simply lowers it, and a is a hole, so only b's 104 rounded bytes are
  // still taken.
  EXPECT_EQ(MemAvail(), 64u * 1024 - 104);
  FreeMem(b, 100);
  EXPECT_EQ(MaxAvail(), 64u * 1024);
  EXPECT_EQ(Mark(), Normalize(Linear(kHeapOrigin)));
}

TEST_F(HeapTest, ReleaseGivesBackEverythingAboveTheMarkAndKeepsWhatIsBelow) {
  GetMem(1000);
  FarPtr hole = GetMem(1000);
  GetMem(8);
  FreeMem(hole, 1000);
  uint32_t before = MemAvail();
  FarPtr mark = Mark();
  GetMem(5000);
  FarPtr holeReuse = GetMem(800);  // taken from the hole below the mark
  GetMem(3000);
  Release(mark);
  EXPECT_EQ(Mark(), mark);
  EXPECT_EQ(holeReuse, hole);
  // The part of the hole reused after the mark is not given back: Release only lowers the top.
  EXPECT_EQ(MemAvail(), before - 800);
}

TEST_F(HeapTest, AnAllocationThatCannotBeSatisfiedEndsTheProgramWith203AfterItsExitProcedures) {
  static bool exitProcRan;
  exitProcRan = false;
  AddExitProc([] { exitProcRan = true; });
  int code = RunProgram([] {
    GetMem(60000);
    // The two requests total 120000 bytes, so this one fails and the return below is not reached.
    GetMem(60000);
    return 0;
  });
  EXPECT_EQ(code, kHeapOverflow);
  EXPECT_TRUE(exitProcRan);
}

}  // namespace
