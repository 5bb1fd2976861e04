// The terminal in single-key mode while playing live; given back as it was on every way out.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr uint8_t kEscape = 0x1B;

struct KeyInput {
  bool active = false;
  termios saved{};
};
KeyInput keys;
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

void KeysStart() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &keys.saved) != 0) return;
  termios raw = keys.saved;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  keys.active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void KeysStop() {
  if (keys.active) tcsetattr(STDIN_FILENO, TCSANOW, &keys.saved);
  keys.active = false;
}

Key ReadKey() {
  if (interrupted) return Key::Quit;
  if (!keys.active) return Key::None;
  unsigned char buffer[16];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  for (ssize_t i = 0; i < n; ++i) {
    if (buffer[i] == 'q' || buffer[i] == 'Q' || (buffer[i] == kEscape && n == 1)) return Key::Quit;
    if (buffer[i] == kEscape) return Key::None;
    if (buffer[i] == ' ') return Key::Pause;
  }
  return Key::None;
}

}  // namespace zrvplay
