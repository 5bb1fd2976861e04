// The MOD loader: the tag table and the two layouts, the header fields, the order list that marks
// patterns with all its 128 entries, Startrekker's split 8-channel patterns, and the refused files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mod_test_support.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/mem/errors.h"
#include "player/mix/states.h"

namespace {

using namespace zrv;
using modfix::Cell;
using modfix::Module;
using modtest::Entry;
using modtest::kPeriodC4;
using modtest::PackedRow;

std::string Patched(Module m, const std::string& tag, const std::string& name) {
  std::vector<uint8_t> bytes = modfix::Build(m);
  if (bytes.size() < 1084) bytes.resize(1084, 0);
  std::memcpy(&bytes[1080], tag.data(), 4);
  PlayerLoadModule(modfix::WriteTemp(bytes, name));
  return PlayerErrorText(PlayerError);
}

struct TagCase {
  const char* tag;
  bool inHeader;  // written as the 31-sample layout's tag, or over pattern bytes of a 15-sample file
  const char* fileName;
  int channels;  // of the layout the tag gives
  int instruments;
  const char* formatTag;
  std::vector<uint8_t> afterTag = {};  // what the tracker writes between the tag and the patterns
};

class ModTags : public ::testing::TestWithParam<TagCase> {
 protected:
  void SetUp() override { modtest::Boot(); }
};

// Row 1 of pattern 0 has a note in the last channel: the packed row shows it only when the loader
// found the channel count and the header size the file was written with.
TEST_P(ModTags, GiveTheChannelsTheSampleCountAndTheHeaderSize) {
  const TagCase& c = GetParam();
  Module m;
  m.tag = c.inHeader ? c.tag : "";
  m.afterTag = c.afterTag;
  m.channels = c.channels;
  m.samples = {modfix::Counting(32)};
  m.cells = {Cell{0, 1, uint8_t(c.channels - 1), 1, kPeriodC4}};
  ASSERT_EQ(c.inHeader ? modtest::Load(m, c.fileName) : Patched(m, c.tag, c.fileName), "") << c.tag;
  EXPECT_TRUE(song->format == ModuleKind::Mod);
  EXPECT_EQ(song->lastChannel, std::max(c.channels - 1, 1));  // one channel is mixed as two
  EXPECT_EQ(song->instrumentCount, c.instruments);
  EXPECT_EQ(song->sampleCount, c.instruments);
  EXPECT_EQ(song->formatTag.view(), c.formatTag);
  EXPECT_TRUE(PackedRow(0, 0).empty());
  EXPECT_EQ(PackedRow(0, 1), (std::vector<Entry>{{c.channels - 1, 96, 0, -1, -1}}));
}

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.tag; }

INSTANTIATE_TEST_SUITE_P(
    Table, ModTags,
    ::testing::Values(TagCase{"M.K.", true, "a", 4, 31, "M.K."}, TagCase{"M!K!", true, "a", 4, 31, "M!K!"},
                      TagCase{"M&K!", true, "a", 4, 31, "M&K!"}, TagCase{"FEST", true, "a", 4, 31, "FEST"},
                      TagCase{"N.T.", true, "a", 4, 31, "N.T."}, TagCase{"OCTA", true, "a", 8, 31, "OCTA"},
                      TagCase{"OKTA", true, "a", 8, 31, "OKTA"}, TagCase{"CD81", true, "a", 8, 31, "CD81"},
                      TagCase{"CD61", true, "a", 6, 31, "CD61"},
                      TagCase{"FA04", true, "a", 4, 31, "FA04", {0, 0x40, 0, 0}},
                      TagCase{"FA06", true, "a", 6, 31, "FA06", {0, 0x40, 0, 0}},
                      TagCase{"FA08", true, "a", 8, 31, "FA08", {0, 0x40, 0, 0}},
                      TagCase{"FLT4", true, "a", 4, 31, "FLT4"},
                      TagCase{"TDZ3", true, "a", 3, 31, "TDZ3"}, TagCase{"EXO6", true, "a", 6, 31, "EXO6"},
                      TagCase{"1CHN", true, "a", 1, 31, "1CHN"}, TagCase{"6CHN", true, "a", 6, 31, "6CHN"},
                      TagCase{"12CH", true, "a", 12, 31, "12CH"}, TagCase{"32CH", true, "a", 32, 31, "32CH"},
                      // Tags that name no channel count: the untagged layout, found by the tag or the name.
                      TagCase{"WXYZ", false, "song.mod", 4, 15, ""}, TagCase{"WXYZ", false, "SONG.NST", 4, 15, ""},
                      TagCase{"FLT0", false, "a", 4, 15, ""},
                      TagCase{"XCHN", false, "a", 4, 15, ""}, TagCase{"4 CH", false, "a", 4, 15, ""}));

