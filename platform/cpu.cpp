#include "platform/cpu.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace platform {
namespace {

constexpr uint16_t kCodeSegment = 0xF000;  // the ROM area, where no program data lives
constexpr uint16_t kCodeStride = 16;

// Code addresses belong to the process, like a ROM that every machine shares: a handler keeps its
// address across resets and machines, and players on several threads may add theirs at once. The
// table only grows, so that calling through it, as every interrupt does, takes no lock: a slot is
// written before the count that shows it.
constexpr size_t kCodeSlots = 0x10000 / kCodeStride;
struct CodeTable {
  std::mutex adding;
  std::array<InterruptHandler, kCodeSlots> handlers{};
  std::atomic<size_t> count{0};
};
CodeTable& Code() {
  static CodeTable table;
  return table;
}

InterruptHandler HandlerAt(FarPtr code) {
  const CodeTable& table = Code();
  size_t index = code.offset / kCodeStride;
  if (code.segment != kCodeSegment || code.offset % kCodeStride != 0 ||
      index >= table.count.load(std::memory_order_acquire)) {
    throw MemoryFault("jump to " + std::to_string(code.segment) + ":" + std::to_string(code.offset) +
                      ", where there is no code");
  }
  return table.handlers[index];
}

}  // namespace

FarPtr CodeAddress(InterruptHandler handler) {
  CodeTable& table = Code();
  std::lock_guard guard(table.adding);
  const size_t count = table.count.load(std::memory_order_relaxed);
  const auto found = std::find(table.handlers.begin(), table.handlers.begin() + count, handler);
  const size_t index = size_t(found - table.handlers.begin());
  if (index == kCodeSlots) throw std::length_error("no room is left for interrupt code");
  if (index == count) {
    table.handlers[index] = handler;
    table.count.store(count + 1, std::memory_order_release);
  }
  return {kCodeSegment, uint16_t(index * kCodeStride)};
}

FarPtr GetVector(uint8_t vector) {
  FarPtr slot{0, uint16_t(vector * 4)};
  return {PeekW(Offset(slot, 2)), PeekW(slot)};
}

void SetVector(uint8_t vector, FarPtr handler) {
  FarPtr slot{0, uint16_t(vector * 4)};
  PokeW(slot, handler.offset);
  PokeW(Offset(slot, 2), handler.segment);
}

void CallInterruptCode(FarPtr handler, Registers& regs) {
  InterruptHandler code = HandlerAt(handler);
  bool savedFlag = cpu->interruptFlag;
  cpu->interruptFlag = false;
  ++cpu->handlerDepth;
  try {
    code(regs);
  } catch (...) {
    --cpu->handlerDepth;
    cpu->interruptFlag = savedFlag;
    throw;
  }
  --cpu->handlerDepth;
  cpu->interruptFlag = savedFlag;  // IRET restores the flags
}

void Intr(uint8_t vector, Registers& regs) { CallInterruptCode(GetVector(vector), regs); }

void Cli() { cpu->interruptFlag = false; }

void Sti() {
  cpu->interruptFlag = true;
  DeliverInterrupts();
}

bool InterruptsEnabled() { return cpu->interruptFlag; }
bool InsideInterrupt() { return cpu->handlerDepth > 0; }

void Hlt() {
  AdvanceToNextEvent();
  DeliverInterrupts();
}

void DeliverInterrupts() {
  while (cpu->interruptFlag && cpu->handlerDepth == 0) {
    int vector = PicAcknowledge();
    if (vector < 0) return;
    Registers regs;
    Intr(uint8_t(vector), regs);
  }
}

bool VirtualMode() { return cpu->v86; }

void CpuReset(bool v86) { *cpu = CpuState{true, 0, v86}; }

}  // namespace platform
