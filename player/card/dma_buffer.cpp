// The DMA buffer: allocated from the heap as one of the song's blocks (so it goes with the song), placed
// so that it does not cross a DMA page, and programmed into the 8237 for auto-initialised reads.
#include <algorithm>

#include "platform/dma.h"
#include "platform/heap.h"
#include "platform/ports.h"
#include "player/card/card.h"
#include "player/control/cycle.h"
#include "player/mem/errors.h"
#include "player/mem/song_heap.h"

namespace zrv {

constinit thread_local uint16_t dmaBufferSize = kDefaultDmaBufferSize;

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

void SetChannelMode(uint8_t channel) {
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
bool ProgramBlock(uint8_t channel, uint32_t linear, uint32_t bytes) {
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

// Heap blocks, or error 15 when the heap cannot give one (the load checked for one buffer; a
// second one for a crossing, or a large size, may not fit).
bool Allocate(uint32_t bytes, platform::FarPtr& block) {
  if (platform::MaxAvail() < bytes) {
    PlayerError = kErrorNoDosMemory;
    return false;
  }
  block = SongGetMem(bytes);
  return true;
}

bool ProgramController(uint8_t channel, uint32_t bytes) {
  SetChannelMode(channel);
  for (int tries = 0; tries < 2; ++tries) {  // a second block lies behind the first, which stays
    if (!Allocate(bytes, cycle->dmaBuffer)) return false;
    if (ProgramBlock(channel, platform::Linear(cycle->dmaBuffer), bytes)) return true;
  }
  PlayerError = kErrorDmaBuffer;
  return false;
}

}  // namespace

// The size is taken down to whole 128-byte steps (at least one), so that each half holds whole
// blocks and the refill never writes past it. Without a card (no PlayerInit) there is no buffer.
void AllocateDmaBuffer() {
  if (card->dspVersionText.empty()) return;  // no card was found: nothing will play
  SendEndOfInterrupt(card->irqLine);  // a request left pending from before is cleared
  uint16_t size = uint16_t(std::max<uint16_t>(dmaBufferSize / kDmaBufferGrain, 1) * kDmaBufferGrain);
  if (Family() == CardFamily::Sb16) {
    cycle->dmaBytes = size;
    card->halfBytes = uint16_t(size / 2);
    cycle->mixBuffer = {};
    ProgramController(card->dma16Channel != 0 ? card->dma16Channel : card->dma8Channel, size);
    return;
  }
  cycle->dmaBytes = uint16_t(size / 2);
  card->halfBytes = uint16_t(size / 4);
  if (!ProgramController(card->dma8Channel, cycle->dmaBytes)) return;
  if (!Allocate(2u * cycle->dmaBytes, cycle->mixBuffer)) return;
  uint16_t blockLength = uint16_t(card->halfBytes - 1);
  DspWrite(kDspBlockSize);
  DspWrite(uint8_t(blockLength));
  DspWrite(uint8_t(blockLength >> 8));
}

}  // namespace zrv
