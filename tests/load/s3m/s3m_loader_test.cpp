// The S3M loader through the load driver: refused files, header values, channel settings, order
// lists, sample headers, pattern length words and the sample data as it lands in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/replay/replay.h"
#include "s3m_fixture.h"

namespace {

using namespace zrv;
using s3mfix::Cell;
using s3mfix::Module;
using s3mfix::Note;

// Byte 0x40 in the file; the loaded rows hold 96 for it.
constexpr uint8_t kC4 = Note(4, 0);

// The length stays unset, so Build takes it from the data: one frame per byte while the 16-bit
// flag is clear.
s3mfix::Sample PlainSample(size_t frames = 32, uint8_t fill = 0x90) {
  s3mfix::Sample s;
  s.data.assign(frames, fill);
  return s;
}

// A module whose pattern plays sample 1 on channel 0.
Module OneNote() {
  Module m;
  m.samples = {PlainSample()};
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, kC4, 1}})};
  return m;
}

// Without XMS and EMS the samples land in conventional memory, the one place where SampleBytes can
// read them.
platform::Profile Conventional() {
  platform::Profile p;
  p.xmsBytes = 0;
  p.emsBytes = 0;
  return p;
}

// Boots a default machine before each test; a test that needs another memory layout calls Boot
// again. Load builds the file, writes it to a temporary path and runs the load driver, then
// returns the text of PlayerError, which is empty after a successful load.
class S3mLoader : public ::testing::Test {
 protected:
  void SetUp() override { Boot(platform::Profile{}); }
  void Boot(const platform::Profile& p) { platform::Boot(p, platform::TimeMode::Virtual); }
  std::string Load(const Module& m) { return LoadBytes(s3mfix::Build(m)); }
  std::string LoadBytes(const std::vector<uint8_t>& bytes) {
    PlayerLoadModule(s3mfix::WriteTemp(bytes));
    return PlayerErrorText(PlayerError);
  }
};

// The packed rows of the pattern at an order position, 64 of them, read as the replayer reads.
std::vector<uint8_t> PackedRows(int order) {
  std::vector<uint8_t> bytes;
  uint32_t at = song->orderPattern[order];
  // The loop header has no step because an iteration handles one entry, not one row; rows grows
  // only at a zero flag byte.
  for (int rows = 0; rows < 64;) {
    uint8_t b = PatternByte(at);
    at = PatternAdvance(at, 1);
    bytes.push_back(b);
    if (b == 0) {
      ++rows;
      continue;
    }
    int fields = ((b & kPackedNote) ? 2 : 0) + ((b & kPackedVolume) ? 1 : 0) + ((b & kPackedEffect) ? 2 : 0);
    // The fields must be stepped over by count, since they can be zero themselves: C-4 on sample 1
    // loads as 0x20, 96, 0, and that last 0 is the instrument, not the end of the row.
    for (int i = 0; i < fields; ++i, at = PatternAdvance(at, 1)) bytes.push_back(PatternByte(at));
  }
  return bytes;
}

// Sixty-four row ends with no entry between them, which is how an empty pattern reads through
// PackedRows.
const std::vector<uint8_t> kEmptyRows(64, 0);

// Valid only while the sample lies in conventional memory and has been loaded; the address of an
// unloaded sample is 0.
const uint8_t* SampleBytes(int s) {
  return platform::RealPtr(FarFromAddress(song->samples[s].address));
}

