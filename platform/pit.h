// Channel 0 of the 8254 programmable interval timer: the control port 0x43 and the data port 0x40.
// Its output raises IRQ 0 once per divisor input clocks (3579545 / 3 Hz); at power-on it runs in
// square-wave mode with divisor 65536, 18.2 times a second.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/clock.h"

namespace platform {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint8_t kPitStandardControl = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint64_t kPitClockTimes3Hz = 3579545;  // the input clock is a third of the NTSC burst

struct PitChannelView {
  uint8_t mode;
  uint32_t divisor;  // 1..65536
  bool counting;
};

void PitReset();
PitChannelView PitChannel0();
Nanos PitPeriod(uint32_t divisor);

struct PitState {
  uint8_t access = 3;  // 1 = low byte, 2 = high byte, 3 = low then high
  uint8_t mode = 3;
  uint32_t divisor = 65536;
  bool counting = true;
  bool expectHigh = false;  // next data write is the high byte
  uint16_t pending = 0;     // the count being written
  uint16_t latch = 0;
  bool latched = false;
  bool readHigh = false;
  Nanos start = 0;      // when the current count was loaded
  uint64_t periods = 0;  // IRQs raised since start
};
inline constexpr InMachine<PitState, [](auto& m) -> auto& { return m.pit; }> pit{};

}  // namespace platform
