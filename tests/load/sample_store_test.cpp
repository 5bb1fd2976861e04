/*
 * Checks which of XMS, EMS and conventional memory is picked for a song's samples, and how many KB
 * are asked for. No module is read: the selection tests boot a virtual machine, fill the song
 * record by hand and call SelectSampleStore. They then read the outcome from sampleStore,
 * PlayerError and the samplesTruncated flag. The sizes must be in the song before that call.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/sample_store.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/mem/xms_store.h"

namespace {

using namespace zrv;

struct StoreCase {
  const char* what;
  const char* machine;
  bool windows;
  uint32_t needKb;
  int32_t fileEnd;
  const char* store;  // "xms", "ems", "conventional" or "" for a failure
  const char* message;
};

const char* ChosenStore() {
  if (sampleStore->xms) return "xms";
  if (sampleStore->ems) return "ems";
  if (sampleStore->conventional) return "conventional";
  return "";
}

class StoreSelection : public ::testing::TestWithParam<StoreCase> {
 protected:
  // The variable belongs to the whole process: left set, it would turn the cases that follow into
  // DOS box ones.
  void TearDown() override { unsetenv("windir"); }
};

TEST_P(StoreSelection, ChoosesAndExplains) {
  const StoreCase& c = GetParam();
  if (c.windows) setenv("windir", "C:\\WINDOWS", 1);
  std::string error;
  platform::Boot(*platform::ParseProfile(c.machine, error), platform::TimeMode::Virtual);
  SongHeapBegin();
  *song = Song{};
  SetFormat(ModuleKind::Xm);
  // With no samples or patterns counted, the need is needKb itself. The largest, 2000000 KB, is
  // 2048000000 bytes and still fits an int32_t.
  song->sampleBytes = int32_t(c.needKb * 1024);
  song->fileEnd = c.fileEnd;
  SelectSampleStore();
  EXPECT_STREQ(ChosenStore(), c.store) << c.what;
  EXPECT_EQ(PlayerErrorText(PlayerError), c.message) << c.what;
  if (sampleStore->xms) {
    EXPECT_EQ(xms->base, platform::kRealMemoryBytes) << c.what;
    EXPECT_EQ(xms->cursor, xms->base);
    EXPECT_NO_THROW(platform::LinearPtr(xms->base, c.needKb * 1024)) << "flat access is on";
    // Exactly the need is taken: 300 KB out of 16 MB leaves 16084.
    EXPECT_EQ(XmsQueryFree(), 16 * 1024 - c.needKb);
  }
}

// fileEnd decides whether conventional memory will do: the two DOS box cases both need 300 KB and
// differ in this value alone.
constexpr int32_t kFits = 100 * 1024;
constexpr int32_t kTooBig = 600 * 1024;

// GoogleTest finds this by argument lookup, so it must stay in the namespace of StoreCase.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.what; }

// Shortages are the need less the free KB: 300 - 250 = 50 and 200 - 128 = 72. In the last case
// 2000000 - 1934465 leaves 65535 KB counted as free.
INSTANTIATE_TEST_SUITE_P(
    Machines, StoreSelection,
    ::testing::Values(
        StoreCase{"XMS first", "ems=4M", false, 300, kFits, "xms", ""},
        StoreCase{"a memory manager hides XMS", "v86=on,ems=4M", false, 300, kFits, "ems", ""},
        StoreCase{"a DOS box prefers conventional memory to EMS", "ems=4M", true, 300, kFits,
                  "conventional", ""},
        StoreCase{"a DOS box uses EMS when the song does not fit", "ems=4M", true, 300, kTooBig, "ems", ""},
        StoreCase{"300 KB against 250 KB of XMS and no EMS", "xms=250K", false, 300, kTooBig, "",
                  "Error 99 : XMS insufficient by 50 KB. EMS unavailable"},
        StoreCase{"the message is dropped when conventional memory holds the song", "xms=250K", false, 300,
                  kFits, "conventional", ""},
        StoreCase{"no XMS driver at all", "xms=0", false, 300, kTooBig, "", "Error 99 : EMS unavailable"},
        StoreCase{"EMS too small", "xms=0,ems=128K", false, 200, kTooBig, "",
                  "Error 99 : EMS insufficient by 72 KB"},
        StoreCase{"neither store usable", "v86=on", false, 300, kTooBig, "",
                  "Error 99 : XMS unavailable. EMS unavailable"},
        StoreCase{"more than 64 MB of samples does not wrap", "xms=64M", false, 2000000, kTooBig, "",
                  "Error 99 : XMS insufficient by 1934465 KB. EMS unavailable"}));

TEST(StoreNeed, CountsSamplesPatternsAndTails) {
  *song = Song{};
  song->sampleCount = 3;
  song->sampleBytes = 10 * 1024;
  song->patternMemory = 2000;
  song->patternCount = 6;
  // Each sample adds 1 KB for its tail and each pattern 4 bytes: 10240 + 2000 + 6 * 4 = 12264.
  EXPECT_EQ(SampleStoreNeedKb(), 3u + 12);  // 12264 bytes take 12 KB, not 11
  song->sampleBytes = 300 * 1024 - 2024;
  // The sum is now exactly 300 KB, which must not round up to 301.
  EXPECT_EQ(SampleStoreNeedKb(), 3u + 300);
}

TEST(StoreNeed, LongSamplesAreMarkedCutOutsideXms) {
  for (const char* machine : {"xms=0", ""}) {
    std::string error;
    platform::Boot(*platform::ParseProfile(machine, error), platform::TimeMode::Virtual);
    SongHeapBegin();
    *song = Song{};
    SetFormat(ModuleKind::Xm);
    song->sampleCount = 1;
    // One byte more than the 64000 kept outside XMS.
    song->samples[0].length = 64001;
    song->sampleBytes = 64001;
    song->fileEnd = 70000;
    SelectSampleStore();
    EXPECT_EQ(song->samplesTruncated, !sampleStore->xms) << machine;
  }
}

}  // namespace
