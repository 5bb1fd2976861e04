// The SDL window on SDL's dummy and offscreen video drivers: the real-time path drawing a fade,
// and in virtual time the key events, closing, full screen and hiding in text mode.
#include "host/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/screen.h"
#include "host/colour.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "tests/host/draw_fade.h"

namespace {

using hosttest::kFadeFrames;

// SDL's software renderer throughout: an OpenGL renderer on the offscreen driver goes through Mesa's
// EGL, which leaks at exit and needs a GPU stack that a test machine may lack.
void UseVideoDriver(const char* driver) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
}

uint32_t Argb(gfx::Rgb c) {
  return 0xFF000000u | uint32_t(host::kDacTo8Bit[c.r]) << 16 | uint32_t(host::kDacTo8Bit[c.g]) << 8 |
         host::kDacTo8Bit[c.b];
}

TEST(PictureRect, FitsTheLargestCentredFourToThreeRectangle) {
  struct Case {
    int width, height;
    SDL_Rect rect;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},      {1920, 1080, {240, 0, 1440, 1080}}, {800, 1000, {0, 200, 800, 600}},
      {1366, 768, {171, 0, 1024, 768}},  {321, 240, {0, 0, 320, 240}},       {0, 0, {0, 0, 0, 0}},
      {-5, 10, {0, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    SDL_Rect r = host::PictureRect(c.width, c.height);
    EXPECT_TRUE(r.x == c.rect.x && r.y == c.rect.y && r.w == c.rect.w && r.h == c.rect.h)
        << c.width << "x" << c.height << " gave " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

class WindowRealTimeTest : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { host::WindowClose(); }
};

// The fade runs against the host clock; the window must present every retrace of mode 0x13 with the
// colours the DAC held, and hide again when text mode returns.
TEST_P(WindowRealTimeTest, PresentsEveryRetraceOfADrawnFade) {
  UseVideoDriver(GetParam());
  platform::Boot(platform::Profile{}, platform::TimeMode::RealTime);
  std::string error;
  ASSERT_TRUE(host::WindowOpen(false, error)) << error;
  EXPECT_FALSE(host::WindowQuery().shown) << "shown in text mode";

  hosttest::DrawAndFade();
  host::WindowStatus status = host::WindowQuery();
  EXPECT_TRUE(status.shown);
  EXPECT_GE(status.presentedFrames, uint64_t(kFadeFrames + 1));
  EXPECT_EQ(status.presentedFrames, platform::VgaFrameNumber()) << "a retrace in mode 0x13 was not presented";
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 5) {
      ASSERT_EQ(status.picture[y * 320 + x], Argb(hosttest::TargetColour(hosttest::PatternIndex(x, y)))) << x << "," << y;
    }
  }

  const uint64_t presented = status.presentedFrames;
  gfx::SetVideoMode(platform::kTextMode);
  gfx::WaitRetrace();
  gfx::WaitRetrace();
  status = host::WindowQuery();
  EXPECT_FALSE(status.shown) << "still shown in text mode";
  EXPECT_EQ(status.presentedFrames, presented) << "text mode was presented";
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowRealTimeTest, ::testing::Values("dummy", "offscreen"));

TEST(WindowOpen, FailsInOneLineWithoutADisplay) {
  UseVideoDriver("no-such-driver");
  std::string error;
  EXPECT_FALSE(host::WindowOpen(false, error));
  EXPECT_EQ(error.rfind("cannot open a window: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  host::WindowClose();
}

// Without a driver named, only a display counts: SDL's fallback to its windowless drivers does not.
class WindowWithoutDriverNamed : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* variable : kVariables) {
      const char* value = std::getenv(variable);
      saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(variable);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  }
  void TearDown() override {
    host::WindowClose();
    for (const auto& [variable, value] : saved) {
      if (value) setenv(variable, value->c_str(), 1);
      else unsetenv(variable);
    }
  }
  static constexpr const char* kVariables[] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(WindowWithoutDriverNamed, NoDisplayVariableMeansNoDisplay) {
  std::string error;
  EXPECT_FALSE(host::WindowOpen(false, error));
  EXPECT_EQ(error, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

// A display that does not answer: Wayland (and X11) fail and SDL would take its offscreen driver.
// A Wayland one: SDL's X11 driver, failing to open its display, leaks inside libdbus, which the
// sanitizer build would report.
TEST_F(WindowWithoutDriverNamed, ADisplayThatDoesNotAnswerMeansNoDisplay) {
  setenv("WAYLAND_DISPLAY", "quorv-no-such-display", 1);
  std::string runtimeDir = testing::TempDir();
  setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);  // where it finds no socket
  std::string error;
  bool opened = host::WindowOpen(false, error);
  if (opened && std::string_view(SDL_GetCurrentVideoDriver()) == "KMSDRM") {
    GTEST_SKIP() << "this machine has a console display that SDL reaches without X11 or Wayland";
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "no display could be opened");
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

class WindowEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVideoDriver("offscreen");
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    std::string error;
    ASSERT_TRUE(host::WindowOpen(false, error)) << error;
    gfx::SetVideoMode(platform::kGraphicsMode);
    gfx::WaitRetrace();
    platform::KeyboardDeliver(0x39);  // a known code to see what changes it
  }
  void TearDown() override { host::WindowClose(); }

  // Pushes an event and lets one retrace pump it.
  static void Pump(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    gfx::WaitRetrace();
  }
  static SDL_Event Key(SDL_Scancode code, bool pressed, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
  }
};

TEST_F(WindowEventTest, KeysBecomeScanCodesAtThePort) {
  struct Step {
    SDL_Event event;
    uint8_t port;
  };
  const Step steps[] = {
      {Key(SDL_SCANCODE_A, true), 0x1E},
      {Key(SDL_SCANCODE_A, false), 0x9E},
      {Key(SDL_SCANCODE_A, true, KMOD_NONE, true), 0x1E},  // typematic repeat
      {Key(SDL_SCANCODE_ESCAPE, true), 0x01},
      {Key(SDL_SCANCODE_ESCAPE, false), 0x81},
      {Key(SDL_SCANCODE_RETURN, true), 0x1C},  // Enter without Alt is a key like any other
      {Key(SDL_SCANCODE_RETURN, false), 0x9C},
      {Key(SDL_SCANCODE_RIGHT, true), 0x4D},
      {Key(SDL_SCANCODE_F13, true), 0x4D},     // not a PC key: nothing arrives
  };
  for (const Step& s : steps) {
    Pump(s.event);
    EXPECT_EQ(platform::KeyboardLastScanCode(), s.port) << "SDL scan code " << s.event.key.keysym.scancode;
  }
  EXPECT_FALSE(host::WindowQuery().fullScreen);
}

TEST_F(WindowEventTest, ClosingTheWindowPressesEsc) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  Pump(close);
  EXPECT_EQ(platform::KeyboardLastScanCode(), platform::kScanEsc);

  platform::KeyboardDeliver(0x39);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Pump(quit);
  EXPECT_EQ(platform::KeyboardLastScanCode(), platform::kScanEsc);
}

