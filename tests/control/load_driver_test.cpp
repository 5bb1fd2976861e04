/*
 * Runs whole module loads on simulated machines and checks the error text, the heap and the sample
 * stores afterwards. Every test boots a machine from a short string (heap size, XMS, EMS), builds
 * an XM module, writes it to a temporary file and loads it. The parameterised test makes the load
 * fail at different steps and compares heap pictures taken before and after; the others cover
 * heaps at the edge of the minimum, an error that keeps the song, and a success followed by
 * freeing. Results are read from globals such as loadState and song, so booting has to come first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/dma_buffer.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/mem/ems_store.h"
#include "player/mem/errors.h"
#include "player/mem/xms_store.h"
#include "player/mix/mixer.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

// Returns void because ASSERT_TRUE needs that; a string that does not parse ends this helper, not
// the calling test.
void Boot(const std::string& machine) {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
}

// An empty result means the load succeeded.
std::string Load(const xmfix::Module& m) {
  PlayerLoadModule(xmfix::WriteTemp(xmfix::Build(m)));
  return PlayerErrorText(PlayerError);
}

// Makes one sample per length, filled with k + 1 and mapped to note k: {3000, 5000} gives 3000
// bytes of 1 on note 0 and 5000 bytes of 2 on note 1.
xmfix::Instrument Instrument(std::vector<uint32_t> lengths) {
  xmfix::Instrument ins;
  for (size_t k = 0; k < lengths.size(); ++k) {
    xmfix::Sample s;
    s.data.assign(lengths[k], uint8_t(k + 1));
    ins.samples.push_back(s);
    ins.noteMap[k] = uint8_t(k);
  }
  // Both envelopes are on, so that a load has envelope blocks to take and give back.
  ins.volumeType = 1;
  ins.panningType = 1;
  return ins;
}

// 32 channels of notes on every row: about 6 KB per packed pattern.
xmfix::Module ManyFullPatterns(int patterns) {
  xmfix::Module m;
  m.channels = 32;
  xmfix::Pattern p;
  // 0x83 announces a packed cell with only note and instrument, 3 bytes in all: 64 × 32 × 3 = 6144
  // bytes.
  for (int cell = 0; cell < 64 * 32; ++cell) p.data.insert(p.data.end(), {0x83, 49, 1});
  m.patterns.assign(size_t(patterns), p);
  m.songLength = uint16_t(patterns);
  m.orders.clear();
  for (int i = 0; i < patterns; ++i) m.orders.push_back(uint8_t(i));
  m.instruments = {Instrument({100})};
  return m;
}

// Total free memory alone would miss fragmentation or a moved heap top, so the largest block and
// the top are compared too.
struct HeapPicture {
  uint32_t memAvail, maxAvail, top;
  friend bool operator==(const HeapPicture&, const HeapPicture&) = default;
};
HeapPicture Picture() {
  return {platform::MemAvail(), platform::MaxAvail(), platform::Linear(platform::Mark())};
}

struct FailureCase {
  const char* what;
  const char* machine;
  xmfix::Module (*module)();
  const char* text;
};

class FailedLoad : public ::testing::TestWithParam<FailureCase> {};

// Whatever step fails, the heap ends as it was, holes below the load's mark included.
TEST_P(FailedLoad, LeavesTheHeapAsItWas) {
  const FailureCase& c = GetParam();
  Boot(c.machine);
  // The 8-byte block stays allocated above the hole, so freeing the 600 bytes leaves a real gap
  // instead of lowering the heap top.
  platform::FarPtr hole = platform::GetMem(600);
  platform::GetMem(8);
  platform::FreeMem(hole, 600);
  const HeapPicture before = Picture();
  EXPECT_EQ(Load(c.module()), c.text) << c.what;
  EXPECT_EQ(Picture(), before) << c.what;
  // Getting the same address back shows the gap is still free and whole. This comes after the
  // picture comparison because it changes the heap.
  EXPECT_EQ(platform::GetMem(600), hole) << c.what;
  EXPECT_FALSE(loadState->songLoaded);
}

// GoogleTest finds this by argument-dependent lookup and names a case by its text instead of
// dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(
    EveryStep, FailedLoad,
    ::testing::Values(
        FailureCase{"XM header", "", [] {
                      xmfix::Module m;
                      m.channels = 40;
                      return m;
                    }, "Error 57 : Invalid number of channels or altered header"},
        FailureCase{"too many samples after envelopes were taken", "", [] {
                      xmfix::Module m;
                      m.instruments.assign(3, Instrument(std::vector<uint32_t>(60, 4)));
                      return m;
                    }, "Error 59 : Too many samples or invalid file"},
        FailureCase{"patterns", "heap=140K", [] { return ManyFullPatterns(20); },
                    "Error 33 : Not enough DOS memory for patterns"},
        FailureCase{"store selection", "xms=0,heap=120K", [] {
                      // Two samples of 60000 bytes nearly equal the whole heap of 122880, so they
                      // cannot stay in conventional memory.
                      xmfix::Module m;
                      m.instruments = {Instrument({60000, 60000})};
                      return m;
                    }, "Error 99 : EMS unavailable"},
        FailureCase{"EMS handles", "xms=0,ems=96K", [] {
                      xmfix::Module m;
                      m.instruments = {Instrument({40000, 40000})};
                      return m;
                    }, "Error 27 : No more handles for EMS"},
        FailureCase{"sample blocks and their tails in conventional memory", "xms=0,heap=60K", [] {
                      // 120 samples hold only 1920 bytes of data, so it is the cost per block that
                      // uses up the heap.
                      xmfix::Module m;
                      m.instruments.assign(2, Instrument(std::vector<uint32_t>(60, 16)));
                      return m;
                    }, "Error 15 : Insufficient DOS memory, initialization impossible"},
        FailureCase{"temporary buffer", "heap=66K", [] {
                      xmfix::Module m;
                      m.instruments = {Instrument({64000})};
                      return m;
                    }, "Error 34 : Not enough DOS memory for temporary buffers"}));

// Envelopes and note maps of 128 instruments on a heap that just passed the first test.
TEST(LoadDriver, InstrumentBlocksBeyondTheHeapAreAnErrorNotAHalt) {
  Boot("heap=33100");
  // Without a DMA buffer the first test asks for 33032 bytes, which leaves 64 of the 33096
  // available.
  dmaBufferSize = 0;
  xmfix::Module m;
  xmfix::Instrument two = Instrument({0, 0});  // empty samples: no sample count limit
  two.noteMap[90] = 1;
  m.instruments.assign(128, two);
  EXPECT_EQ(Load(m), "Error 15 : Insufficient DOS memory, initialization impossible");
  EXPECT_EQ(platform::MemAvail(), 33096u);
  // The size is a global, and the heap sizes in other tests count on the default.
  dmaBufferSize = kDefaultDmaBufferSize;
}

// A load needs the DMA buffer (4096 bytes by default) and 33032 bytes more.
TEST(LoadDriver, TooLittleHeapToStart) {
  // 36864 bytes are 264 short of the 37128 needed.
  Boot("heap=36K");
  const HeapPicture before = Picture();
  EXPECT_EQ(Load(xmfix::Module{}), "Error 15 : Insufficient DOS memory, initialization impossible");
  EXPECT_EQ(Picture(), before);
}

// No room for the volume table at the very end: the song stays loaded, replay must not start.
TEST(LoadDriver, NoRoomForTheVolumeTableKeepsTheSong) {
  Boot("xms=0,heap=38K");
  xmfix::Module m;
  m.instruments = {Instrument({5000})};
  EXPECT_EQ(Load(m), "Error 15 : Insufficient DOS memory, initialization impossible");
  EXPECT_TRUE(loadState->songLoaded);
  EXPECT_EQ(song->sampleCount, 1);
  EXPECT_TRUE(sampleStore->conventional);
  PlayerFreeModule();
  EXPECT_EQ(platform::MemAvail(), 38u * 1024);
}

TEST(LoadDriver, FinalSetUpAndFreeingGiveEverythingBack) {
  for (const char* machine : {"", "xms=0,ems=1M", "xms=0"}) {
    SCOPED_TRACE(std::string("machine '") + machine + "'");
    Boot(machine);
    const HeapPicture before = Picture();
    // Values unlike the expected ones, so that the checks below prove the load set them.
    mix->amplification = 99;
    mix->interpolationEnabled = 1;
    mix->filterPasses = 5;
    xmfix::Module m;
    m.instruments = {Instrument({3000, 5000}), Instrument({40000})};
    if (const std::string error = Load(m); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      // Goes on to the next machine, so one failed load does not hide the others.
      continue;
    }
    EXPECT_TRUE(loadState->songLoaded);
    EXPECT_EQ(mix->amplification, 31);
    EXPECT_EQ(mix->interpolationEnabled, 0);
    EXPECT_EQ(mix->filterPasses, 1);
    EXPECT_NE(loadState->volumeTableBlock, platform::FarPtr{});
    EXPECT_EQ(song->fileOffset, platform::FarPtr{});  // the per-load tables are gone
    PlayerFreeModule();
    EXPECT_EQ(Picture(), before) << machine;
    EXPECT_EQ(SongBlocksBelowMark(), 0u);
    // The heap picture does not cover XMS or EMS, so their free space is checked separately; 1 MB
    // of EMS is 64 pages of 16 KB.
    if (XmsDetect()) {
      EXPECT_EQ(XmsQueryFree(), 16u * 1024) << machine;
    }
    if (EmsDetect()) {
      EXPECT_EQ(EmsPageCounts().free, 64) << machine;
    }
  }
}

}  // namespace