TEST(ModRefused, FilesGiveTheirErrors) {
  struct Case {
    const char* what;
    void (*change)(Module&);
    const char* fileName;
    const char* text;
  };
  const Case cases[] = {
      {"song length 0", [](Module& m) { m.songLength = 0; }, "a.mod",
       "Error 17 : Invalid number of patterns or invalid file"},
      {"song length 129", [](Module& m) { m.songLength = 129; }, "a.mod",
       "Error 17 : Invalid number of patterns or invalid file"},
      {"33 channels", [](Module& m) { m.tag = "33CH"; }, "a.mod",
       "Error 57 : Invalid number of channels or altered header"},
      {"99 channels", [](Module& m) { m.tag = "99CH"; }, "a.mod",
       "Error 57 : Invalid number of channels or altered header"},
      {"the last pattern cut by one byte", [](Module& m) { m.cutTo = 1084 + 2 * 1024 - 1; }, "a.mod",
       "Error 19 : Truncated file, patterns data are altered"},
      {"an order entry past the song length names a pattern the file lacks",
       [](Module& m) {
         m.orders = {0, 1, 5};
         m.patternBlocks = 5;
       },
       "a.mod", "Error 19 : Truncated file, patterns data are altered"},
      {"no tag and no MOD name", [](Module& m) { m.tag = ""; }, "a.bin", "Error 24 : Unknown file type"},
  };
  modtest::Boot();
  for (const Case& c : cases) {
    Module m;
    m.songLength = 2;
    m.orders = {0, 1};
    m.samples = {modfix::Counting(8)};
    c.change(m);
    EXPECT_EQ(modtest::Load(m, c.fileName), c.text) << c.what;
    EXPECT_FALSE(loadState->songLoaded) << c.what;
  }
}

// The 15-sample layout's patterns start at 600; the file may end anywhere after the last pattern.
TEST(ModUntagged, PatternsThatEndWhereTheSamplesStartLoadAndOnlyACutPatternIsRefused) {
  struct Case {
    const char* what;
    size_t cutTo;
    std::vector<uint8_t> orders;
    const char* text;
  };
  constexpr size_t kPatternsEnd = 600 + 2 * 1024;
  const Case cases[] = {
      {"the sample data follows the last pattern", SIZE_MAX, {0, 1}, ""},
      {"the file ends with the last pattern", kPatternsEnd, {0, 1}, ""},
      {"the last pattern cut by one byte", kPatternsEnd - 1, {0, 1}, "Error 19 : Truncated file, patterns data are altered"},
      // Every one of the 128 entries names a pattern the file must hold.
      {"an entry past the song length names pattern 2", SIZE_MAX, {0, 1, 2},
       "Error 19 : Truncated file, patterns data are altered"},
  };
  modtest::Boot("xms=0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m;
    m.tag = "";
    m.songLength = 2;
    m.orders = c.orders;
    m.patternBlocks = 2;
    m.samples = {modfix::Counting(8)};
    m.cells = {Cell{1, 2, 3, 1, kPeriodC4}};
    m.cutTo = c.cutTo;
    const std::string error = modtest::Load(m, "a.mod");
    EXPECT_EQ(error, c.text);
    if (!error.empty() || *c.text != 0) continue;  // only a song that loaded as it should is read
    EXPECT_EQ(song->instrumentCount, 15);
    EXPECT_EQ(song->fileEnd, int32_t(kPatternsEnd + 16));
    EXPECT_EQ(PackedRow(1, 2), (std::vector<Entry>{{3, 96, 0, -1, -1}}));
    const uint8_t* data = platform::RealPtr(FarFromAddress(song->samples[0].address));
    const std::vector<uint8_t> want = c.cutTo == SIZE_MAX ? m.samples[0].data : std::vector<uint8_t>(16, 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16), want);
  }
}

TEST(ModHeader, NamesSamplesPansAndTheSongDefaults) {
  modtest::Boot("xms=0");  // conventional memory: the sample bytes can be read back directly
  Module m;
  m.samples.resize(5);
  for (int i = 0; i < 5; ++i) m.samples[size_t(i)] = modfix::Counting(8 + i);
  m.samples[0].finetune = 0;
  m.samples[1].finetune = 1;
  m.samples[2].finetune = 15;
  m.samples[3].finetune = 16;  // only the low values 1..15 are finetunes
  m.samples[3].volume = 65;
  m.samples[4].loopStartWords = 2;
  m.samples[4].loopLengthWords = 3;
  m.samples[4].volume = 40;
  for (uint8_t s = 1; s <= 5; ++s) m.cells.push_back(Cell{0, s, 0, s, kPeriodC4});
  ASSERT_EQ(modtest::Load(m), "");

  EXPECT_EQ(std::string(song->name, kNameChars), "module-name-sentinel        ");
  const char* names = reinterpret_cast<const char*>(platform::RealPtr(song->instrumentNames));
  EXPECT_EQ(std::string(names + 2 * kNameChars, kNameChars), "sample-name-sentinel!#      ");
  EXPECT_EQ(song->samples[0].c4Speed, 8287);
  EXPECT_EQ(song->samples[1].c4Speed, 8326);
  EXPECT_EQ(song->samples[2].c4Speed, 8210);
  EXPECT_EQ(song->samples[3].c4Speed, 8287);
  EXPECT_EQ(song->samples[3].volume, 64);
  EXPECT_EQ(song->samples[4].volume, 40);
  EXPECT_EQ(song->samples[4].length, 24);
  EXPECT_EQ(song->samples[4].loopStart, 4);
  EXPECT_EQ(song->samples[4].loopLength, 6);
  EXPECT_EQ(song->samples[4].bits, 8);
  EXPECT_EQ(song->sampleBytes, 16 + 18 + 20 + 22 + 24);
  EXPECT_EQ(song->fileEnd, 1084 + 1024 + song->sampleBytes);
  EXPECT_EQ(song->fileSize, song->fileEnd);
  EXPECT_EQ(song->maxPatternSize, 1024);
  EXPECT_EQ(song->initialSpeed, 6);
  EXPECT_EQ(song->initialTempo, 125);
  EXPECT_EQ(song->globalVolume, 64);
  EXPECT_TRUE(song->signedSamples);
  EXPECT_FALSE(song->deltaSamples);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(song->channelPan[c], (c == 0 || c == 3) ? -32 : 32) << c;

  // Each sample's data follows the one before it, after the last pattern; stored as it is (signed).
  ASSERT_TRUE(sampleStore->conventional);
  for (int s = 0; s < 5; ++s) {
    const uint8_t* data = platform::RealPtr(FarFromAddress(song->samples[s].address));
    const std::vector<uint8_t>& want = m.samples[size_t(s)].data;
    const size_t n = size_t(song->samples[s].storedLength);
    EXPECT_EQ(std::vector<uint8_t>(data, data + n), std::vector<uint8_t>(want.begin(), want.begin() + long(n))) << s;
  }
}

