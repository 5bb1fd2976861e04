// The terminal as the DOS console: what the program writes is code page 437, turned into UTF-8 for
// the host terminal (CR LF becomes LF); line input comes from stdin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Installs the console hooks of platform/dos.h; they stay in place across machine boots.
void TerminalAttach();

// The conversion behind the output hook. A CR that ends one write waits for the next byte, since
// DOS programs often write CR and LF separately; TerminalFlush gives it out as a lone CR.
struct TerminalState {
  bool pendingCr = false;
};
std::string TerminalConvert(TerminalState& state, const uint8_t* bytes, size_t count);
std::string TerminalFlush(TerminalState& state);

// One line from input without its line end (LF or CR LF); false at end of input with nothing read.
bool TerminalReadLine(std::FILE* input, std::string& line);

}  // namespace host
