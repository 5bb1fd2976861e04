// The SDL2 window. Every retrace start pumps SDL's events and, in mode 0x13, converts video memory
// through the DAC into a 320 x 200 texture drawn as a 4:3 picture with black bars around it.
#include "host/window.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/colour.h"
#include "host/scan_codes.h"
#include "host/sdl_library.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace host {
namespace {

constexpr uint64_t kNoFrame = UINT64_MAX;

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool videoStarted = false;
  bool fullScreenAtStart = false;
  bool creationFailed = false;  // said once; the run goes on without pictures
  // A boot drops the retrace listeners and none can be removed, so each open adds one; the frame
  // number makes sure a retrace is handled once however many were added.
  uint64_t lastFrame = kNoFrame;
  uint64_t presentedFrames = 0;
  std::bitset<SDL_NUM_SCANCODES> swallowed;  // keys whose press the window kept, and so their release
  std::array<uint32_t, platform::kScreenBytes> picture{};
};
WindowState state;

bool IsOpen() { return state.window != nullptr; }

bool FullScreen() { return Sdl().GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

void ToggleFullScreen() {
  Sdl().SetWindowFullscreen(state.window, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void OnKey(const SDL_KeyboardEvent& key, bool pressed) {
  SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  if (state.swallowed[code]) {  // a key the window kept stays with it, repeats too, until released
    if (!pressed) state.swallowed[code] = false;
    return;
  }
  bool hostKey = code == SDL_SCANCODE_F11 || (code == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT));
  if (pressed && hostKey) {
    ToggleFullScreen();
    state.swallowed[code] = true;
    return;
  }
  KeyDeliver(code, pressed);  // a held key repeats its make code, as the keyboard's typematic does
}

void PumpEvents() {
  SDL_Event e;
  while (Sdl().PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: platform::KeyboardDeliver(platform::kScanEsc); break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) platform::KeyboardDeliver(platform::kScanEsc);
        break;
      case SDL_KEYDOWN: OnKey(e.key, true); break;
      case SDL_KEYUP: OnKey(e.key, false); break;
      default: break;
    }
  }
}

void Present() {
  const platform::Dac& dac = platform::VgaDac();
  std::array<uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t(kDacTo8Bit[dac[i * 3]]) << 16 |
                 uint32_t(kDacTo8Bit[dac[i * 3 + 1]]) << 8 | kDacTo8Bit[dac[i * 3 + 2]];
  }
  const uint8_t* pixels = platform::RealPtr(platform::kVideoMemory);
  for (uint32_t i = 0; i < platform::kScreenBytes; ++i) state.picture[i] = colours[pixels[i]];
  Sdl().UpdateTexture(state.texture, nullptr, state.picture.data(), platform::kScreenWidth * 4);

  int width = 0, height = 0;
  Sdl().GetRendererOutputSize(state.renderer, &width, &height);
  SDL_Rect target = PictureRect(width, height);
  Sdl().SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
  Sdl().RenderClear(state.renderer);
  Sdl().RenderCopy(state.renderer, state.texture, nullptr, &target);
  Sdl().RenderPresent(state.renderer);
  ++state.presentedFrames;
}

void DestroyWindow() {
  if (state.texture) Sdl().DestroyTexture(state.texture);
  if (state.renderer) Sdl().DestroyRenderer(state.renderer);
  if (state.window) Sdl().DestroyWindow(state.window);
  state.texture = nullptr;
  state.renderer = nullptr;
  state.window = nullptr;
}

// Made at the first retrace in mode 0x13, so that nothing stands on the screen while the program
// still talks on the terminal.
void MakeWindow() {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (state.fullScreenAtStart) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  state.window = Sdl().CreateWindow("quorv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                  kWindowHeight, flags);
  if (state.window) {
    state.renderer = Sdl().CreateRenderer(state.window, -1, 0);
    if (!state.renderer) state.renderer = Sdl().CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (state.renderer) {
    state.texture = Sdl().CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      platform::kScreenWidth, platform::kScreenHeight);
  }
  if (!state.texture) {
    std::fprintf(stderr, "quorv: cannot open a window: %s; going on without pictures\n", Sdl().GetError());
    DestroyWindow();
    state.creationFailed = true;
    return;
  }
  Sdl().SetTextureScaleMode(state.texture, SDL_ScaleModeNearest);
  Sdl().SetWindowMinimumSize(state.window, platform::kScreenWidth, platform::kScreenWidth * 3 / 4);
}

void OnRetrace(void* /*one window*/, platform::Nanos) {
  uint64_t frame = platform::VgaFrameNumber();
  if (!state.videoStarted || frame == state.lastFrame) return;
  state.lastFrame = frame;
  PumpEvents();
  bool graphics = platform::VgaMode() == platform::kGraphicsMode;
  if (graphics && !IsOpen() && !state.creationFailed) MakeWindow();
  if (!IsOpen()) return;
  bool shown = Sdl().GetWindowFlags(state.window) & SDL_WINDOW_SHOWN;
  if (!graphics) {
    if (shown) Sdl().HideWindow(state.window);
    return;
  }
  if (!shown) Sdl().ShowWindow(state.window);
  Present();
}

// SDL falls back to its windowless drivers when no display answers; they count as a display only
// when asked for by name (as the tests and the real-time path without a screen do).
bool DriverNamed() {
  const char* named = Sdl().GetHint(SDL_HINT_VIDEODRIVER);
  return named && *named;
}

bool DisplayWanted(std::string& error) {
  if (DriverNamed()) return true;
  auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return false;
}

bool FellBackToNoDisplay(std::string& error) {
  if (DriverNamed()) return false;
  std::string_view driver = Sdl().GetCurrentVideoDriver();
  if (driver != "offscreen" && driver != "dummy" && driver != "evdev") return false;
  error = "no display could be opened";
  return true;
}

}  // namespace

SDL_Rect PictureRect(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  SDL_Rect r{0, 0, width, height};
  if (int64_t(width) * 3 > int64_t(height) * 4) {
    r.w = int((int64_t(height) * 4 + 1) / 3);
    r.x = (width - r.w) / 2;
  } else {
    r.h = int((int64_t(width) * 3 + 2) / 4);
    r.y = (height - r.h) / 2;
  }
  return r;
}

bool WindowOpen(bool fullScreen, std::string& error) {
  if (!state.videoStarted) {
    if (!SdlOpen(error) || !DisplayWanted(error)) return false;
    // SDL would otherwise turn Ctrl+C into a quit event, which nobody reads while the menu waits.
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot open a window: ") + Sdl().GetError();
      return false;
    }
    if (FellBackToNoDisplay(error)) {
      Sdl().QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    state.videoStarted = true;
    state.fullScreenAtStart = fullScreen;
    state.creationFailed = false;
    state.presentedFrames = 0;
    state.swallowed.reset();
  }
  state.lastFrame = kNoFrame;
  platform::AddRetraceListener(OnRetrace, nullptr);
  return true;
}

void WindowClose() {
  DestroyWindow();
  if (state.videoStarted) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  state.videoStarted = false;
}

WindowStatus WindowQuery() {
  if (!IsOpen()) return {};
  return {true, state.presentedFrames, bool(Sdl().GetWindowFlags(state.window) & SDL_WINDOW_SHOWN), FullScreen(),
          state.picture.data()};
}

}  // namespace host
