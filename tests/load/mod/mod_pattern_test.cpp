// The MOD cell normaliser (periods to notes, sample numbers to instruments, the effect clean-up) and
// the cell packer that MOD and MTM share.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mod_test_support.h"
#include "platform/machine.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace {

using namespace zrv;

// A smaller period is a higher note, so a tie goes to the smaller period: 29 is one away from both
// 30 and 28 and gives 95. Periods outside 28..27392 give kNoNote instead of the nearest end of the
// table.
TEST(ModPeriods, NearestTableNoteWithTiesToTheHigherNote) {
  struct Case {
    uint16_t period;
    uint8_t note;
  };
  const Case cases[] = {
      {428, 48},   {856, 36},    {214, 60},     {113, 71},  // the classic periods
      {0, kNoNote}, {20, kNoNote}, {27, kNoNote}, {28, 95},  // 28 is the lowest period that plays
      {29, 95},                                           // between 30 (note 94) and 28 (note 95)
      {46, 87},                                           // between 47 (note 86) and 45 (note 87)
      {27392, 0},  {27393, kNoNote}, {4095, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(ModPeriodNote(c.period), c.note) << c.period;
}

// The wanted note and instrument are in the doubled form the normaliser stores: period 428 is note
// 48 and becomes 96, and sample 31 becomes 2 * (31 - 1) = 60.
struct CellCase {
  const char* what;
  uint8_t sample;
  uint16_t period;
  uint8_t effect, parameter;
  std::array<uint8_t, 4> want;  // note, instrument, effect, parameter
};

// The file's 4 bytes of a cell: sample high nibble and period high bits, period low byte, sample
// low nibble and effect, parameter.
std::array<uint8_t, 4> FileCell(uint8_t sample, uint16_t period, uint8_t effect, uint8_t parameter) {
  // Period and effect are not masked, so they must fit 12 and 4 bits. Sample 31 with period 428
  // gives 0x11, 0xAC, 0xF0.
  return {uint8_t((sample & 0xF0) | (period >> 8)), uint8_t(period), uint8_t((sample & 0x0F) << 4 | effect),
          parameter};
}

TEST(ModCells, SamplesNotesAndTheEffectCleanUp) {
  constexpr uint8_t N = kNoNote, I = kNoInstrument;
  // A dropped effect leaves effect and parameter 0, while C41 is clamped and kept. 910 starts at
  // byte 0x10 * 256 = 4096, which a 4096-byte sample lacks and a 4097-byte one has. The limit for
  // D is on the binary value: 0x63 is 99 and stays, 0x64 is 100 and goes. The table must stay
  // under 64 cases, since each takes a row and the last row is checked as empty.
  const CellCase cases[] = {
      {"a note with its sample", 1, 428, 0, 0, {96, 0, 0, 0}},
      {"sample 0", 0, 428, 0, 0, {96, I, 0, 0}},
      {"a sample without data keeps its note", 3, 428, 0, 0, {96, I, 0, 0}},
      {"a sample number past the count", 32, 428, 0, 0, {96, I, 0, 0}},
      {"the last of the 31 samples", 31, 0, 0, 0, {N, 60, 0, 0}},
      {"period 0", 1, 0, 0, 0, {N, 0, 0, 0}},
      {"period 20", 1, 20, 0, 0, {N, 0, 0, 0}},
      {"100", 1, 0, 0x1, 0x00, {N, 0, 0, 0}},
      {"105", 1, 0, 0x1, 0x05, {N, 0, 0x1, 0x05}},
      {"200", 1, 0, 0x2, 0x00, {N, 0, 0, 0}},
      {"512", 1, 0, 0x5, 0x12, {N, 0, 0, 0}},
      {"630", 1, 0, 0x6, 0x30, {N, 0, 0x6, 0x30}},
      {"A12", 1, 0, 0xA, 0x12, {N, 0, 0, 0}},
      {"A0F", 1, 0, 0xA, 0x0F, {N, 0, 0xA, 0x0F}},
      {"910 on a sample of 4096 bytes", 1, 0, 0x9, 0x10, {N, 0, 0, 0}},
      {"910 on a sample of 4097 bytes", 2, 0, 0x9, 0x10, {N, 2, 0x9, 0x10}},
      {"9FF without a sample", 0, 0, 0x9, 0xFF, {N, I, 0x9, 0xFF}},
      {"B04 past the last order 3", 1, 0, 0xB, 0x04, {N, 0, 0, 0}},
      {"B03", 1, 0, 0xB, 0x03, {N, 0, 0xB, 0x03}},
      {"C41", 1, 0, 0xC, 0x41, {N, 0, 0xC, 0x40}},
      {"D64 (100)", 1, 0, 0xD, 0x64, {N, 0, 0, 0}},
      {"D63 (99)", 1, 0, 0xD, 0x63, {N, 0, 0xD, 0x63}},
      {"E01", 1, 0, 0xE, 0x01, {N, 0, 0, 0}},
      {"E8F", 1, 0, 0xE, 0x8F, {N, 0, 0, 0}},
      {"EF1", 1, 0, 0xE, 0xF1, {N, 0, 0, 0}},
      {"E1F", 1, 0, 0xE, 0x1F, {N, 0, 0xE, 0x1F}},
      {"E53", 1, 0, 0xE, 0x53, {N, 0, 0xE, 0x53}},
      {"F00", 1, 0, 0xF, 0x00, {N, 0, 0, 0}},
      {"F06", 1, 0, 0xF, 0x06, {N, 0, 0xF, 0x06}},
      {"037", 1, 0, 0x0, 0x37, {N, 0, 0x0, 0x37}},
      {"300 keeps its memory", 1, 0, 0x3, 0x00, {N, 0, 0x3, 0x00}},
  };
  *song = Song{};
  // The normaliser judges cells against the song, so these values must be set before it runs. They
  // put the limits right beside the cases: sample 32 is one past the count, B04 one past the last
  // order. Sample 3 is left without a length.
  song->instrumentCount = 31;
  song->lastOrder = 3;
  song->samples[0].length = 4096;
  song->samples[1].length = 4097;
  song->samples[30].length = 2;
  std::vector<uint8_t> cells(64 * 4, 0);
  size_t n = std::size(cases);
  for (size_t k = 0; k < n; ++k) {
    auto b = FileCell(cases[k].sample, cases[k].period, cases[k].effect, cases[k].parameter);
    std::copy(b.begin(), b.end(), cells.begin() + long(4 * k));
  }
  // Converts in place: the same four bytes per cell hold the file's packing before the call and
  // note, instrument, effect and parameter after it.
  NormaliseModCells(cells.data(), 1);
  for (size_t k = 0; k < n; ++k) {
    std::array<uint8_t, 4> got{cells[4 * k], cells[4 * k + 1], cells[4 * k + 2], cells[4 * k + 3]};
    EXPECT_EQ(got, cases[k].want) << cases[k].what;
  }
  // Rows without anything stay empty; samples named with data are marked for loading.
  EXPECT_EQ((std::array<uint8_t, 4>{cells[4 * 63], cells[4 * 63 + 1], cells[4 * 63 + 2], cells[4 * 63 + 3]}),
            (std::array<uint8_t, 4>{N, I, 0, 0}));
  EXPECT_EQ(song->instruments[0].used, 1);
  EXPECT_EQ(song->instruments[1].used, 1);
  // Sample 3 is named by a cell but has no data, so it is not marked.
  EXPECT_EQ(song->instruments[2].used, 0);
  EXPECT_EQ(song->instruments[30].used, 1);
}

// Every period a cell can hold becomes the note the search finds for it.
TEST(ModCells, EachPeriodBecomesTheNearestNote) {
  *song = Song{};
  constexpr int kChannels = 64;  // 64 rows of 64 cells: the 4096 periods of 12 bits
  std::vector<uint8_t> cells(64 * kChannels * 4);
  for (uint16_t period = 0; period < 64 * kChannels; ++period) {
    auto b = FileCell(0, period, 0, 0);
    std::copy(b.begin(), b.end(), cells.begin() + 4 * period);
  }
  NormaliseModCells(cells.data(), kChannels);
  for (uint16_t period = 0; period < 64 * kChannels; ++period) {
    // kNoNote is stored as it is, not doubled. The note values themselves are pinned by the period
    // test above; this loop only ties the cell conversion to the search.
    const uint8_t note = ModPeriodNote(period);
    ASSERT_EQ(cells[4 * period], note == kNoNote ? kNoNote : 2 * note) << period;
  }
}

TEST(CellPacker, EntriesOnlyForWhatACellHoldsAndOneZeroPerRow) {
  constexpr uint8_t N = kNoNote, I = kNoInstrument;
  std::vector<uint8_t> cells(64 * 3 * 4);
  // An empty cell has to be written out, because zero bytes would mean the lowest note and the
  // first instrument.
  for (size_t k = 0; k < 64 * 3; ++k) {
    cells[4 * k] = N;
    cells[4 * k + 1] = I;
  }
  auto put = [&](int row, int channel, std::array<uint8_t, 4> c) {
    std::copy(c.begin(), c.end(), cells.begin() + 4 * (3 * row + channel));
  };
  put(0, 0, {96, 0, 0, 0});      // note and instrument
  put(0, 2, {N, I, 0xC, 0x20});  // effect only
  put(1, 1, {N, 4, 0x0, 0x37});  // an instrument alone, with an arpeggio
  put(63, 2, {120, I, 0, 0});    // a note without instrument
  // The filler differs from the row-ending zero, so an end byte the packer failed to write would
  // show in the comparison.
  std::vector<uint8_t> out(CellPackedBytes(3), 0xEE);
  uint32_t size = PackCells(cells.data(), out.data(), 3);
  // An entry opens with a byte holding the channel in its low bits, plus 0x20 when note and
  // instrument follow and 0x80 when effect and parameter follow. Channel 1 with both is 0xA1. An
  // instrument alone still writes kNoNote before it. The total is 13 + 61 + 4 = 78 bytes.
  const uint8_t rows0and1[] = {0x20, 96, 0, 0x82, 0xC, 0x20, 0, 0xA1, N, 4, 0x0, 0x37, 0};
  const uint8_t row63[] = {0x22, 120, I, 0};
  std::vector<uint8_t> want(std::begin(rows0and1), std::end(rows0and1));
  want.reserve(want.size() + 61 + sizeof row63);
  want.resize(want.size() + 61, 0);  // rows 2 .. 62 are empty
  want.insert(want.end(), std::begin(row63), std::end(row63));
  ASSERT_EQ(size, want.size());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(size)), want);
}

TEST(ModPatterns, AnEmptyPatternPacksToOneByteARow) {
  modtest::Boot();
  modfix::Module m;
  m.songLength = 2;
  m.orders = {0, 1};
  m.samples = {modfix::Counting(8)};
  // One note with its sample adds three bytes to pattern 1: the channel byte, the note and the
  // instrument.
  m.cells = {modfix::Cell{1, 0, 0, 1, 428}};
  ASSERT_EQ(modtest::Load(m), "");
  EXPECT_EQ(modtest::PackedBytes(0), 64u);
  EXPECT_EQ(modtest::PackedBytes(1), 64u + 3);
  // Each pattern counts four bytes beyond its packed size, 139 in all.
  EXPECT_EQ(song->patternMemory, int32_t(64 + 4 + 67 + 4));
}

}  // namespace
