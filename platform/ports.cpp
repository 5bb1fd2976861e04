#include "platform/ports.h"

#include <array>

#include "platform/clock.h"
#include "platform/cpu.h"

namespace platform {
namespace {

struct PortHandlers {
  PortRead read = nullptr;
  PortWrite write = nullptr;
};
std::array<PortHandlers, 0x10000> ports;

}  // namespace

void ClaimPorts(uint16_t first, uint16_t count, PortRead read, PortWrite write) {
  for (uint32_t p = first; p < uint32_t(first) + count && p <= 0xFFFF; ++p) ports[p] = {read, write};
}

void PortsReset() { ports.fill({}); }

uint8_t inb(uint16_t port) {
  Elapse(kPortAccessNanos);
  uint8_t value = ports[port].read ? ports[port].read(port) : 0xFF;
  DeliverInterrupts();
  return value;
}

void outb(uint16_t port, uint8_t value) {
  Elapse(kPortAccessNanos);
  if (ports[port].write) ports[port].write(port, value);
  DeliverInterrupts();
}

uint16_t inw(uint16_t port) { return uint16_t(inb(port) | inb(uint16_t(port + 1)) << 8); }

void outw(uint16_t port, uint16_t value) {
  outb(port, uint8_t(value));
  outb(uint16_t(port + 1), uint8_t(value >> 8));
}

}  // namespace platform
