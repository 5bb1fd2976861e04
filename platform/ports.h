// The I/O port space. Devices claim their ports; an unclaimed port reads 0xFF and ignores writes.
// Every access costs one bus cycle of virtual time and is a point where interrupts are taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bound.h"

namespace platform {

using PortRead = uint8_t (*)(uint16_t port);
using PortWrite = void (*)(uint16_t port, uint8_t value);

// A port whose value changes only at its device's scheduled events (a status register): reading it
// again with the same result is a wait, so time moves on to the next event instead of one bus
// cycle. In real time the thread sleeps until then.
enum class PortTiming : uint8_t { Ordinary, ChangesAtEvents };

void ClaimPorts(uint16_t first, uint16_t count, PortRead read, PortWrite write,
                PortTiming timing = PortTiming::Ordinary);
void PortsReset();

uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

struct PortHandlers {
  PortRead read = nullptr;
  PortWrite write = nullptr;
  PortTiming timing = PortTiming::Ordinary;
};
constexpr size_t kMaxPortClaims = 64;  // distinct sets of handlers; the devices have about twenty
struct PortsState {
  // Each port's handlers as an index into claims, where 0 is unclaimed: a table of 64 KiB that a
  // power-on clears at little cost, where one of the handlers themselves would take 1.5 MiB.
  std::array<uint8_t, 0x10000> claimOf{};
  std::array<PortHandlers, kMaxPortClaims> claims{};
  uint8_t claimCount = 1;
  // The last access, to tell a polling loop that finds nothing new.
  struct LastRead {
    bool valid = false;
    uint16_t port = 0;
  } lastRead;
};
inline constexpr InMachine<PortsState, [](auto& m) -> auto& { return m.ports; }> ports{};

}  // namespace platform
