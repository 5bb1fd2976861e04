// The DMA buffer: allocated from the heap as one of the song's blocks (so it goes with the song), placed
// so that it does not cross a DMA page, and programmed into the 8237 for auto-initialised reads.
#include "player/control/dma_buffer.h"

#include <algorithm>

#include "platform/heap.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/mem/errors.h"
#include "player/mem/song_heap.h"

namespace zrv {


namespace {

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
  SetDmaChannelMode(channel);
  for (int tries = 0; tries < 2; ++tries) {  // a second block lies behind the first, which stays
    if (!Allocate(bytes, cycle->dmaBuffer)) return false;
    if (ProgramDmaBlock(channel, platform::Linear(cycle->dmaBuffer), bytes)) return true;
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
  SetDspBlockLength(card->halfBytes);
}

}  // namespace zrv
