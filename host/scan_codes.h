// The host keyboard as the PC keyboard controller sees it: SDL's key positions turned into set-1
// scan codes, each press delivered as its make code and each release as make code | 0x80.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host {

// A set-1 make code; extended keys (the cursor block, right Ctrl and Alt, keypad Enter and /)
// arrive after an 0xE0 prefix byte. Code 0 for keys a PC/AT keyboard does not have.
struct ScanCode {
  uint8_t code = 0;
  bool extended = false;
  friend bool operator==(ScanCode, ScanCode) = default;
};
constexpr uint8_t kExtendedPrefix = 0xE0;

ScanCode KeyScanCode(SDL_Scancode key);
// Hands the key's bytes to port 0x60; keys without a scan code are dropped.
void KeyDeliver(SDL_Scancode key, bool pressed);

}  // namespace host
