#include "platform/ports.h"

#include <array>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The index of a set of handlers in the claims, added when it is new.
uint8_t ClaimIndex(PortRead read, PortWrite write, PortTiming timing) {
  for (uint8_t i = 1; i < ports->claimCount; ++i) {
    const PortHandlers& h = ports->claims[i];
    if (h.read == read && h.write == write && h.timing == timing) return i;
  }
  if (ports->claimCount == kMaxPortClaims) throw std::length_error("more distinct port handlers than the port table holds");
  ports->claims[ports->claimCount] = {read, write, timing};
  return ports->claimCount++;
}

const PortHandlers& HandlersOf(uint16_t port) { return ports->claims[ports->claimOf[port]]; }

}  // namespace

void ClaimPorts(uint16_t first, uint16_t count, PortRead read, PortWrite write, PortTiming timing) {
  const uint8_t index = ClaimIndex(read, write, timing);
  for (uint32_t p = first; p < uint32_t(first) + count && p <= 0xFFFF; ++p) ports->claimOf[p] = index;
}

void PortsReset() {
  *ports = PortsState{};
}

uint8_t inb(uint16_t port) {
  const PortHandlers& h = HandlersOf(port);
  // Read twice in a row, such a port cannot change before the next event: the loop is waiting.
  bool waiting = h.timing == PortTiming::ChangesAtEvents && ports->lastRead.valid && ports->lastRead.port == port;
  if (waiting) AdvanceToNextEvent();
  else Elapse(kPortAccessNanos);
  uint8_t value = h.read ? h.read(port) : 0xFF;
  ports->lastRead = {true, port};
  DeliverInterrupts();
  return value;
}

void outb(uint16_t port, uint8_t value) {
  ports->lastRead.valid = false;
  Elapse(kPortAccessNanos);
  if (PortWrite write = HandlersOf(port).write) {
    write(port, value);
    ClockScheduleChanged();
  }
  DeliverInterrupts();
}

}  // namespace platform
