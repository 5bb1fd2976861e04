// The SDL to set-1 scan code table and the bytes a key event puts at port 0x60.
#include "host/scan_codes.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

using host::KeyScanCode;
using host::ScanCode;

TEST(KeyScanCode, MapsKeysToTheirSetOneCodes) {
  struct Case {
    SDL_Scancode key;
    ScanCode scan;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}},       {SDL_SCANCODE_1, {0x02}},         {SDL_SCANCODE_0, {0x0B}},
      {SDL_SCANCODE_BACKSPACE, {0x0E}},    {SDL_SCANCODE_Q, {0x10}},         {SDL_SCANCODE_RETURN, {0x1C}},
      {SDL_SCANCODE_A, {0x1E}},            {SDL_SCANCODE_GRAVE, {0x29}},     {SDL_SCANCODE_BACKSLASH, {0x2B}},
      {SDL_SCANCODE_Z, {0x2C}},            {SDL_SCANCODE_M, {0x32}},         {SDL_SCANCODE_SPACE, {0x39}},
      {SDL_SCANCODE_F1, {0x3B}},           {SDL_SCANCODE_F10, {0x44}},       {SDL_SCANCODE_F11, {0x57}},
      {SDL_SCANCODE_F12, {0x58}},          {SDL_SCANCODE_KP_7, {0x47}},      {SDL_SCANCODE_KP_0, {0x52}},
      {SDL_SCANCODE_KP_PERIOD, {0x53}},    {SDL_SCANCODE_KP_MULTIPLY, {0x37}}, {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},
      {SDL_SCANCODE_LCTRL, {0x1D}},        {SDL_SCANCODE_RCTRL, {0x1D, true}}, {SDL_SCANCODE_LALT, {0x38}},
      {SDL_SCANCODE_RALT, {0x38, true}},   {SDL_SCANCODE_KP_ENTER, {0x1C, true}}, {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
      {SDL_SCANCODE_UP, {0x48, true}},     {SDL_SCANCODE_LEFT, {0x4B, true}}, {SDL_SCANCODE_RIGHT, {0x4D, true}},
      {SDL_SCANCODE_DOWN, {0x50, true}},   {SDL_SCANCODE_DELETE, {0x53, true}}, {SDL_SCANCODE_LGUI, {0x5B, true}},
      {SDL_SCANCODE_PAUSE, {}},            {SDL_SCANCODE_F13, {}},           {SDL_SCANCODE_UNKNOWN, {}},
      {SDL_NUM_SCANCODES, {}},
  };
  for (const Case& c : cases) {
    ScanCode got = KeyScanCode(c.key);
    EXPECT_EQ(got, c.scan) << "SDL scan code " << int(c.key) << " gave " << int(got.code) << (got.extended ? " E0" : "");
  }
}

// Two keys with one code would be one key to the program; only the ISO key beside Enter shares
// the US backslash position. Release codes must stay distinct from make codes.
TEST(KeyScanCode, GivesEveryKeyItsOwnMakeCode) {
  std::map<std::pair<uint8_t, bool>, int> owner;
  int mapped = 0;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    ScanCode s = KeyScanCode(SDL_Scancode(k));
    if (s.code == 0) continue;
    ++mapped;
    EXPECT_LT(s.code, 0x80) << "SDL scan code " << k;
    auto [it, fresh] = owner.emplace(std::pair{s.code, s.extended}, k);
    if (!fresh) {
      EXPECT_EQ(k, SDL_SCANCODE_NONUSHASH) << "SDL scan codes " << it->second << " and " << k << " share "
                                           << int(s.code);
    }
  }
  EXPECT_EQ(mapped, 105);  // the 101 US keys less Pause, the two ISO keys, the three Windows keys
}

TEST(KeyDeliver, PutsMakeAndReleaseCodesAtThePort) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  host::KeyDeliver(SDL_SCANCODE_A, true);
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0x1E);
  host::KeyDeliver(SDL_SCANCODE_A, false);
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0x9E);
  host::KeyDeliver(SDL_SCANCODE_LEFT, true);
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0x4B);
  host::KeyDeliver(SDL_SCANCODE_LEFT, false);
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0xCB);
  host::KeyDeliver(SDL_SCANCODE_F13, true);  // no such key on a PC: nothing arrives
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0xCB);
}

}  // namespace
