/*
 * Keeps one scan code and shows it at the data port. A code arrives at once through
 * KeyboardDeliver, or waits in a map ordered by time until Fire moves it to the same field, where
 * it replaces the one before, read or not.
 */
#include "platform/keyboard.h"

#include <map>

#include "platform/machine.h"
#include "platform/ports.h"

namespace platform {
namespace {

uint8_t ReadPort(uint16_t port) {
  if (port == kKeyboardStatus) return 0x1C;  // output buffer empty, system flag, last write was a command
  return keyboard->lastScanCode;
}

Nanos Next() { return keyboard->scheduled.empty() ? kNever : keyboard->scheduled.begin()->first; }

void Fire(Nanos now) {
  // Codes that are due together are applied in time order, equal times in the order they were
  // scheduled, so the last one stays visible.
  while (!keyboard->scheduled.empty() && keyboard->scheduled.begin()->first <= now) {
    keyboard->lastScanCode = keyboard->scheduled.begin()->second;
    keyboard->scheduled.erase(keyboard->scheduled.begin());
  }
}

}  // namespace

void KeyboardReset() {
  *keyboard = KeyboardState{};
  ClaimPorts(kKeyboardData, 1, ReadPort, nullptr, PortTiming::ChangesAtEvents);
  ClaimPorts(kKeyboardStatus, 1, ReadPort, nullptr);
  AddEventSource({Next, Fire});
}

void KeyboardDeliver(uint8_t scanCode) { keyboard->lastScanCode = scanCode; }
void KeyboardSchedule(Nanos at, uint8_t scanCode) {
  keyboard->scheduled.emplace(at, scanCode);
  // The new code may be due before the one Next reported so far.
  ClockScheduleChanged();
}
uint8_t KeyboardLastScanCode() { return keyboard->lastScanCode; }

}  // namespace platform
