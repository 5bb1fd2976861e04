// The 8237 channel the card reads from: its mode for auto-initialised reads and the block it reads.
#include "platform/dma.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "player/card/card.h"

namespace zrv {

namespace {

constexpr uint8_t kAutoInitRead = 0x58;  // single transfer, auto-initialise, increment, read memory
constexpr uint8_t kDspBlockSize = 0x48;

struct ControllerPorts {
  uint16_t mask, mode, command, flipFlop, address, count;
};

ControllerPorts PortsOf(uint8_t channel) {
  if (channel < 4) {
    return {0x0A, 0x0B, 0x08, 0x0C, uint16_t(2 * channel), uint16_t(2 * channel + 1)};
  }
  uint8_t c = uint8_t(channel - 4);
  return {0xD4, 0xD6, 0xD0, 0xD8, uint16_t(0xC0 + 4 * c), uint16_t(0xC2 + 4 * c)};
}

}  // namespace

void SetDmaChannelMode(uint8_t channel) {
  ControllerPorts p = PortsOf(channel);
  uint8_t c = channel & 3;
  platform::outb(p.mask, uint8_t(4 + c));
  platform::outb(p.mode, uint8_t(kAutoInitRead + c));
  platform::outb(p.command, 0);
  platform::outb(p.mask, c);
}

// Programs the block at linear, bytes long, into the channel; false, programming nothing, when the
// block crosses a DMA page. A block that starts on a page boundary, or ends exactly on the next
// one, counts as crossing.
bool ProgramDmaBlock(uint8_t channel, uint32_t linear, uint32_t bytes) {
  bool wide = channel >= 4;
  uint32_t address = wide ? linear / 2 : linear;
  uint32_t length = wide ? bytes / 2 : bytes;
  if (((0x10000 - (address & 0xFFFF)) & 0xFFFF) <= length) return false;
  ControllerPorts p = PortsOf(channel);
  uint8_t c = channel & 3;
  uint8_t page = uint8_t(linear >> 16);
  platform::outb(p.mask, uint8_t(4 + c));
  platform::outb(p.flipFlop, 0);
  platform::outb(p.address, uint8_t(address));
  platform::outb(p.address, uint8_t(address >> 8));
  platform::outb(p.flipFlop, 0);
  platform::outb(p.count, uint8_t(length - 1));
  platform::outb(p.count, uint8_t((length - 1) >> 8));
  platform::outb(platform::kDmaPagePort[channel], wide ? uint8_t(page & 0xFE) : page);
  platform::outb(p.mask, c);
  return true;
}

void SetDspBlockLength(uint16_t bytes) {
  const uint16_t blockLength = uint16_t(bytes - 1);
  DspWrite(kDspBlockSize);
  DspWrite(uint8_t(blockLength));
  DspWrite(uint8_t(blockLength >> 8));
}

}  // namespace zrv
