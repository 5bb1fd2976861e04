// XM files laid out with other sizes than FT2 writes: a module header as short as the song's order
// table, pattern headers of other lengths, instrument and sample headers of other sizes or with
// size fields left 0, and sizes that run past the file. Each file must give the rows of its
// patterns and the bytes of its samples, or a clear error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/replay/replay.h"
#include "tests/fixture_bytes.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

const std::vector<int8_t> kSampleValues = {3, -7, 20, -128, 127, 0, 55, -1};

class XmLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Profile conventional;  // the sample bytes can be read back directly
    conventional.xmsBytes = 0;
    platform::Boot(conventional, platform::TimeMode::Virtual);
  }
  std::string Load(const xmfix::Module& m) { return LoadBytes(xmfix::Build(m)); }
  std::string LoadBytes(const Bytes& bytes) {
    PlayerLoadModule(xmfix::WriteTemp(bytes));
    return PlayerErrorText(PlayerError);
  }
};

// Three patterns of 16, 17 and 18 rows, pattern p with a note of instrument 1 on row p, channel 1;
// one instrument whose sample holds kSampleValues.
xmfix::Module ThreePatterns() {
  xmfix::Module m;
  m.channels = 2;
  m.patterns.clear();
  for (uint8_t p = 0; p < 3; ++p) {
    xmfix::Pattern pattern;
    pattern.rows = uint16_t(16 + p);
    for (int row = 0; row < pattern.rows; ++row) {
      pattern.data.push_back(0x80);
      if (row == p) {
        pattern.data.insert(pattern.data.end(), {0x83, 49, 1});
      } else {
        pattern.data.push_back(0x80);
      }
    }
    m.patterns.push_back(pattern);
  }
  xmfix::Sample s;
  s.data = xmfix::Delta8(kSampleValues);
  m.instruments.push_back(xmfix::Instrument{});
  m.instruments[0].samples.push_back(s);
  return m;
}

// The packed bytes of row r at order position o.
Bytes PackedRow(int order, int row) {
  uint32_t at = song->orderPattern[order];
  for (int r = 0;; ++r) {
    Bytes bytes;
    for (;;) {
      const uint8_t flag = PatternByte(at);
      at = PatternAdvance(at, 1);
      if (flag == 0) break;
      bytes.push_back(flag);
      const int fields = ((flag & kPackedNote) ? 2 : 0) + ((flag & kPackedVolume) ? 1 : 0) +
                         ((flag & kPackedEffect) ? 2 : 0);
      for (int i = 0; i < fields; ++i, at = PatternAdvance(at, 1)) bytes.push_back(PatternByte(at));
    }
    if (r == row) return bytes;
  }
}

std::vector<int8_t> SampleValues(int s) {
  const int8_t* data = reinterpret_cast<const int8_t*>(platform::RealPtr(FarFromAddress(song->samples[s].address)));
  return std::vector<int8_t>(data, data + song->samples[s].storedLength);
}