// Each case spoils the playable module of OneNote in one place, so the error text can come from
// that change alone. A refused load must leave no song marked as loaded and as much free heap as
// before.
TEST_F(S3mLoader, RefusedFilesGiveTheirErrorsAndGiveBackTheHeap) {
  struct Case {
    const char* what;
    void (*change)(Module&);
    const char* text;
  };
  const Case cases[] = {
      {"order count 0", [](Module& m) { m.orderCount = 0; },
       "Error 17 : Invalid number of patterns or invalid file"},
      {"129 instruments", [](Module& m) { m.instrumentCount = 129; },
       "Error 20 : Too many instruments or invalid file"},
      {"an order list that ends at once", [](Module& m) { m.orders = {255, 0, 255}; },
       "Error 21 : Empty order list or invalid file"},
      {"an Adlib instrument", [](Module& m) { m.samples.push_back(PlainSample()); m.samples[1].type = 2; },
       "Error 22 : Adlib instruments not supported"},
      {"a stereo sample", [](Module& m) { m.samples[0].flags = 2; }, "Error 23 : Stereo samples not supported"},
      {"a pattern longer than the file", [](Module& m) { m.patterns[0].lengthWord = 4000; },
       "Error 25 : Error reading pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = OneNote();
    c.change(m);
    // Read afresh for each case, because the cases share one booted machine.
    const uint32_t before = platform::MemAvail();
    EXPECT_EQ(Load(m), c.text);
    EXPECT_EQ(platform::MemAvail(), before);
    EXPECT_FALSE(loadState->songLoaded);
  }
}

// Loads two modules on the same machine. The second one reverses the flag and the sample format,
// so a value left over from the first load would fail the later checks.
TEST_F(S3mLoader, HeaderValuesAndFullWidthNames) {
  Module m = OneNote();
  m.speed = 3;
  m.tempo = 150;
  m.globalVolume = 48;
  m.flags = 0x10;
  m.sampleFormat = 1;
  ASSERT_EQ(Load(m), "");
  EXPECT_TRUE(song->format == ModuleKind::S3m);
  EXPECT_FALSE(song->hasInstruments || song->deltaSamples || song->linearFrequencies);
  // The name fills its field with no terminating zero, so the string is built from an explicit
  // count. Its last character, '#', shows that nothing was cut.
  EXPECT_EQ(std::string(song->name, kNameChars), "song-name-of-28-characters-#");
  EXPECT_EQ(song->formatTag.view(), "SCRM");
  EXPECT_EQ(song->initialSpeed, 3);
  EXPECT_EQ(song->initialTempo, 150);
  EXPECT_EQ(song->globalVolume, 48);
  EXPECT_TRUE(song->amigaLimits);
  EXPECT_TRUE(song->signedSamples);
  EXPECT_EQ(song->instrumentCount, 1);
  EXPECT_EQ(song->sampleCount, 1);
  const char* name = reinterpret_cast<const char*>(platform::RealPtr(song->instrumentNames));
  EXPECT_EQ(std::string(name, kNameChars), "sample-name-28-characters-!#");

  m.flags = 0;
  m.sampleFormat = 2;
  m.globalVolume = 90;  // beyond the volume range: plays as 64
  ASSERT_EQ(Load(m), "");
  EXPECT_FALSE(song->amigaLimits);
  EXPECT_FALSE(song->signedSamples);
  EXPECT_EQ(song->globalVolume, 64);
}

TEST_F(S3mLoader, ChannelSettingsGivePansAndBoundTheChannels) {
  struct Case {
    const char* what;
    std::vector<uint8_t> settings;  // the rest is 255
    std::vector<int32_t> pans;      // of the first channels
    uint8_t enabled;
    uint16_t lastChannel;  // the pattern plays notes on channels 0 and 6
  };
  // Settings 0 to 7 pan to -32; 8, 9 and the unused 255 pan to 32. The field enabled is the index
  // of the last channel switched on: four settings give 3, which also holds lastChannel at 3
  // despite the note on channel 6. With all channels off it is 255, and the note does raise
  // lastChannel to 6.
  const Case cases[] = {
      {"0 8 9 1", {0, 8, 9, 1}, {-32, 32, 32, -32, 32}, 3, 3},
      {"7 and 8 on either side", {7, 8, 1, 2, 3, 4, 5, 6}, {-32, 32, -32, -32}, 7, 6},
      {"all channels off", {}, {32, 32}, 255, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = OneNote();
    m.channels.fill(255);
    std::copy(c.settings.begin(), c.settings.end(), m.channels.begin());
    m.patterns = {s3mfix::PatternOf({Cell{0, 0, kC4, 1}, Cell{0, 6, kC4, 1}})};
    if (const std::string error = Load(m); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    for (size_t i = 0; i < c.pans.size(); ++i) EXPECT_EQ(song->channelPan[i], c.pans[i]) << "channel " << i;
    // Channel 31 is 255 in all three cases, so it takes the pan of an unused channel.
    EXPECT_EQ(song->channelPan[31], 32);
    EXPECT_EQ(song->s3mChannelsEnabled, c.enabled);
    EXPECT_EQ(song->lastChannel, c.lastChannel);
  }
}

TEST_F(S3mLoader, OrderListsWithSkipEntriesAndLongLists) {
  struct Case {
    const char* what;
    std::vector<uint8_t> orders;
    int lastOrder;
    std::vector<int> skips;  // order positions without a pattern
  };
  // Neither list contains a 255, so it is the order count in the header that ends them.
  const std::vector<uint8_t> entries254(254, 0), entries300(300, 1);
  // Skip entries inside the list keep their position, while those at its end are cut: 0 254 1 254
  // 255 ends at position 2, with position 1 lacking a pattern. A list of nothing but skip entries
  // still keeps position 0.
  const Case cases[] = {
      {"0 254 1 254 255", {0, 254, 1, 254, 255}, 2, {1}},
      {"only skip entries", {254, 254, 255}, 0, {0}},
      {"254 pattern entries", entries254, 253, {}},
      {"300 entries: the first 256 are kept", entries300, 255, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = OneNote();
    // Gives order entry 1 a real pattern, so it isn't taken for an entry beyond the patterns.
    m.patterns.push_back(m.patterns[0]);
    m.orders = c.orders;
    m.samples[0].c2Speed = 12345;  // the sample header stands after all order entries
    if (const std::string error = Load(m); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    EXPECT_EQ(song->lastOrder, c.lastOrder);
    // With 300 entries the instrument pointers start 44 bytes after the last entry kept. The right
    // speed here shows that the loader stepped over those bytes before reading the pointers.
    EXPECT_EQ(song->samples[0].c4Speed, 12345);
    for (int o = 0; o <= song->lastOrder; ++o) {
      bool skip = std::find(c.skips.begin(), c.skips.end(), o) != c.skips.end();
      EXPECT_EQ(song->orderPattern[o] == kNoPattern, skip) << "order " << o;
    }
  }
}

TEST_F(S3mLoader, OrderEntriesBeyondThePatternsPlayEmptyPatterns) {
  Module m = OneNote();
  m.orders = {0, 5, 7, 5, 255};
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->extraPatterns, 3);  // entries, not patterns, are counted
  EXPECT_EQ(song->patternCount, 1);
  // Pattern 0 plus one empty pattern each for 5 and 7; the second 5 adds none.
  EXPECT_EQ(song->loadedPatternCount, 3);
  EXPECT_EQ(PackedRows(1), kEmptyRows);
  EXPECT_EQ(PackedRows(2), kEmptyRows);
  EXPECT_FALSE(song->patternsDamaged);
}

TEST_F(S3mLoader, SampleHeaders) {
  Module m;
  m.samples.assign(6, PlainSample(100));
  m.samples[0].type = 0;  // empty slot: its length field is not a length
  m.samples[1].flags = 1;
  m.samples[1].loopStart = 10;
  m.samples[1].loopEnd = 50;
  m.samples[2].flags = 1;  // a loop that ends before it starts is no loop
  m.samples[2].loopStart = 60;
  m.samples[2].loopEnd = 60;
  m.samples[3].volume = 70;
  m.samples[3].c2Speed = 0x12345;  // only the low word is the C4 speed
  m.samples[4].loopStart = 20;     // loop points without the loop flag
  m.samples[4].loopEnd = 40;
  m.samples[5].flags = 4 | 1;  // 16-bit: lengths and loops count two-byte frames
  // 128 is a multiple of 16, so Build adds no padding after this last sample and fileEnd can equal
  // the file size.
  m.samples[5].data.assign(128, 0x11);
  m.samples[5].loopStart = 8;
  m.samples[5].loopEnd = 64;
  const std::vector<uint8_t> file = s3mfix::Build(m);
  ASSERT_EQ(LoadBytes(file), "");

  struct Expect {
    int32_t length, loopStart, loopLength;
    uint16_t volume, c4Speed;
    uint8_t bits;
  };
  // Lengths and loops are in bytes here. The 16-bit sample has 64 frames and loops over frames 8
  // to 64, giving start 16 and length (64 - 8) * 2 = 112. An empty slot has length -1, volume 70
  // is lowered to 64, and a rejected loop keeps its start but gets length 0.
  const Expect expect[] = {{-1, 0, 0, 64, 8363, 8},         {100, 10, 40, 64, 8363, 8},
                           {100, 60, 0, 64, 8363, 8},       {100, 0, 0, 64, 0x2345, 8},
                           {100, 20, 0, 64, 8363, 8},       {128, 16, 112, 64, 8363, 16}};
  for (int s = 0; s < 6; ++s) {
    SCOPED_TRACE(s);
    const SampleHeader& h = song->samples[s];
    EXPECT_EQ(h.length, expect[s].length);
    EXPECT_EQ(h.loopStart, expect[s].loopStart);
    EXPECT_EQ(h.loopLength, expect[s].loopLength);
    EXPECT_EQ(h.volume, expect[s].volume);
    EXPECT_EQ(h.c4Speed, expect[s].c4Speed);
    EXPECT_EQ(h.bits, expect[s].bits);
  }
  // The 500 covers slots 0 to 4, so the empty slot still adds its 100 to the total although its
  // own length is -1.
  EXPECT_EQ(song->sampleBytes, 5 * 100 + 128);
  EXPECT_EQ(song->fileSize, int32_t(file.size()));
  EXPECT_EQ(song->fileEnd, int32_t(file.size()));  // the last sample's data ends the file
}

// The rows of OneNote take 67 bytes, which makes the normal length word 69. A bad length word does
// not fail the load: the pattern is replaced by an empty one, and patternsDamaged tells a broken
// pattern from one that is merely absent or has no data.
TEST_F(S3mLoader, PatternLengthWords) {
  struct Case {
    const char* what;
    void (*change)(s3mfix::Pattern&);
    bool plays;  // false: an empty pattern
    bool damaged;
  };
  const Case cases[] = {
      {"the length word counts itself", [](s3mfix::Pattern&) {}, true, false},
      {"the length word leaves itself out", [](s3mfix::Pattern& p) { p.lengthWord = uint16_t(p.rows.size()); },
       true, false},
      {"length word 0", [](s3mfix::Pattern& p) { p.lengthWord = 0; }, false, true},
      {"length word 1", [](s3mfix::Pattern& p) { p.lengthWord = 1; }, false, true},
      {"length word 2: no data", [](s3mfix::Pattern& p) { p.lengthWord = 2; }, false, false},
      {"no parapointer", [](s3mfix::Pattern& p) { p.present = false; }, false, false},
      {"rows end short of the size", [](s3mfix::Pattern& p) { p.lengthWord = uint16_t(p.rows.size() + 7); }, false,
       true},
      {"rows run past the size", [](s3mfix::Pattern& p) { p.lengthWord = uint16_t(p.rows.size() - 3); }, false,
       true},
      {"a size above 10304 is not read, even past the end of the file",
       [](s3mfix::Pattern& p) { p.lengthWord = 10307; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = OneNote();
    c.change(m.patterns[0]);
    if (const std::string error = Load(m); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    EXPECT_EQ(song->patternsDamaged, c.damaged);
    std::vector<uint8_t> rows = PackedRows(0);
    if (c.plays) {
      // The entry of channel 0 with note 96 and zero-based instrument 0, then the zero that ends
      // the first row.
      EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), (std::vector<uint8_t>{0x20, 96, 0, 0}));
    } else {
      EXPECT_EQ(rows, kEmptyRows);
    }
  }
}

TEST_F(S3mLoader, ADamagedPatternGivesBackTheChannelsItOpened) {
  Module m = OneNote();
  m.orders = {0, 1, 2, 255};
  // Pattern 0 opens channel 2. Pattern 1 would open channel 6 but is damaged, and the volume slide
  // of pattern 2 opens nothing, so lastChannel must come out as 2.
  m.patterns = {s3mfix::PatternOf({Cell{0, 2, kC4, 1}}), s3mfix::PatternOf({Cell{0, 6, kC4, 1}}),
                s3mfix::PatternOf({Cell{0, 4, 255, 0, 255, 'D', 0x01}})};
  m.patterns[1].lengthWord = uint16_t(m.patterns[1].rows.size() + 9);  // ends short of its size
  ASSERT_EQ(Load(m), "");
  EXPECT_TRUE(song->patternsDamaged);
  EXPECT_EQ(song->lastChannel, 2);
  EXPECT_EQ(PackedRows(1), kEmptyRows);
  EXPECT_EQ(PackedRows(2)[0], 0x84);  // the patterns after it load as usual
  EXPECT_TRUE(song->instruments[0].used);
}

TEST_F(S3mLoader, AFullPatternOfTheLargestSizeLoads) {
  std::vector<Cell> cells;
  for (uint8_t row = 0; row < 64; ++row) {
    for (uint8_t c = 0; c < 32; ++c) cells.push_back(Cell{row, c, kC4, 1, 255, 'H', 0x11});  // 5 bytes an entry
  }
  Module m = OneNote();
  // The default layout leaves channels 16 to 31 off, which would keep lastChannel below 31.
  m.channels.fill(0);
  m.patterns = {s3mfix::PatternOf(cells)};
  // 64 rows of 32 entries with 5 bytes each, plus one end byte per row: 64 * (160 + 1) = 10304.
  ASSERT_EQ(m.patterns[0].rows.size(), kMaxS3mPatternBytes);
  ASSERT_EQ(Load(m), "");
  EXPECT_FALSE(song->patternsDamaged);
  EXPECT_EQ(song->lastChannel, 31);
  EXPECT_EQ(PackedRows(0).size(), kMaxS3mPatternBytes);
}

TEST_F(S3mLoader, UnsignedSamplesAreMadeSignedAndSixteenBitSamplesKeepAllTheirFrames) {
  Boot(Conventional());
  for (uint16_t format : {uint16_t(1), uint16_t(2)}) {
    SCOPED_TRACE(format);
    Module m = OneNote();
    m.sampleFormat = format;
    m.samples[0].data = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x81, 0x40, 0xC0};
    if (const std::string error = Load(m); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    if (!sampleStore->conventional) {  // the bytes are read from conventional memory
      ADD_FAILURE() << "the sample is not in conventional memory";
      continue;
    }
    const uint8_t* data = SampleBytes(0);
    for (size_t i = 0; i < 8; ++i) {
      // Format 2 is unsigned, and adding 0x80 modulo 256 makes it signed: 0x00 becomes 0x80 and
      // 0xFF becomes 0x7F. Format 1 must arrive unchanged.
      uint8_t expected = uint8_t(m.samples[0].data[i] + (format == 2 ? 0x80 : 0));
      EXPECT_EQ(data[i], expected) << i;
    }
  }

  Module m = OneNote();
  m.sampleFormat = 1;
  m.samples[0].flags = 4;
  m.samples[0].data.resize(400);
  // Steps of 7 modulo 256 repeat only after 256 bytes, so data that is shifted or has its bytes
  // swapped fails the comparison.
  for (size_t i = 0; i < 400; ++i) m.samples[0].data[i] = uint8_t(i * 7);
  ASSERT_EQ(Load(m), "");
  // Counted in bytes: 200 frames of two bytes.
  EXPECT_EQ(song->samples[0].storedLength, 400);
  EXPECT_EQ(std::memcmp(SampleBytes(0), m.samples[0].data.data(), 400), 0);
}

TEST_F(S3mLoader, EmptySlotsAreNeverUsedAndUsedSamplesLoadWhateverTheirSize) {
  Boot(Conventional());
  Module m;
  m.samples = {PlainSample(3), PlainSample(64), PlainSample(64)};
  m.samples[1].type = 0;
  // Instrument 2 in the second cell is the slot emptied above, and no cell names sample 3, so it
  // must stay unloaded with address 0.
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, kC4, 1}, Cell{0, 1, kC4, 2}})};
  ASSERT_EQ(Load(m), "");
  EXPECT_TRUE(song->instruments[0].used);
  EXPECT_FALSE(song->instruments[1].used);
  EXPECT_FALSE(song->instruments[2].used);
  EXPECT_EQ(song->usedInstrumentCount, 1);
  EXPECT_NE(song->samples[0].address, 0u);  // 3 bytes: loaded all the same
  EXPECT_EQ(song->samples[2].address, 0u);
  EXPECT_EQ(song->lastChannel, 1);  // channel 1's note names an empty slot: only the minimum
}

}  // namespace
