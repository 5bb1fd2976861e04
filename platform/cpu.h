// The processor as the programs see it: the interrupt vector table at 0000:0000, the interrupt flag,
// interrupt entry and return, software interrupts with their registers, and the control-register
// facts that decide whether flat real mode can be entered.
//
// Handlers are native functions. Each gets a code address (a far pointer in the ROM segment) so that
// vectors can be saved, replaced and chained exactly as on the real machine.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"
#include <vector>

namespace platform {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | v << 8); }
  uint8_t bl() const { return uint8_t(bx); }
  void setBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  uint8_t dl() const { return uint8_t(dx); }
};

using InterruptHandler = void (*)(Registers&);

// Gives a handler its code address; the same handler always gets the same address.
FarPtr CodeAddress(InterruptHandler handler);

FarPtr GetVector(uint8_t vector);
void SetVector(uint8_t vector, FarPtr handler);

// Enters the code at handler as an interrupt does (flags pushed, interrupts disabled, far call) and
// returns when it returns. A vector that points at no code is a fault.
void CallInterruptCode(FarPtr handler, Registers& regs);
// INT n: the handler the vector table holds now.
void Intr(uint8_t vector, Registers& regs);

void Cli();
void Sti();  // a bus point: a pending interrupt is taken at once
bool InterruptsEnabled();
bool InsideInterrupt();

// HLT: waits until the next device event and takes the interrupt it raises. Loops that wait for an
// interrupt handler to change a variable call it (or make any port access) so that time moves on.
void Hlt();

// Called at every bus point: takes the highest-priority pending hardware interrupt, if the
// interrupt flag allows it and no handler is running.
void DeliverInterrupts();

bool VirtualMode();  // the virtual-8086 flag of CR0 as a memory manager leaves it

void CpuReset(bool v86);

struct CpuState {
  bool interruptFlag = true;
  int handlerDepth = 0;
  bool v86 = false;
};
inline constexpr InMachine<CpuState, [](auto& m) -> auto& { return m.cpu; }> cpu{};

}  // namespace platform
