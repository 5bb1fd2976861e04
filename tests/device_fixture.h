// Shared set-up of the sound device tests: a machine from a profile text, DMA channels programmed
// the way a driver does, a handler on the card's IRQ that counts and acknowledges, and a sink that
// keeps every frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/dma.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/soundblaster.h"

namespace soundtest {

inline void BootProfile(const std::string& text) {
  std::string error;
  auto profile = platform::ParseProfile(text, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
}

// Auto-initialised read of length bytes (8-bit channel) or length words (16-bit channel) at linear.
inline void ProgramDma(uint8_t channel, uint32_t linear, uint32_t length, uint8_t mode = 0x58) {
  using platform::outb;
  bool wide = channel >= 4;
  uint8_t c = channel & 3;
  uint16_t mask = wide ? 0xD4 : 0x0A, modePort = wide ? 0xD6 : 0x0B, flip = wide ? 0xD8 : 0x0C;
  uint16_t address = wide ? uint16_t(0xC0 + 4 * c) : uint16_t(2 * c);
  uint16_t count = wide ? uint16_t(0xC2 + 4 * c) : uint16_t(2 * c + 1);
  uint32_t unitAddress = wide ? linear >> 1 : linear;
  outb(mask, uint8_t(4 + c));
  outb(modePort, uint8_t(mode + c));
  outb(flip, 0);
  outb(address, uint8_t(unitAddress));
  outb(address, uint8_t(unitAddress >> 8));
  outb(flip, 0);
  outb(count, uint8_t(length - 1));
  outb(count, uint8_t((length - 1) >> 8));
  outb(platform::kDmaPagePort[channel], uint8_t(linear >> 16));
  outb(mask, c);
}

inline void DspCommand(uint16_t base, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) platform::outb(uint16_t(base + platform::kSbWrite), b);
}

inline void DspResetPort(uint16_t base) {
  platform::outb(uint16_t(base + platform::kSbReset), 1);
  platform::outb(uint16_t(base + platform::kSbReset), 0);
}

struct Captured {
  std::vector<int16_t> frames;  // left, right, ...
  std::vector<uint32_t> rates;
};
inline Captured captured;
// Keeps the frames in the Captured it is given as its user.
inline void CaptureSink(void* into, const int16_t* frames, uint32_t count, uint32_t rate) {
  Captured& c = *static_cast<Captured*>(into);
  c.frames.insert(c.frames.end(), frames, frames + 2 * count);
  c.rates.push_back(rate);
}

// The card's interrupt: counted, with the times it came, acknowledged at ackPort and ended.
struct IrqLog {
  std::vector<platform::Nanos> times;
  uint16_t ackPort = 0;
  uint8_t irq = 5;
  bool acknowledge = true;
};
inline IrqLog irqLog;
inline void CardHandler(platform::Registers&) {
  using namespace platform;
  irqLog.times.push_back(Now());
  if (irqLog.acknowledge) inb(irqLog.ackPort);
  if (irqLog.irq >= 8) {
    outb(kPicSlaveCommand, uint8_t(kPicSpecificEoi | (irqLog.irq - 8)));
    outb(kPicMasterCommand, kPicSpecificEoi | 2);
  } else {
    outb(kPicMasterCommand, uint8_t(kPicSpecificEoi | irqLog.irq));
  }
}

inline void HookIrq(uint8_t irq, uint16_t ackPort) {
  using namespace platform;
  irqLog = IrqLog{};
  irqLog.irq = irq;
  irqLog.ackPort = ackPort;
  SetVector(uint8_t(irq < 8 ? irq + 8 : irq + 0x68), CodeAddress(CardHandler));
  if (irq < 8) {
    outb(kPicMasterData, uint8_t(inb(kPicMasterData) & ~(1 << irq)));
  } else {
    outb(kPicSlaveData, uint8_t(inb(kPicSlaveData) & ~(1 << (irq - 8))));
    outb(kPicMasterData, uint8_t(inb(kPicMasterData) & ~(1 << 2)));
  }
}

}  // namespace soundtest
