/*
 * Checks how XM pattern data becomes the player's packed rows. XmConverter feeds cells straight to
 * ConvertXmPattern with a hand-made song, while XmPatternLoad loads whole files and reads the
 * result back from XMS. A packed row is a list of entries ended by a 0 byte. The flag byte of an
 * entry holds the channel in its low bits, and 0x20 announces note and instrument, 0x40 a volume,
 * 0x80 an effect with its parameter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/patterns.h"
#include "player/load/sample_store.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/mem/xms_store.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

class XmConverter : public ::testing::Test {
 protected:
  // The converter reads the instruments from the global song and marks the used ones there, so
  // each test starts from a cleared one.
  void SetUp() override {
    *song = Song{};
    song->instrumentCount = 3;
    song->instruments[0].firstSample = 0;
    song->instruments[1].firstSample = kNoSample;  // an instrument without samples
    song->instruments[2].firstSample = 2;
  }
  // One row of the given channels.
  Bytes Row(const Bytes& source, int channels) {
    // XmPackedBytes gives the room for the conversion, which returns the bytes really used. The
    // 0xEE filling exposes bytes that are counted but never written.
    Bytes out(XmPackedBytes(1, channels), 0xEE);
    out.resize(ConvertXmPattern(source.data(), uint32_t(source.size()), out.data(), 1, channels));
    return out;
  }
};

// A source byte with 0x80 set is a mask for the fields that follow, from bit 0: note, instrument,
// volume, effect, parameter. Otherwise it is the note itself and the other four fields follow.
TEST_F(XmConverter, Cells) {
  struct Case {
    const char* what;
    Bytes source;
    Bytes packed;
  };
  // Notes and instruments are stored as twice their index from 0: {0x83, 49, 1} gives flag 0x20,
  // note 2 x 48 = 96, instrument 0 and the ending 0. An absent instrument is 0xFF and key off is
  // 0xFE. For X1y and X2y the high digit selects the new effect and leaves the parameter: 0x15
  // becomes effect 0x11 with 0x05.
  const Case cases[] = {
      {"packed cell with nothing", {0x80}, {0}},
      {"unpacked zero cell: only the volume byte", {0, 0, 0, 0, 0}, {0x40, 0, 0}},
      {"note and instrument", {0x83, 49, 1}, {0x20, 96, 0, 0}},
      {"note without instrument keeps the note", {0x81, 1}, {0x20, 0, 0xFF, 0}},
      {"key off", {0x81, 97}, {0x20, 0xFE, 0xFF, 0}},
      {"note above 97 is no note", {0x81, 98}, {0}},
      {"instrument without samples drops the note, keeps volume and effect",
       {0x9F, 49, 2, 0x30, 0x0A, 0x0F}, {0xC0, 0x30, 0x0A, 0x0F, 0}},
      {"instrument beyond the count", {0x83, 49, 4}, {0}},
      {"instrument 0 in an unpacked cell", {49, 0, 0x20, 0, 0}, {0x40, 0x20, 0}},
      {"effect 0 with parameter 0 is no effect", {0x98, 0, 0}, {0}},
      {"arpeggio", {0x90, 0x37}, {0x80, 0x00, 0x37, 0}},
      {"R31 counts one tick less", {0x98, 0x1B, 0x31}, {0x80, 0x15, 0x30, 0}},
      {"R30 stays", {0x98, 0x1B, 0x30}, {0x80, 0x15, 0x30, 0}},
      {"X1y", {0x98, 0x21, 0x15}, {0x80, 0x11, 0x05, 0}},
      {"X2y", {0x98, 0x21, 0x2A}, {0x80, 0x10, 0x0A, 0}},
      {"other X", {0x98, 0x21, 0x35}, {0x80, 0x00, 0x35, 0}},
      {"G", {0x98, 0x10, 0x40}, {0x80, 0x16, 0x40, 0}},
      {"H", {0x98, 0x11, 0x05}, {0x80, 0x22, 0x05, 0}},
      {"K", {0x98, 0x14, 0x03}, {0x80, 0x19, 0x03, 0}},
      {"L", {0x98, 0x15, 0x08}, {0x80, 0x24, 0x08, 0}},
      {"P", {0x98, 0x19, 0x0F}, {0x80, 0x23, 0x0F, 0}},
      {"T", {0x98, 0x1D, 0x21}, {0x80, 0x12, 0x21, 0}},
      {"unsupported letter keeps its parameter", {0x98, 0x1A, 0x44}, {0x80, 0x00, 0x44, 0}},
      {"a type beyond the letters", {0x98, 0x40, 0x01}, {0x80, 0x00, 0x01, 0}},
      {"data that ends inside a cell reads zeros: instrument 0 drops the note", {0x9F, 49}, {0x40, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Row(c.source, 1), c.packed) << c.what;
}

TEST_F(XmConverter, ChannelsOfARowInOrderAndRowsEnded) {
  Bytes source = {0x80, 0x81, 13, 0x84, 0x40, 0x83, 25, 3};  // row 0: ch 1, 2; row 1: ch 0
  Bytes out(XmPackedBytes(3, 3), 0xEE);
  out.resize(ConvertXmPattern(source.data(), uint32_t(source.size()), out.data(), 3, 3));
  // Channel 0 of row 0 is empty and leaves no entry. Flags 0x21 and 0x42 belong to channels 1 and
  // 2, the next 0 ends the row, and the last byte is row 2, for which the source has no data.
  EXPECT_EQ(out, (Bytes{0x21, 24, 0xFF, 0x42, 0x40, 0, 0x20, 48, 4, 0, 0}));
  // Only the cell that names instrument 3 marks one as used; the note without an instrument marks
  // none.
  EXPECT_EQ(song->instruments[2].used, 1);
  EXPECT_EQ(song->instruments[0].used, 0);
}

// A source of size 0 may be null. Every row still gets its ending 0, so 256 rows take 256 bytes
// whatever the channel count.
TEST_F(XmConverter, ThePatternEndsEmptyWhenItsDataRunsOut) {
  Bytes out(XmPackedBytes(256, 32), 0xEE);
  EXPECT_EQ(ConvertXmPattern(nullptr, 0, out.data(), 256, 32), 256u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 256), Bytes(256, 0));
}

class XmPatternLoad : public ::testing::Test {
 protected:
  void SetUp() override { platform::Boot(platform::Profile{}, platform::TimeMode::Virtual); }
  Bytes Packed(int order) {
    uint32_t address = song->orderPattern[order];
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(sampleStore->xms);
    const uint8_t* p = platform::LinearPtr(address, 1);
    Bytes rows;
    // Walk the rows of the order's pattern: entries up to each row's 0 byte.
    for (int row = 0; row <= song->orderLastRow[order]; ++row) {
      for (;;) {
        uint8_t flag = *p++;
        rows.push_back(flag);
        if (flag == 0) break;
        // Data bytes can be 0 themselves, as for note 0 or instrument 0, so they are counted from
        // the flag. Searching for the next 0 would end rows too early.
        int n = (flag & 0x20 ? 2 : 0) + (flag & 0x40 ? 1 : 0) + (flag & 0x80 ? 2 : 0);
        for (int i = 0; i < n; ++i) rows.push_back(*p++);
      }
    }
    return rows;
  }
};

TEST_F(XmPatternLoad, PatternsOfTheOrderListArePackedAndMovedToXms) {
  xmfix::Module m;
  m.channels = 2;
  // Four rows of two channels: one cell with a note, then seven empty cells.
  xmfix::Pattern notes{4, {0x83, 49, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}};
  xmfix::Pattern silent{8, Bytes(16, 0x80)};
  m.patterns = {notes, silent, xmfix::Pattern{100, Bytes(41000, 0x80)}};
  m.songLength = 3;
  // Differs from the storage order, so a mix-up of order and pattern numbers shows: order 0 plays
  // pattern 1.
  m.orders = {1, 0, 2};
  xmfix::Instrument ins;
  // The instrument needs a sample with data, or the converter would drop its note.
  ins.samples.push_back(xmfix::Sample{});
  ins.samples[0].data.assign(4, 0);
  m.instruments = {ins};
  PlayerLoadModule(xmfix::WriteTemp(xmfix::Build(m)));
  ASSERT_EQ(PlayerErrorText(PlayerError), "");
  EXPECT_EQ(Packed(0), Bytes(8, 0));  // a pattern without notes: one 0 byte per row
  EXPECT_EQ(Packed(1), (Bytes{0x20, 96, 0, 0, 0, 0, 0}));
  EXPECT_EQ(song->orderLastRow[1], 3);
  // A used pattern beyond 40960 bytes is replaced by an empty one of the rows its orders play.
  EXPECT_EQ(song->patternLastRow[2], 63);
  EXPECT_EQ(song->orderLastRow[2], 99);
  EXPECT_EQ(Packed(2), Bytes(song->orderLastRow[2] + 1, 0));
  EXPECT_EQ(song->instruments[0].used, 1);
  EXPECT_EQ(song->usedInstrumentCount, 1);
  EXPECT_EQ(song->loadedPatternCount, 3);
}

// Found by fuzzing: without samples, the need in whole KB was rounded down below the patterns.
TEST_F(XmPatternLoad, PatternsWithoutSamplesFitTheirXmsBlock) {
  PlayerLoadModule(xmfix::WriteTemp(xmfix::Build(xmfix::Module{})));  // one empty pattern
  ASSERT_EQ(PlayerError, 0);
  ASSERT_TRUE(sampleStore->xms);
  // 64 empty rows take one byte each, and patternMemory counts 4 more. The 68 bytes must round up
  // to 1 KB, since 68 / 1024 would give 0.
  EXPECT_EQ(song->patternMemory, 64 + 4);
  EXPECT_EQ(SampleStoreNeedKb(), 1u);
  EXPECT_EQ(xms->cursor - xms->base, 64u);
}

TEST_F(XmPatternLoad, ATruncatedPatternIsAnError) {
  xmfix::Module m;
  m.patterns[0].data.assign(100, 0x80);
  Bytes bytes = xmfix::Build(m);
  // The file header takes 336 bytes and the pattern header 9, so the cut falls in the middle of
  // the 100 data bytes.
  bytes.resize(336 + 9 + 50);
  PlayerLoadModule(xmfix::WriteTemp(bytes));
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 25 : Error reading pattern");
}

}  // namespace
