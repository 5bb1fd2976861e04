#include <gtest/gtest.h>

#include "device_fixture.h"
#include "platform/dma.h"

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
  for (int i = 0; i < 4; ++i) memory.bytes[0x23450 + i] = uint8_t(0x10 + i);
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
  memory.bytes[0x31FFE] = 0x34;
  memory.bytes[0x31FFF] = 0x12;
  memory.bytes[0x20000] = 0x78;  // the word address wraps inside the 128 KiB page 0x20000..0x3FFFF
  memory.bytes[0x20001] = 0x56;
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
  memory.bytes[0x1FFFF] = 0xAB;
  memory.bytes[0x10000] = 0xCD;
  ProgramDma(0, 0x1FFFF, 2);
  EXPECT_EQ(Read(0, 2), (std::vector<uint16_t>{0xAB, 0xCD}));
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
