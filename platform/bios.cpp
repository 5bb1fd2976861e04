/*
 * Reset points three interrupt vectors at handlers here. The timer handler counts ticks, then
 * raises the user tick, empty until a program hooks it. Mode sets also go through their vector, so
 * a hook there sees them.
 */
#include "platform/bios.h"

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace platform {
namespace {

void UserTickStub(Registers&) {}

void TimerInterrupt(Registers&) {
  uint32_t ticks = PeekD(kBiosTickCount) + 1;
  // A count of 0x1800AF becomes 0 here, never 0x1800B0.
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    PokeB(kBiosMidnightFlag, 1);
  }
  PokeD(kBiosTickCount, ticks);
  Registers regs;
  Intr(kUserTickVector, regs);
  // Sent last, so the PIC holds back further timer interrupts while a user tick hook runs.
  outb(kPicMasterCommand, kPicNonSpecificEoi);
}

void VideoInterrupt(Registers& r) {
  switch (r.ah()) {
    case 0x00:
      // Bit 7 is dropped: 0x93 sets mode 0x13.
      VgaSetMode(r.al() & 0x7F);
      PokeB(kBiosVideoMode, r.al() & 0x7F);
      break;
    case 0x0F:
      r.setAl(VgaMode());
      r.setAh(VgaMode() == kGraphicsMode ? 40 : 80);
      break;
    default: break;
  }
}

}  // namespace

void BiosReset() {
  SetVector(kTimerVector, CodeAddress(TimerInterrupt));
  SetVector(kUserTickVector, CodeAddress(UserTickStub));
  SetVector(kVideoVector, CodeAddress(VideoInterrupt));
  PokeB(kBiosVideoMode, kTextMode);
}

FarPtr BiosUserTickStub() { return CodeAddress(UserTickStub); }

void BiosSetVideoMode(uint8_t mode) {
  Registers r;
  r.setAh(0x00);
  r.setAl(mode);
  Intr(kVideoVector, r);
}

}  // namespace platform
