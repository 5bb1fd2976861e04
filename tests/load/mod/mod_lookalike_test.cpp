// Files that look like one MOD layout and are another: the Falcon trackers' four bytes after the
// tag, and 8-channel files that kept the 4-channel "M.K." tag, known by their exact size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_test_support.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace {

using namespace zrv;
using modfix::Cell;
using modfix::Module;
using modtest::Entry;
using modtest::kPeriodC4;
using modtest::PackedRow;

std::string LoadBytes(const std::vector<uint8_t>& bytes) {
  PlayerLoadModule(modfix::WriteTemp(bytes, "song.mod"));
  return PlayerErrorText(PlayerError);
}

std::vector<uint8_t> SampleBytes(int s) {
  const uint8_t* data = platform::RealPtr(FarFromAddress(song->samples[s].address));
  return {data, data + song->samples[s].storedLength};
}

// The first cell of the file and the samples after the patterns are where the tracker put them.
TEST(ModFalconTags, PatternsStartFourBytesAfterTheTagAndTheSamplesFollowThem) {
  modtest::Boot("xms=0");  // conventional memory: the sample bytes can be read back directly
  for (const auto& [tag, channels] : {std::pair{"FA04", 4}, {"FA06", 6}, {"FA08", 8}}) {
    SCOPED_TRACE(tag);
    Module m;
    m.tag = tag;
    m.afterTag = {0x00, 0x40, 0x00, 0x00};
    m.channels = channels;
    m.samples = {modfix::Counting(8), modfix::Counting(5)};
    m.cells = {Cell{0, 0, 0, 2, kPeriodC4, 0x0C, 0x20}, Cell{0, 63, uint8_t(channels - 1), 1, 214}};
    const std::vector<uint8_t> bytes = modfix::Build(m);
    ASSERT_EQ(LoadBytes(bytes), "");
    EXPECT_EQ(song->lastChannel, channels - 1);
    EXPECT_EQ(song->fileEnd, int32_t(bytes.size()));
    EXPECT_EQ(PackedRow(0, 0), (std::vector<Entry>{{0, 96, 2, 0x0C, 0x20}}));
    EXPECT_EQ(PackedRow(0, 63), (std::vector<Entry>{{channels - 1, 120, 0, -1, -1}}));
    EXPECT_EQ(SampleBytes(0), m.samples[0].data);
    EXPECT_EQ(SampleBytes(1), m.samples[1].data);
  }
}

// A file written with 8 channels under "M.K.": restart byte 0, finetune 0 and volume 64 on every
// sample with data, and patterns of 8 channels to the file's end.
Module EightChannelMk() {
  Module m;
  m.channels = 8;
  m.restart = 0;
  m.songLength = 2;
  m.orders = {0, 1};
  m.samples = {modfix::Counting(8), modfix::Sample{}, modfix::Counting(3)};
  m.samples[1].lengthWords = 0;
  m.samples[1].finetune = 5;  // an empty sample's fields do not count
  m.samples[1].volume = 12;
  m.cells = {Cell{0, 0, 0, 1, kPeriodC4}, Cell{0, 0, 7, 3, 214}, Cell{1, 2, 5, 1, 856}};
  return m;
}

TEST(ModEightChannelMk, AnExactEightChannelSizeReadsEightChannelsAndEveryNearMissFour) {
  struct Case {
    const char* what;
    void (*change)(Module&);
    size_t extraBytes;  // after the samples
    bool eightChannels;
  };
  const Case cases[] = {
      {"every sign holds", [](Module&) {}, 0, true},
      {"an odd byte past the end", [](Module&) {}, 1, true},
      {"a word past the end", [](Module&) {}, 2, false},
      {"restart byte 127", [](Module& m) { m.restart = 127; }, 0, false},
      {"a finetune", [](Module& m) { m.samples[2].finetune = 1; }, 0, false},
      {"volume 63", [](Module& m) { m.samples[0].volume = 63; }, 0, false},
      {"a 4-channel file of the same signs",
       [](Module& m) {
         m.channels = 4;
         m.cells = {Cell{0, 0, 0, 1, kPeriodC4}, Cell{0, 1, 3, 3, 214}};
       },
       0, false},
  };
  modtest::Boot("xms=0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = EightChannelMk();
    c.change(m);
    std::vector<uint8_t> bytes = modfix::Build(m);
    bytes.resize(bytes.size() + c.extraBytes, 0);
    ASSERT_EQ(LoadBytes(bytes), "");
    EXPECT_EQ(song->formatTag.view(), "M.K.");
    if (c.eightChannels) {
      EXPECT_EQ(song->lastChannel, 7);
      EXPECT_EQ(song->patternCount, 2);
      EXPECT_EQ(PackedRow(0, 0), (std::vector<Entry>{{0, 96, 0, -1, -1}, {7, 120, 4, -1, -1}}));
      EXPECT_EQ(PackedRow(1, 2), (std::vector<Entry>{{5, 72, 0, -1, -1}}));
      EXPECT_EQ(SampleBytes(2), m.samples[2].data);
    } else {
      EXPECT_EQ(song->lastChannel, 3);
      // Read as 4 channels, row 0 of an 8-channel pattern is rows 0 and 1.
      EXPECT_EQ(PackedRow(0, 0), (std::vector<Entry>{{0, 96, 0, -1, -1}}));
      EXPECT_EQ(PackedRow(0, 1), (std::vector<Entry>{{3, 120, 4, -1, -1}}));
    }
  }
}

}  // namespace
