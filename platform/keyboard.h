// The keyboard controller's data port 0x60: the last set-1 scan code delivered (a press, or the
// press code plus 0x80 for a release). Reading does not consume it.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/clock.h"
#include <map>

namespace platform {

constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kKeyboardStatus = 0x64;
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kKeyReleased = 0x80;

void KeyboardReset();
void KeyboardDeliver(uint8_t scanCode);              // a key event from the host, now
void KeyboardSchedule(Nanos at, uint8_t scanCode);   // a key event at a virtual time (tests, --esc-at)
uint8_t KeyboardLastScanCode();

struct KeyboardState {
  uint8_t lastScanCode = 0;
  std::multimap<Nanos, uint8_t> scheduled;
};
inline constexpr InMachine<KeyboardState, [](auto& m) -> auto& { return m.keyboard; }> keyboard{};

}  // namespace platform