TEST_F(XmLayout, PatternHeadersStartAfterTheHeaderSizeAndFollowTheirOwnLengths) {
  struct Case {
    const char* what;
    uint32_t headerSize;
    std::vector<uint8_t> orders;
    std::vector<uint32_t> patternHeaderLengths;
    std::vector<uint8_t> played;  // the orders as the song plays them
  };
  const Case cases[] = {
      {"FT2's sizes", 276, {2, 0, 1}, {9, 9, 9}, {2, 0, 1}},
      {"a header as long as the order table", 23, {2, 0, 1}, {9, 9, 9}, {2, 0, 1}},
      {"a header longer than FT2 writes", 300, {2, 0, 1}, {9, 9, 9}, {2, 0, 1}},
      // One entry in the header: the next two are the first pattern header's length, 9, and 0.
      {"a header that cuts the order table short", 21, {2, 0, 1}, {9, 9, 9}, {2, 9, 0}},
      {"pattern headers of 20 and 12 bytes", 276, {2, 0, 1}, {20, 9, 12}, {2, 0, 1}},
      {"pattern header lengths below the 9 bytes written", 23, {2, 0, 1}, {0, 5, 8}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xmfix::Module m = ThreePatterns();
    m.headerSize = c.headerSize;
    m.songLength = uint16_t(c.orders.size());
    m.orders = c.orders;
    for (size_t p = 0; p < 3; ++p) m.patterns[p].headerLength = c.patternHeaderLengths[p];
    if (const std::string error = Load(m); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    if (song->lastOrder != c.orders.size() - 1) {  // the orders below are read up to the table's end
      ADD_FAILURE() << "lastOrder " << song->lastOrder << ", not " << c.orders.size() - 1;
      continue;
    }
    for (size_t o = 0; o < c.played.size(); ++o) {
      SCOPED_TRACE(o);
      const uint8_t p = c.played[o];
      EXPECT_EQ(song->orders[o], p);
      if (p >= 3) {
        EXPECT_EQ(song->orderLastRow[o], 63);  // no such pattern: an empty one
        continue;
      }
      EXPECT_EQ(song->orderLastRow[o], 15 + p);
      for (int row = 0; row <= 15 + p; ++row) {
        EXPECT_EQ(PackedRow(int(o), row), row == p ? (Bytes{0x21, 96, 0}) : Bytes{}) << "row " << row;
      }
    }
    if (song->sampleCount != 1) {
      ADD_FAILURE() << "sampleCount " << song->sampleCount;
      continue;
    }
    EXPECT_EQ(SampleValues(0), kSampleValues);
  }
}

xmfix::Instrument WithValues(const std::vector<int8_t>& values) {
  xmfix::Instrument ins;
  xmfix::Sample s;
  s.data = xmfix::Delta8(values);
  ins.samples.push_back(s);
  return ins;
}

// Each instrument is read where the one before it ends, by the sizes its headers give; a size
// field left 0 stands for the size FT2 writes (263 and 40 bytes).
TEST_F(XmLayout, InstrumentAndSampleHeadersOfUnusualSizes) {
  const std::vector<int8_t> a = {1, 2, 3}, b = {-4, -5, -6, -7}, c = {8, 9}, d = {10, -11, 12, -13, 14};
  xmfix::Instrument empty29, empty33, empty263, emptyField0;
  empty29.headerSize = 29;
  empty33.headerSize = 33;
  emptyField0.headerSizeField = 0;
  xmfix::Instrument headerField0 = WithValues(b);
  headerField0.headerSizeField = 0;
  xmfix::Instrument sampleHeaderField0 = WithValues(c);
  sampleHeaderField0.sampleHeaderSizeField = 0;
  xmfix::Instrument large = WithValues(d);
  large.headerSize = 300;
  large.sampleHeaderSize = 48;
  xmfix::Module m = ThreePatterns();
  m.instruments = {WithValues(a), empty29, empty33, empty263, emptyField0, headerField0, sampleHeaderField0, large};
  ASSERT_EQ(Load(m), "");
  ASSERT_EQ(song->sampleCount, 4);
  const uint8_t firstSamples[] = {0, kNoSample, kNoSample, kNoSample, kNoSample, 2, 4, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(song->instruments[i].firstSample, firstSamples[i]) << "instrument " << i;
  EXPECT_EQ(SampleValues(0), a);
  EXPECT_EQ(SampleValues(1), b);
  EXPECT_EQ(SampleValues(2), c);
  EXPECT_EQ(SampleValues(3), d);
}

// Sizes that point past the end of any file neither hang nor read beyond it: what lies past the
// end reads as zeros, as in a file cut short.
TEST_F(XmLayout, SizesBeyondTheFileReadAsACutFile) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);  // XMS: the estimate of a cut
                                                                     // file does not limit the store
  Bytes farHeader = xmfix::Build(ThreePatterns());
  fixturebytes::Put32(farHeader, 60, 0xFFFFFFF0);
  ASSERT_EQ(LoadBytes(farHeader), "");
  EXPECT_EQ(song->orderLastRow[0], 255);  // a pattern header of zeros: 0 rows, kept in a byte
  EXPECT_EQ(PackedRow(0, 0), Bytes{});
  EXPECT_EQ(song->sampleCount, 0);

  Bytes farPattern = xmfix::Build(ThreePatterns());
  fixturebytes::Put32(farPattern, 336, 0xFFFFFFFF);  // the first pattern header's length
  EXPECT_EQ(LoadBytes(farPattern), "Error 25 : Error reading pattern");
}

}  // namespace
