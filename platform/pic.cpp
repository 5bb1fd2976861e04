#include "platform/pic.h"

#include "platform/machine.h"
#include "platform/ports.h"

namespace platform {
namespace {

constexpr uint8_t kCascadeLine = 2;

Chip& ChipAt(uint16_t port) { return (port & 0x80) ? pic->slave : pic->master; }

// Fully nested priority: line 0 first; a line in service blocks itself and every lower one.
int Highest(const Chip& c, uint8_t requests) {
  for (int line = 0; line < 8; ++line) {
    if (c.isr & (1 << line)) return -1;
    if (requests & (1 << line)) return line;
  }
  return -1;
}

int SlaveRequest() { return Highest(pic->slave, pic->slave.irr & ~pic->slave.imr); }

uint8_t MasterRequests() {
  uint8_t req = pic->master.irr;
  if (SlaveRequest() >= 0) req |= 1 << kCascadeLine;
  return req & ~pic->master.imr;
}

void EndOfInterrupt(Chip& c, uint8_t command) {
  if ((command & 0xE0) == kPicSpecificEoi) {
    c.isr &= ~(1 << (command & 7));
  } else if ((command & 0xE0) == kPicNonSpecificEoi) {
    int line = 0;  // the highest-priority line in service
    while (line < 8 && !(c.isr & (1 << line))) ++line;
    if (line < 8) c.isr &= ~(1 << line);
  }
}

uint8_t ReadPort(uint16_t port) {
  Chip& c = ChipAt(port);
  if (port & 1) return c.imr;
  return c.readIsr ? c.isr : c.irr;
}

void WritePort(uint16_t port, uint8_t value) {
  Chip& c = ChipAt(port);
  if (!(port & 1)) {
    if (value & 0x10) {  // ICW1: start of initialisation
      // Starting initialisation clears the mask and the pending and in-service bits too.
      c = Chip{};
      c.initStep = 2;
      c.needIcw4 = value & 1;
    } else if (value & 0x08) {  // OCW3
      if ((value & 3) == 2) c.readIsr = false;
      if ((value & 3) == 3) c.readIsr = true;
    } else {  // OCW2
      EndOfInterrupt(c, value);
    }
    return;
  }
  // Data writes follow the sequence ICW1 began: after 0x11 come the vector base, ICW3 and ICW4,
  // and the next write sets the mask. With bit 0 of ICW1 clear, the ICW4 step is skipped.
  switch (c.initStep) {
    case 2: c.vectorBase = value & 0xF8; c.initStep = 3; break;
    case 3: c.initStep = c.needIcw4 ? 4 : 0; break;
    case 4: c.initStep = 0; break;
    default: c.imr = value; break;
  }
}

}  // namespace

void PicReset() {
  *pic = PicState{};
  pic->master.vectorBase = 0x08;
  pic->slave.vectorBase = 0x70;
  pic->master.imr = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and IRQ 6 open
  // 0x9D has bits 1, 5 and 6 clear, which leaves IRQ 9, 13 and 14 open.
  pic->slave.imr = 0x9D;
  ClaimPorts(kPicMasterCommand, 2, ReadPort, WritePort);
  ClaimPorts(kPicSlaveCommand, 2, ReadPort, WritePort);
}

void PicRaise(uint8_t irq) {
  if (irq < 8) pic->master.irr |= 1 << irq;
  else if (irq < 16) pic->slave.irr |= 1 << (irq - 8);
}

int PicAcknowledge() {
  if ((pic->master.irr | pic->slave.irr) == 0) return -1;  // the common case at every bus point
  int line = Highest(pic->master, MasterRequests());
  if (line < 0) return -1;
  pic->master.isr |= 1 << line;
  if (line == kCascadeLine) {
    int slaveLine = SlaveRequest();
    if (slaveLine >= 0) {
      pic->slave.irr &= ~(1 << slaveLine);
      pic->slave.isr |= 1 << slaveLine;
      return pic->slave.vectorBase + slaveLine;
    }
  }
  pic->master.irr &= ~(1 << line);
  return pic->master.vectorBase + line;
}

uint16_t PicInService() { return uint16_t(pic->master.isr | pic->slave.isr << 8); }
uint16_t PicPending() { return uint16_t(pic->master.irr | pic->slave.irr << 8); }

}  // namespace platform
