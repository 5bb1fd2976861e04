#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "player/replay/state_table.h"

namespace {

using zrv::ReplayStateTable;
using zrv::StateSeen;

// Families of keys as the song's end meets them: the set keeps each one apart from the others,
// through the table's growth, whichever bits they differ in.
TEST(ReplayStateTable, KeepsEveryKeyOfAFamilyApartAcrossGrowth) {
  constexpr uint32_t kKeys = 5000;
  constexpr uint64_t kMark = uint64_t(1) << 63;
  struct Family {
    const char* name;
    std::function<uint64_t(uint32_t)> key;
  };
  const Family families[] = {
      {"counting in the low bits", [](uint32_t i) { return kMark | i; }},
      {"only above a 31-bit loop number", [](uint32_t i) { return kMark | uint64_t(i) << 31; }},
      {"only in the position's bits", [](uint32_t i) { return kMark | uint64_t(i) << 47; }},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    ReplayStateTable table;
    for (uint32_t i = 0; i < kKeys; ++i) {
      ASSERT_EQ(table.Find(f.key(i)), nullptr) << i;
      table.Insert(f.key(i), StateSeen{uint64_t(i) * 3, i, i + 1});
    }
    for (uint32_t i = 0; i < kKeys; ++i) {
      const StateSeen* seen = table.Find(f.key(i));
      ASSERT_NE(seen, nullptr) << i;
      EXPECT_EQ(seen->frame, uint64_t(i) * 3);
      EXPECT_EQ(seen->rowsRead, i);
      EXPECT_EQ(seen->jumpArrivals, i + 1);
    }
    EXPECT_EQ(table.Find(f.key(kKeys)), nullptr);
    table.Clear();
    EXPECT_EQ(table.Find(f.key(0)), nullptr);
    EXPECT_EQ(table.Find(f.key(kKeys - 1)), nullptr);
  }
}

}  // namespace