TEST(ModHeader, WordLengthsBecomeByteLengthsOfUpTo131070) {
  modtest::Boot();
  Module m;
  m.samples = {modfix::Sample{}, modfix::Counting(1)};
  m.samples[0].lengthWords = 65535;
  m.samples[0].loopStartWords = 1;
  m.samples[0].loopLengthWords = 65534;
  m.samples[1].loopLengthWords = 1;  // a one-word loop: 2 bytes, which plays as no loop
  m.cells = {Cell{0, 0, 0, 2, kPeriodC4}};
  ASSERT_EQ(modtest::Load(m), "");  // the file lacks the long sample's data, which is not an error
  EXPECT_EQ(song->samples[0].length, 131070);
  EXPECT_EQ(song->samples[0].loopStart, 2);
  EXPECT_EQ(song->samples[0].loopLength, 131068);
  EXPECT_EQ(song->sampleBytes, 131072);
  EXPECT_EQ(song->samples[1].loopLength, 2);
  EXPECT_EQ(song->samples[1].loopMode, 0);
}

TEST(ModOrders, EveryOneOfThe128EntriesNamesAPatternToLoad) {
  modtest::Boot();
  Module m;
  m.songLength = 2;
  m.orders = {0, 1, 2};  // the song plays orders 0 and 1; pattern 2 is loaded anyway
  m.samples = {modfix::Counting(8), modfix::Counting(8), modfix::Counting(8)};
  m.cells = {Cell{0, 0, 0, 1, kPeriodC4}, Cell{2, 5, 3, 3, kPeriodC4}};
  ASSERT_EQ(modtest::Load(m), "");
  EXPECT_EQ(song->lastOrder, 1);
  EXPECT_EQ(song->patternCount, 3);
  EXPECT_EQ(song->loadedPatternCount, 3);
  EXPECT_EQ(song->instruments[0].used, 1);
  EXPECT_EQ(song->instruments[1].used, 0);
  EXPECT_EQ(song->instruments[2].used, 1);  // named in pattern 2 only
}

// Startrekker's FLT8: the order entries name 4-channel halves in pairs, written one after the other.
TEST(ModSplitPatterns, Flt8JoinsTwoFourChannelHalvesIntoOnePattern) {
  modtest::Boot();
  Module m;
  m.tag = "FLT8";
  m.channels = 8;
  m.splitPatterns = true;
  m.songLength = 2;
  m.orders = {0, 2};
  m.samples = {modfix::Counting(8), modfix::Counting(8)};
  m.cells = {Cell{0, 0, 0, 1, kPeriodC4}, Cell{0, 0, 3, 1, 856, 0x0C, 0x20}, Cell{0, 0, 4, 2, kPeriodC4},
             Cell{0, 63, 7, 2, 214}, Cell{2, 1, 5, 1, kPeriodC4}};
  ASSERT_EQ(modtest::Load(m), "");
  EXPECT_EQ(song->lastChannel, 7);
  EXPECT_EQ(song->fileEnd, 1084 + 4 * 1024 + 32);  // the halves 0 .. 3, then the samples
  EXPECT_EQ(PackedRow(0, 0), (std::vector<Entry>{{0, 96, 0, -1, -1}, {3, 72, 0, 0x0C, 0x20}, {4, 96, 2, -1, -1}}));
  EXPECT_EQ(PackedRow(0, 63), (std::vector<Entry>{{7, 120, 2, -1, -1}}));
  EXPECT_EQ(PackedRow(1, 1), (std::vector<Entry>{{5, 96, 0, -1, -1}}));
}

}  // namespace
