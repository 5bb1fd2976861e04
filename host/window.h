// The SDL window that shows the VGA screen while it is in mode 0x13, and the keyboard behind it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace host {

constexpr int kWindowWidth = 960;  // 3 x 320 wide, 4:3
constexpr int kWindowHeight = 720;

// Readies the window shown while the VGA is in mode 0x13: it is made at the first retrace in that
// mode (in full screen when asked) and hidden in text mode. It is refreshed from video memory and
// the DAC at each retrace start, scaled to a 4:3 picture, resizable; F11 or Alt+Enter switch full
// screen. Key events become set-1 scan codes at port 0x60 (press, and press | 0x80 on release);
// closing the window delivers Esc (0x01). Events are pumped at each retrace as well.
// Call it after platform::Boot, since a boot forgets the retrace listeners. False with a one-line
// error when no display can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set, SDL fails, or it
// falls back to a driver without a screen. A driver named in SDL_VIDEODRIVER is always taken.
bool WindowOpen(bool fullScreen, std::string& error);
void WindowClose();

// What the window shows: whether it has been made yet, frames presented since it opened, whether it
// is on screen and in full screen, and the last picture presented as 320 x 200 pixels 0xAARRGGBB.
struct WindowStatus {
  bool made = false;
  uint64_t presentedFrames = 0;
  bool shown = false;
  bool fullScreen = false;
  const uint32_t* picture = nullptr;
};
WindowStatus WindowQuery();

// The largest 4:3 rectangle centred in an output of width x height pixels.
SDL_Rect PictureRect(int width, int height);

}  // namespace host
