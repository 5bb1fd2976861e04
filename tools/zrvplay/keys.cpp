// The terminal in single-key mode while playing live, given back as it was on every way out, and
// the keys read from it.
#include <termios.h>
#include <unistd.h>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr uint8_t kEscape = 0x1B;

struct KeyInput {
  bool active = false;
  termios saved{};
};
KeyInput keys;

// The final byte of an arrow key's sequence: ESC [ A (or ESC O A in application mode).
std::optional<Action> Arrow(uint8_t final) {
  switch (final) {
    case 'A': return Action::Louder;
    case 'B': return Action::Softer;
    case 'C': return Action::NextOrder;
    case 'D': return Action::PreviousOrder;
  }
  return std::nullopt;
}

std::optional<Key> Plain(uint8_t byte) {
  if (byte >= '1' && byte <= '9') return Key{Action::Mute, byte - '1'};
  switch (byte) {
    case '0': return Key{Action::Mute, 9};
    case ' ': return Key{Action::Pause};
    case 'q': case 'Q': return Key{Action::Quit};
    case '+': case '=': return Key{Action::Louder};
    case '-': case '_': return Key{Action::Softer};
    case 'n': case 'N': return Key{Action::NextFile};
    case 'p': case 'P': return Key{Action::PreviousFile};
    case 'h': case 'H': case '?': return Key{Action::Help};
  }
  return std::nullopt;
}

}  // namespace

const char* const kKeyHelp =
    "  space        pause / play\n"
    "  q, Esc       quit\n"
    "  Right, Left  next / previous order\n"
    "  Up, Down     volume up / down (also + and -)\n"
    "  1..9, 0      mute / unmute channels 1..10\n"
    "  n, p         next / previous file\n"
    "  h, ?         these keys\n";

void KeysStart() {
  if (keys.active || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &keys.saved) != 0) return;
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

std::vector<Key> DecodeKeys(const uint8_t* bytes, size_t count) {
  std::vector<Key> found;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != kEscape) {
      if (auto key = Plain(bytes[i])) found.push_back(*key);
      continue;
    }
    if (i + 1 == count) {  // a lone Esc
      found.push_back({Action::Quit});
      break;
    }
    if (bytes[i + 1] != '[' && bytes[i + 1] != 'O') continue;
    // A sequence runs to its final byte (a letter or ~); only the arrows mean something here.
    size_t end = i + 2;
    while (end < count && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    if (end < count) {
      if (auto arrow = Arrow(bytes[end])) found.push_back({*arrow});
    }
    i = end;
  }
  return found;
}

std::vector<Key> ReadKeys() {
  if (!keys.active) return {};
  uint8_t buffer[64];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  return n > 0 ? DecodeKeys(buffer, size_t(n)) : std::vector<Key>{};
}

}  // namespace zrvplay
