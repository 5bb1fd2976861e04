// The VGA as the programs use it: modes 3 (80 x 25 text) and 0x13 (320 x 200, 256 colours) set
// through the BIOS, the DAC's 256 six-bit colours behind ports 0x3C7/0x3C8/0x3C9, and the input
// status register 0x3DA whose bit 3 is the vertical retrace of a 70.086 Hz display.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bound.h"
#include "platform/clock.h"
#include <vector>

namespace platform {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kStatusRetrace = 0x08;
constexpr uint8_t kStatusDisplayOff = 0x01;

constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenBytes = kScreenWidth * kScreenHeight;

// 25.175 MHz dot clock, 800 dots a line, 449 lines a frame; the vertical sync lasts two lines.
constexpr Nanos FrameStart(uint64_t frame) {
  return Nanos(MulDiv(frame, 800 * 449 * uint64_t(kNanosPerSecond), 25175000));
}
constexpr Nanos kRetraceNanos = Nanos(2ull * 800 * kNanosPerSecond / 25175000);

using Dac = std::array<uint8_t, 768>;

void VgaReset();
void VgaSetMode(uint8_t mode);  // what the BIOS mode set does: clear display memory, default colours
uint8_t VgaMode();
const Dac& VgaDac();
uint64_t VgaFrameNumber();  // retraces begun since boot

// Called at the start of every vertical retrace, with its owner (user): the moment a host shows
// the screen.
using RetraceListener = void (*)(void* user, Nanos now);
struct RetraceListenerEntry {
  RetraceListener listener;
  void* user;
};
void AddRetraceListener(RetraceListener listener, void* user);

struct VgaState {
  uint8_t mode = kTextMode;
  Dac dac{};
  uint8_t writeIndex = 0, writeComponent = 0;
  uint8_t readIndex = 0, readComponent = 0;
  uint64_t frames = 0;  // retraces begun
  Nanos frameStart = 0;  // when the last one began
  Nanos nextFrameStart = FrameStart(1);
  Nanos lastTransition = 0;  // the latest status change already passed
  std::vector<RetraceListenerEntry> listeners;
};
inline constexpr InMachine<VgaState, [](auto& m) -> auto& { return m.vga; }> vga{};

}  // namespace platform
