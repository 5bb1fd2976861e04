// The card's interrupt line: its vector taken over and given back through DOS, its mask bit at the
// 8259 that serves it, and the specific end of interrupt for it.
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "player/card/card.h"
#include "player/card/states.h"

namespace zrv {
namespace {

constexpr uint8_t kCascadeLine = 2;

uint8_t VectorOf(uint8_t irq) { return uint8_t(irq < 8 ? irq + 0x08 : irq + 0x68); }

// Lines 8..15 are masked at the slave alone; the master's cascade line stays as it is.
void SetMask(uint8_t irq, bool masked) {
  uint16_t port = irq < 8 ? platform::kPicMasterData : platform::kPicSlaveData;
  uint8_t bit = uint8_t(1 << (irq & 7));
  uint8_t mask = platform::inb(port);
  platform::outb(port, masked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
}

}  // namespace

void InstallInterrupt(uint8_t irq, platform::InterruptHandler handler) {
  card->savedVector = platform::DosGetVector(VectorOf(irq));
  platform::DosSetVector(VectorOf(irq), platform::CodeAddress(handler));
  SetMask(irq, false);
}

void RemoveInterrupt(uint8_t irq) {
  platform::DosSetVector(VectorOf(irq), card->savedVector);
  SetMask(irq, true);
}

void SendEndOfInterrupt(uint8_t irq) {
  if (irq >= 8) {
    platform::outb(platform::kPicSlaveCommand, uint8_t(platform::kPicSpecificEoi + (irq - 8)));
    platform::outb(platform::kPicMasterCommand, platform::kPicSpecificEoi + kCascadeLine);
  } else {
    platform::outb(platform::kPicMasterCommand, uint8_t(platform::kPicSpecificEoi + irq));
  }
}

}  // namespace zrv
