/*
 * Raises interrupt requests on the emulated machine and checks when, and in what order, their
 * handlers run. Handlers append to the shared list taken, so a test compares one sequence instead
 * of separate flags. A raised request is followed by a port access, a mask write or Sti, which
 * gives the CPU its chance to take it. The later tests go through Intr instead, which enters
 * whatever handler the vector table names.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace {

using namespace platform;

std::vector<int> taken;
bool sawInterruptsEnabled;

void HandlerIrq3(Registers&) {
  taken.push_back(3);
  sawInterruptsEnabled = InterruptsEnabled();
  PicRaise(4);  // a request raised inside a handler waits for its end
  inb(0x2F0);   // a bus point inside the handler
  // The negative entry marks the end of the handler, so a nested IRQ 4 would show up as 3, 4, -3.
  taken.push_back(-3);
  outb(kPicMasterCommand, kPicNonSpecificEoi);
}
void HandlerIrq4(Registers&) {
  taken.push_back(4);
  outb(kPicMasterCommand, kPicSpecificEoi | 4);
}
void HandlerIrq10(Registers&) {
  taken.push_back(10);
  // IRQ 10 is input 2 of the slave (10 - 8), and the slave hangs on input 2 of the master, so each
  // controller must be told that its level 2 has ended.
  outb(kPicSlaveCommand, kPicSpecificEoi | 2);
  outb(kPicMasterCommand, kPicSpecificEoi | 2);
}

class CpuPicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot(Profile{}, TimeMode::Virtual);
    taken.clear();
    // The master's lines start at vector 0x08 and the slave's at 0x70, so IRQ 3 is 0x0B and IRQ 10
    // is 0x72.
    SetVector(0x0B, CodeAddress(HandlerIrq3));
    SetVector(0x0C, CodeAddress(HandlerIrq4));
    SetVector(0x72, CodeAddress(HandlerIrq10));
    outb(kPicMasterData, 0xE2);  // IRQ 0, 2 (the cascade), 3 and 4 open
    outb(kPicSlaveData, 0xFB);   // IRQ 10 open
    outb(kPicMasterCommand, kPicNonSpecificEoi);
    taken.clear();
  }
};

TEST_F(CpuPicTest, NoInterruptWhileDisabledNorInsideAHandler) {
  Cli();
  PicRaise(3);
  inb(0x2F0);
  // With interrupts off, Hlt has to return without running a handler.
  Hlt();
  EXPECT_TRUE(taken.empty());
  Sti();
  EXPECT_EQ(taken, (std::vector<int>{3, -3, 4}));
  EXPECT_FALSE(sawInterruptsEnabled);
  EXPECT_TRUE(InterruptsEnabled());
  EXPECT_EQ(PicInService(), 0);
}

TEST_F(CpuPicTest, AMaskedLineWaitsUntilOpened) {
  outb(kPicMasterData, 0xFE);
  PicRaise(4);
  inb(0x2F0);
  EXPECT_TRUE(taken.empty());
  outb(kPicMasterData, 0xE2);
  // The write that opens the line is itself a bus point, so no further access is needed.
  EXPECT_EQ(taken, (std::vector<int>{4}));
}

TEST_F(CpuPicTest, ARequestIsRememberedOnceAndHigherPriorityGoesFirst) {
  Cli();
  PicRaise(4);
  PicRaise(4);
  PicRaise(10);  // slave lines sit at IRQ 2's priority, above 3 and 4
  Sti();
  EXPECT_EQ(taken, (std::vector<int>{10, 4}));
}

TEST_F(CpuPicTest, WithoutEndOfInterruptTheLineStaysInService) {
  SetVector(0x0C, CodeAddress([](Registers&) { taken.push_back(40); }));
  PicRaise(4);
  inb(0x2F0);
  PicRaise(4);
  inb(0x2F0);
  // The first handler sent no end of interrupt, so bit 4 stays in service and holds back the
  // second request.
  EXPECT_EQ(taken, (std::vector<int>{40}));
  EXPECT_EQ(PicInService(), 1 << 4);
}

TEST_F(CpuPicTest, SoftwareInterruptsReachTheHandlerInTheVectorTableAndChain) {
  static FarPtr previous;
  previous = GetVector(0x60);
  SetVector(0x60, CodeAddress([](Registers& r) { r.ax += 1; }));
  previous = GetVector(0x60);
  SetVector(0x60, CodeAddress([](Registers& r) {
    r.ax *= 10;
    CallInterruptCode(previous, r);
  }));
  Registers r;
  r.ax = 4;
  Intr(0x60, r);
  // The newer handler runs first: 4 * 10 + 1 = 41, where the other order would give 50.
  EXPECT_EQ(r.ax, 41);
}

TEST_F(CpuPicTest, AVectorThatPointsNowhereFaults) {
  const FarPtr code = CodeAddress([](Registers&) {});
  const FarPtr nowhere[] = {
      {0x1234, 0x5678},                           // outside the code segment
      {code.segment, uint16_t(code.offset + 8)},  // inside a handler's slot
      {code.segment, 0xFFF0},                     // the last slot, where no handler has been added
  };
  for (FarPtr target : nowhere) {
    SetVector(0x61, target);
    Registers r;
    EXPECT_THROW(Intr(0x61, r), MemoryFault) << target.segment << ":" << target.offset;
  }
}

TEST_F(CpuPicTest, AHandlerKeepsItsCodeAddress) {
  auto handler = [](Registers& r) { r.bx = 7; };
  const FarPtr first = CodeAddress(handler);
  EXPECT_EQ(CodeAddress(handler), first);
  EXPECT_NE(CodeAddress([](Registers&) {}), first);
  SetVector(0x62, first);
  Registers r;
  Intr(0x62, r);
  EXPECT_EQ(r.bx, 7);
}

}  // namespace
