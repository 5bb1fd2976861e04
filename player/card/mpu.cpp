// The MPU-401 of a Sound Blaster 16: a command is retried until the interface acknowledges it; a
// failure is only remembered, as nothing else depends on it.
#include "platform/machine.h"
#include "platform/ports.h"
#include "player/card/card.h"
#include "player/card/states.h"
#include "player/mem/dos_services.h"

namespace zrv {
namespace {

constexpr uint8_t kStatusOutputBusy = 0x40;
constexpr uint8_t kStatusInputEmpty = 0x80;
constexpr uint8_t kAcknowledge = 0xFE;
constexpr uint8_t kCommandUart = 0x3F;
constexpr uint8_t kCommandReset = 0xFF;

void WaitWhileStatus(uint8_t bit) {
  uint16_t status = uint16_t(card->mpuPort + 1);
  for (int i = 0; i < kMpuPollLimit && (platform::inb(status) & bit); ++i) {
  }
}

void MpuCommand(uint8_t command) {
  card->mpuAcknowledged = 0;
  for (int attempt = 0; attempt < kMpuAttempts; ++attempt) {
    WaitWhileStatus(kStatusOutputBusy);
    platform::outb(uint16_t(card->mpuPort + 1), command);
    WaitWhileStatus(kStatusInputEmpty);
    if (platform::inb(card->mpuPort) == kAcknowledge) {
      card->mpuAcknowledged = 1;
      return;
    }
    DelayUnits(1);
  }
}

}  // namespace

void MpuUartMode() { MpuCommand(kCommandUart); }
void MpuReset() { MpuCommand(kCommandReset); }

}  // namespace zrv
