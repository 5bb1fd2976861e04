#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

using namespace platform;

TEST(Memory, SegmentOffsetAliasesTheSameLinearByte) {
  Boot(Profile{}, TimeMode::Virtual);
  PokeB({0x1234, 0x0005}, 0x5A);
  EXPECT_EQ(PeekB({0x1000, 0x2345}), 0x5A);
  EXPECT_EQ(Linear({0xFFFF, 0xFFFF}), 0x10FFEFu);
}

TEST(Memory, WordAccessWrapsInsideItsSegment) {
  Boot(Profile{}, TimeMode::Virtual);
  PokeW({0x2000, 0xFFFF}, 0xBEEF);
  EXPECT_EQ(PeekB({0x2000, 0xFFFF}), 0xEF);
  EXPECT_EQ(PeekB({0x2000, 0x0000}), 0xBE);
  EXPECT_EQ(PeekW({0x2000, 0xFFFF}), 0xBEEF);
}

TEST(Memory, ExtendedMemoryNeedsFlatSegmentsAndEndsWhereInstalledMemoryEnds) {
  Profile p;
  p.xmsBytes = 1 << 20;
  Boot(p, TimeMode::Virtual);
  EXPECT_NO_THROW(LinearPtr(kRealMemoryBytes - 4, 4));
  EXPECT_THROW(LinearPtr(kRealMemoryBytes, 1), MemoryFault);
  EnableFlatAccess();
  EXPECT_NO_THROW(LinearPtr(kRealMemoryBytes + (1 << 20) - 4, 4));
  EXPECT_THROW(LinearPtr(kRealMemoryBytes + (1 << 20) - 3, 4), MemoryFault);
}

// Memory is zero at power-on however it was allocated, and a copied machine has bytes of its own.
TEST(Memory, APowerOnClearsWhatTheRunBeforeLeftAndACopyKeepsItsOwnBytes) {
  Profile p;
  p.xmsBytes = 1 << 20;
  Machine machine;
  Binding binding({&machine});
  Boot(p, TimeMode::Virtual);
  PokeB({0x1234, 0x0005}, 0x5A);
  EnableFlatAccess();
  *LinearPtr(kRealMemoryBytes + 100, 1) = 0xA5;
  Boot(p, TimeMode::Virtual);
  EXPECT_EQ(PeekB({0x1234, 0x0005}), 0);
  EnableFlatAccess();
  EXPECT_EQ(*LinearPtr(kRealMemoryBytes + 100, 1), 0);

  PokeB({0x1234, 0x0005}, 0x5A);
  Machine copy = machine;
  {
    Binding copyBinding({&copy});
    EXPECT_EQ(PeekB({0x1234, 0x0005}), 0x5A);
    PokeB({0x1234, 0x0005}, 0x77);
  }
  EXPECT_EQ(PeekB({0x1234, 0x0005}), 0x5A);
  EXPECT_EQ(copy.memory.bytes.size(), machine.memory.bytes.size());
}

// A machine built after another on the thread takes over the memory that one left, and finds it
// as a power-on leaves it: conventional, extended and EMS memory all zero.
TEST(Memory, AMachineThatTakesOverTheMemoryOfOneGoneFindsItCleared) {
  Profile p;
  p.xmsBytes = 256 << 10;  // a machine small enough for its blocks to be kept
  p.emsBytes = 256 << 10;
  const uint8_t* left = nullptr;
  {
    Machine gone;
    Binding binding({&gone});
    Boot(p, TimeMode::Virtual);
    PokeB({0x1234, 0x0005}, 0x5A);
    EnableFlatAccess();
    *LinearPtr(kRealMemoryBytes + 100, 1) = 0xA5;
    gone.ems.storage[7] = 0x33;
    left = gone.memory.bytes.data();
  }
  Machine next;
  Binding binding({&next});
  Boot(p, TimeMode::Virtual);
  ASSERT_EQ(next.memory.bytes.data(), left);
  EXPECT_EQ(PeekB({0x1234, 0x0005}), 0);
  EnableFlatAccess();
  EXPECT_EQ(*LinearPtr(kRealMemoryBytes + 100, 1), 0);
  EXPECT_EQ(next.ems.storage[7], 0);
}

TEST(Ports, AnUnclaimedPortReadsFFAndEveryAccessCostsOneBusCycle) {
  Boot(Profile{}, TimeMode::Virtual);
  Nanos before = Now();
  EXPECT_EQ(inb(0x2F0), 0xFF);
  outb(0x2F0, 1);
  EXPECT_EQ(Now() - before, 2 * kPortAccessNanos);
}

template <uint8_t kValue>
uint8_t ReadValue(uint16_t) {
  return kValue;
}

template <size_t... kValues>
void ClaimDistinctHandlers(std::index_sequence<kValues...>) {
  (ClaimPorts(uint16_t(0x300 + kValues), 1, ReadValue<uint8_t(kValues)>, nullptr), ...);
}

// A port takes the handlers of its last claim; claims of the same handlers share the table's entry,
// and more distinct handlers than the table holds are refused rather than mixed up.
TEST(Ports, TheLastClaimOfAPortHoldsAndTheTableOfHandlersHasItsLimit) {
  Boot(Profile{}, TimeMode::Virtual);
  ClaimPorts(0x2F0, 4, ReadValue<1>, nullptr);
  ClaimPorts(0x2F2, 1, ReadValue<2>, nullptr);
  EXPECT_EQ(inb(0x2F1), 1);
  EXPECT_EQ(inb(0x2F2), 2);
  EXPECT_EQ(inb(0x2F3), 1);
  for (int i = 0; i < 2 * int(kMaxPortClaims); ++i) ClaimPorts(uint16_t(0x2E0 + i % 8), 1, ReadValue<1>, nullptr);
  EXPECT_EQ(inb(0x2E7), 1);
  EXPECT_THROW(ClaimDistinctHandlers(std::make_index_sequence<kMaxPortClaims>()), std::length_error);
  EXPECT_EQ(inb(0x2F2), 2);
}

}  // namespace