// F11 and Alt+Enter belong to the window: they switch full screen and neither press nor release
// reaches the program, even when Alt is let go before Enter.
TEST_F(WindowEventTest, FullScreenKeysToggleAndStayWithTheWindow) {
  Pump(Key(SDL_SCANCODE_F11, true));
  EXPECT_TRUE(host::WindowQuery().fullScreen);
  Pump(Key(SDL_SCANCODE_F11, true, KMOD_NONE, true));
  EXPECT_TRUE(host::WindowQuery().fullScreen) << "a repeat toggled again";
  Pump(Key(SDL_SCANCODE_F11, false));
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0x39);

  Pump(Key(SDL_SCANCODE_LALT, true, KMOD_LALT));
  Pump(Key(SDL_SCANCODE_RETURN, true, KMOD_LALT));
  EXPECT_FALSE(host::WindowQuery().fullScreen);
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0x38);
  Pump(Key(SDL_SCANCODE_LALT, false));
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0xB8);
  Pump(Key(SDL_SCANCODE_RETURN, true, KMOD_NONE, true));
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0xB8) << "a repeat of a kept Enter reached the program";
  Pump(Key(SDL_SCANCODE_RETURN, false));
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0xB8) << "the release of a kept Enter reached the program";
  Pump(Key(SDL_SCANCODE_RETURN, true));
  EXPECT_EQ(platform::KeyboardLastScanCode(), 0x1C) << "Enter stayed kept after its release";
}

TEST_F(WindowEventTest, PresentsEachRetraceOnceWhenOpenedAgainAndAfterABoot) {
  std::string error;
  ASSERT_TRUE(host::WindowOpen(false, error)) << error;  // a second listener in the same boot
  uint64_t before = host::WindowQuery().presentedFrames;
  for (int i = 0; i < 10; ++i) gfx::WaitRetrace();
  EXPECT_EQ(host::WindowQuery().presentedFrames, before + 10);

  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_TRUE(host::WindowOpen(false, error)) << error;
  gfx::SetVideoMode(platform::kGraphicsMode);
  for (int i = 0; i < 3; ++i) gfx::WaitRetrace();
  EXPECT_EQ(host::WindowQuery().presentedFrames, before + 13);
}

// Nothing is on the screen while the program is in text mode before its first graphics frame;
// the window is made at the first retrace of mode 0x13, in full screen when asked, and F11 and
// Alt+Enter switch from there.
TEST(WindowStart, MadeAtTheFirstGraphicsRetraceInTheModeAsked) {
  UseVideoDriver("offscreen");
  for (bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "in a window");
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    std::string error;
    if (!host::WindowOpen(fullScreen, error)) {
      ADD_FAILURE() << error;
      continue;
    }
    for (int i = 0; i < 5; ++i) gfx::WaitRetrace();
    EXPECT_FALSE(host::WindowQuery().made) << "made in text mode";

    gfx::SetVideoMode(platform::kGraphicsMode);
    gfx::WaitRetrace();
    host::WindowStatus status = host::WindowQuery();
    EXPECT_TRUE(status.made && status.shown);
    EXPECT_EQ(status.presentedFrames, 1u);
    EXPECT_EQ(status.fullScreen, fullScreen);

    for (SDL_Scancode key : {SDL_SCANCODE_F11, SDL_SCANCODE_RETURN}) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = key;
      e.key.keysym.mod = key == SDL_SCANCODE_RETURN ? KMOD_RALT : KMOD_NONE;
      if (SDL_PushEvent(&e) != 1) {  // the switches that follow would be off by one
        ADD_FAILURE() << SDL_GetError();
        break;
      }
      gfx::WaitRetrace();
      fullScreen = !fullScreen;
      EXPECT_EQ(host::WindowQuery().fullScreen, fullScreen) << "after SDL scan code " << key;
    }
    host::WindowClose();
  }
}

}  // namespace
