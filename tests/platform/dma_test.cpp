#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dma.h"
#include "tests/device_fixture.h"

namespace {

using namespace platform;
using soundtest::ProgramDma;

class DmaTest : public ::testing::Test {
 protected:
  void SetUp() override { soundtest::BootProfile(""); }

  std::vector<uint16_t> Read(uint8_t channel, uint32_t units) {
    std::vector<uint16_t> out(units);
    out.resize(DmaReadUnits(channel, out.data(), units));
    return out;
  }
  // Whether the channel's terminal count has been flagged since the last status read.
  bool TerminalCount(uint8_t channel) { return inb(0x08) & (1 << channel); }
};

TEST_F(DmaTest, ByteChannelReadsItsBlockAndStartsAgainWhenAutoInitialised) {
  for (int i = 0; i < 4; ++i) memory->bytes[0x23450 + i] = uint8_t(0x10 + i);
  ProgramDma(1, 0x23450, 4);
  EXPECT_EQ(Read(1, 3), (std::vector<uint16_t>{0x10, 0x11, 0x12}));
  EXPECT_FALSE(TerminalCount(1));
  EXPECT_EQ(Read(1, 3), (std::vector<uint16_t>{0x13, 0x10, 0x11}));
  EXPECT_TRUE(TerminalCount(1));
  EXPECT_FALSE(TerminalCount(1));  // cleared by the read
  DmaChannelView v = DmaChannel(1);
  EXPECT_EQ(v.page, 0x02);
  EXPECT_EQ(v.baseAddress, 0x3450);
  EXPECT_EQ(v.baseCount, 3);
  EXPECT_EQ(v.currentAddress, 0x3452);
}

TEST_F(DmaTest, SingleCycleChannelIsMaskedAtTerminalCount) {
  ProgramDma(3, 0x5000, 2, 0x48);
  EXPECT_EQ(Read(3, 5).size(), 2u);
  EXPECT_TRUE(DmaChannel(3).masked);
  EXPECT_TRUE(TerminalCount(3));
  EXPECT_TRUE(Read(3, 1).empty());
}

TEST_F(DmaTest, WordChannelUsesWordAddressesAndAnEvenPage) {
  memory->bytes[0x31FFE] = 0x34;
  memory->bytes[0x31FFF] = 0x12;
  memory->bytes[0x20000] = 0x78;  // the word address wraps inside the 128 KiB page 0x20000..0x3FFFF
  memory->bytes[0x20001] = 0x56;
  ProgramDma(5, 0x31FFE, 2);
  outb(kDmaPagePort[5], 0x03);  // bit 0 of the page does not count
  DmaChannelView v = DmaChannel(5);
  EXPECT_EQ(v.baseAddress, 0x8FFF);
  EXPECT_EQ(v.physical, 0x31FFEu);
  EXPECT_EQ(Read(5, 1), (std::vector<uint16_t>{0x1234}));
  outb(0xD8, 0);  // the current address reads back low byte first
  uint8_t low = inb(0xC4);
  uint8_t high = inb(0xC4);
  EXPECT_EQ(low | high << 8, 0x9000);

  ProgramDma(6, 0x3FFFE, 2);
  EXPECT_EQ(Read(6, 2), (std::vector<uint16_t>{PeekW({0x3FFF, 0xE}), 0x5678}));
}

TEST_F(DmaTest, ByteAddressWrapsInsideItsPage) {
  memory->bytes[0x1FFFF] = 0xAB;
  memory->bytes[0x10000] = 0xCD;
  ProgramDma(0, 0x1FFFF, 2);
  EXPECT_EQ(Read(0, 2), (std::vector<uint16_t>{0xAB, 0xCD}));
}

uint8_t Pattern(uint32_t linear) { return uint8_t(linear * 37 + (linear >> 8) * 11 + (linear >> 16)); }

struct RunCase {
  const char* what;
  uint8_t channel;
  uint32_t linear, length;
  uint8_t mode;
  std::vector<uint32_t> addresses;  // of the units expected, their low byte for a word channel
};

// A run of cycles read at once gives the units that as many single cycles give, in the same order
// and across the same wraps, and leaves the channel in the same state.
TEST_F(DmaTest, ARunOfCyclesReadsAsTheCyclesOneByOne) {
  const RunCase cases[] = {
      {"bytes up, auto-initialised", 1, 0x23450, 4, 0x58, {0x23450, 0x23451, 0x23452, 0x23453, 0x23450, 0x23451}},
      {"bytes down, auto-initialised", 1, 0x23453, 4, 0x78, {0x23453, 0x23452, 0x23451, 0x23450, 0x23453, 0x23452}},
      {"bytes up across the page end", 0, 0x1FFFE, 4, 0x58, {0x1FFFE, 0x1FFFF, 0x10000, 0x10001}},
      {"bytes down across the page start", 0, 0x10001, 4, 0x78, {0x10001, 0x10000, 0x1FFFF, 0x1FFFE}},
      {"words up across the page end", 5, 0x3FFFC, 4, 0x58, {0x3FFFC, 0x3FFFE, 0x20000, 0x20002}},
      {"words down, auto-initialised", 6, 0x20002, 3, 0x78, {0x20002, 0x20000, 0x3FFFE, 0x20002}},
      {"single cycle ends at its count", 3, 0x5000, 3, 0x48, {0x5000, 0x5001, 0x5002}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t asked = uint32_t(c.addresses.size()) + 2;
    std::vector<uint16_t> expected;
    for (uint32_t a : c.addresses) {
      expected.push_back(c.channel >= 4 ? uint16_t(Pattern(a) | Pattern(a + 1) << 8) : Pattern(a));
    }
    std::vector<uint16_t> runs[2];
    DmaChannelView after[2];
    for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
      SetUp();
      for (uint32_t a : c.addresses) memory->bytes[a] = Pattern(a), memory->bytes[a + 1] = Pattern(a + 1);
      ProgramDma(c.channel, c.linear, c.length, c.mode);
      if (oneByOne) {
        for (uint32_t i = 0; i < asked; ++i) {
          uint16_t unit = 0;
          if (DmaReadUnits(c.channel, &unit, 1) == 1) runs[1].push_back(unit);
        }
      } else {
        runs[0] = Read(c.channel, asked);
      }
      after[oneByOne] = DmaChannel(c.channel);
    }
    EXPECT_EQ(runs[0], runs[1]);
    runs[0].resize(c.addresses.size());  // an auto-initialised channel goes on
    EXPECT_EQ(runs[0], expected);
    EXPECT_EQ(after[0].currentAddress, after[1].currentAddress);
    EXPECT_EQ(after[0].currentCount, after[1].currentCount);
    EXPECT_EQ(after[0].masked, after[1].masked);
  }
}

// A read of many byte units ends where the transfer does, however its count falls against the
// pieces the units are gathered in.
TEST_F(DmaTest, LongByteReadsGiveEveryUnitInOrder) {
  struct Case {
    uint32_t length;
    uint8_t mode;
    uint32_t asked;
  };
  constexpr uint32_t kLinear = 0x23400;
  for (Case c : {Case{255, 0x48, 700}, Case{256, 0x48, 700}, Case{257, 0x48, 700}, Case{600, 0x48, 600},
                 Case{300, 0x58, 700}, Case{256, 0x58, 513}}) {
    SCOPED_TRACE(std::to_string(c.length) + " mode " + std::to_string(c.mode));
    SetUp();
    for (uint32_t a = kLinear; a < kLinear + c.length; ++a) memory->bytes[a] = Pattern(a);
    ProgramDma(1, kLinear, c.length, c.mode);
    const bool autoInit = c.mode & kDmaModeAutoInit;
    std::vector<uint16_t> expected;
    for (uint32_t i = 0; i < (autoInit ? c.asked : std::min(c.asked, c.length)); ++i) {
      expected.push_back(Pattern(kLinear + i % c.length));
    }
    EXPECT_EQ(Read(1, c.asked), expected);
    EXPECT_EQ(DmaChannel(1).masked, !autoInit);
  }
}

TEST_F(DmaTest, MemoryThatIsNotInstalledReadsAsAnOpenBus) {
  soundtest::BootProfile("xms=0");
  ASSERT_LT(memory->bytes.size(), 0x800000u);
  ProgramDma(1, 0x800000, 2);
  EXPECT_EQ(Read(1, 2), (std::vector<uint16_t>{0xFF, 0xFF}));
  ProgramDma(5, 0x800000, 2);
  EXPECT_EQ(Read(5, 2), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
}

TEST_F(DmaTest, NothingMovesWhenMaskedNotReadingOrDisabled) {
  ProgramDma(1, 0x4000, 16);
  outb(0x0A, 4 + 1);  // masked
  EXPECT_TRUE(Read(1, 1).empty());
  outb(0x0A, 1);
  outb(0x0B, 0x54 + 1);  // write to memory: not for a playing device
  EXPECT_TRUE(Read(1, 1).empty());
  outb(0x0B, 0x58 + 1);
  outb(0x08, 0x04);  // controller disabled
  EXPECT_TRUE(Read(1, 1).empty());
  outb(0x08, 0);
  EXPECT_EQ(Read(1, 1).size(), 1u);
  EXPECT_TRUE(Read(4, 1).empty());  // the cascade channel moves nothing
  EXPECT_TRUE(Read(2, 1).empty());  // channels start masked
}

TEST_F(DmaTest, MasterClearMasksEverythingAndKeepsPages) {
  ProgramDma(1, 0x70000, 16);
  outb(0x0D, 0);
  EXPECT_TRUE(DmaChannel(1).masked);
  EXPECT_EQ(DmaChannel(1).page, 0x07);
  outb(0x0E, 0);  // clear all masks
  EXPECT_FALSE(DmaChannel(1).masked);
  outb(0x0F, 0x0F);
  EXPECT_EQ(inb(0x0F) & 0x0F, 0x0F);
}

}  // namespace
