// Code page 437 to UTF-8 for the console. The control bytes the BIOS teletype acts on (BEL, BS,
// TAB, LF, CR) pass through; every other byte shows as the glyph a DOS screen draws for it.
#include "host/terminal.h"

#include <cstdlib>

#include "host/progress_line.h"
#include "host/stop_signals.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBell = 0x07;

bool TeletypeControl(uint8_t b) { return (b >= kBell && b <= kLf) || b == kCr; }

// Shared by the output hook, the input hook and the exit handler, so that a CR held back by one
// write can be completed or flushed by a later call.
TerminalState terminal;

// Nothing is touched for empty text, as when a write held only a CR that is now pending. The flush
// makes a prompt without a line end visible before the program waits for input.
void Emit(const std::string& text) {
  if (text.empty()) return;
  ProgressLineMakeRoom();  // the console's text and a progress line may share one terminal
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void ConsoleOut(const uint8_t* bytes, size_t count) { Emit(TerminalConvert(terminal, bytes, count)); }

// A stop signal that ends the wait for a line ends the program: the line never came.
bool ConsoleIn(std::string& line) {
  Emit(TerminalFlush(terminal));
  if (TerminalReadLine(stdin, line)) return true;
  if (StopSignal()) platform::Halt(StopExitCode());
  return false;
}

// Without this, a CR that was the program's very last output would be lost.
void FlushAtExit() { Emit(TerminalFlush(terminal)); }

}  // namespace

std::string TerminalConvert(TerminalState& state, const uint8_t* bytes, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    if (state.pendingCr) {
      state.pendingCr = false;
      if (b == kLf) {
        out += '\n';
        continue;
      }
      out += '\r';
    }
    if (b == kCr) {
      state.pendingCr = true;
      continue;
    }
    if (TeletypeControl(b)) {
      out += char(b);
    } else {
      platform::AppendUtf8(out, platform::Cp437Glyph(b));
    }
  }
  return out;
}

// Clearing the flag means the CR is given out once; a second call returns an empty string.
std::string TerminalFlush(TerminalState& state) {
  if (!state.pendingCr) return {};
  state.pendingCr = false;
  return "\r";
}

bool TerminalReadLine(std::FILE* input, std::string& line) {
  line.clear();
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(input)) != EOF && c != '\n') line += char(c);
  // A last line without a line end is still returned, and the next call reports the end. An empty
  // line ended by LF returns true with line empty.
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// May be called repeatedly: the hooks are set each time, but the exit handler is registered once,
// since atexit would run it once per registration.
void TerminalAttach() {
  static bool exitHookAdded = false;
  if (!exitHookAdded) {
    std::atexit(FlushAtExit);
    exitHookAdded = true;
  }
  platform::SetConsoleHooks({ConsoleOut, ConsoleIn});
}

}  // namespace host
