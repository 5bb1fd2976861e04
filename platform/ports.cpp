#include "platform/ports.h"

#include <array>

#include "platform/clock.h"
#include "platform/cpu.h"

namespace platform {
namespace {
PortsState programPorts;  // the program's own machine; a library player binds its own
}  // namespace
constinit thread_local PortsState* ports = &programPorts;

void ClaimPorts(uint16_t first, uint16_t count, PortRead read, PortWrite write, PortTiming timing) {
  for (uint32_t p = first; p < uint32_t(first) + count && p <= 0xFFFF; ++p) ports->handlers[p] = {read, write, timing};
}

void PortsReset() {
  *ports = PortsState{};
}

uint8_t inb(uint16_t port) {
  const PortHandlers& h = ports->handlers[port];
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
  if (ports->handlers[port].write) {
    ports->handlers[port].write(port, value);
    ClockScheduleChanged();
  }
  DeliverInterrupts();
}

}  // namespace platform
