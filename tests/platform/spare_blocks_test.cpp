#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/spare_blocks.h"

namespace {

using platform::KeepBlock;
using platform::TakeBlock;

TEST(SpareBlocks, AKeptBlockGoesToTheNextTakerOfItsSizeClearedWhenAsked) {
  constexpr size_t kSize = 300000;
  auto* dirty = static_cast<uint8_t*>(TakeBlock(kSize, false));
  // Non-zero filler, so the zeros checked below can only come from the clearing asked of
  // TakeBlock.
  std::memset(dirty, 0x5A, kSize);
  KeepBlock(dirty, kSize);
  void* other = TakeBlock(kSize + 1, false);  // another size: a block of its own
  EXPECT_NE(other, dirty);
  auto* taken = static_cast<uint8_t*>(TakeBlock(kSize, true));
  ASSERT_EQ(taken, dirty);
  EXPECT_TRUE(std::all_of(taken, taken + kSize, [](uint8_t b) { return b == 0; }));
  KeepBlock(other, kSize + 1);
  KeepBlock(taken, kSize);
}

// A block too large to keep is given back, and the next of its size, asked cleared, is all zero
// however its forerunner was written.
TEST(SpareBlocks, ALargeBlockAskedClearedComesClearedAfterADirtyOne) {
  constexpr size_t kSize = size_t(17) << 20;
  auto* dirty = static_cast<uint8_t*>(TakeBlock(kSize, false));
  std::memset(dirty, 0xA5, kSize);
  KeepBlock(dirty, kSize);
  auto* taken = static_cast<uint8_t*>(TakeBlock(kSize, true));
  EXPECT_TRUE(std::all_of(taken, taken + kSize, [](uint8_t b) { return b == 0; }));
  KeepBlock(taken, kSize);
}

// The thread keeps the eight blocks kept last: of nine, the first is freed.
TEST(SpareBlocks, TheBlocksKeptLastAreTheOnesKept) {
  constexpr size_t kBase = 70000;
  std::vector<void*> blocks;
  for (size_t i = 0; i < 9; ++i) blocks.push_back(TakeBlock(kBase + i, false));
  for (size_t i = 0; i < 9; ++i) KeepBlock(blocks[i], kBase + i);
  // Starts at 1 because size 70000 is no longer stored; each block goes back before the next take,
  // so the store never passes eight.
  for (size_t i = 1; i < 9; ++i) {
    SCOPED_TRACE(i);
    void* again = TakeBlock(kBase + i, false);
    EXPECT_EQ(again, blocks[i]);
    KeepBlock(again, kBase + i);
  }
}

}  // namespace
