/*
 * Counts timer ticks in frameClock by hooking the user tick vector and reprogramming PIT channel
 * 0; ClockStop undoes both, with the vector ClockStart saved.
 */
#include "gfx/frame_clock.h"

#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/ports.h"

namespace gfx {

FrameClock frameClock;

namespace {

void TickHandler(platform::Registers& regs) {
  // One 32-bit increment; the wrap past 2^31 is the counter's own, made explicit here.
  frameClock.Ticks = int32_t(uint32_t(frameClock.Ticks) + 1);
  // Chains to the handler that was installed before, which now runs at the clock's rate.
  platform::CallInterruptCode(frameClock.savedVector, regs);
}

void ProgramChannel0(uint8_t control, uint16_t divisor) {
  platform::outb(platform::kPitCommand, control);
  // Both halves go through one 8-bit port, low byte first.
  platform::outb(platform::kPitChannel0, uint8_t(divisor & 0xFF));
  platform::outb(platform::kPitChannel0, uint8_t(divisor >> 8));
}

}  // namespace

void ClockStart() {
  // Saved before the hook goes in, since the first tick already chains through it.
  frameClock.savedVector = platform::DosGetVector(platform::kUserTickVector);
  platform::DosSetVector(platform::kUserTickVector, platform::CodeAddress(TickHandler));
  ProgramChannel0(kClockControl, kClockDivisor);
  frameClock.running = true;
}

void ClockReset() {
  frameClock.FramesDone = 0;
  frameClock.Ticks = 0;
}

void ClockStop() {
  // A repeated stop leaves the vector and timer alone.
  if (!frameClock.running) return;
  platform::DosSetVector(platform::kUserTickVector, frameClock.savedVector);
  ProgramChannel0(platform::kPitStandardControl, 0);  // divisor 65536: two zero bytes
  frameClock.running = false;
}

}  // namespace gfx
