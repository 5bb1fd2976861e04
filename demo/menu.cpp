/*
 * Writes the quality menu to the emulated console and turns the typed answer into a byte.
 * QualityMenu prints through WriteLine and then waits in ReadInteger, which reads whole lines
 * until one holds a token. Text that is no number ends the program through RunError instead of
 * asking again.
 */
#include "demo/menu.h"

#include <charconv>

#include "gfx/screen.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/vga.h"

namespace demo {
namespace {

constexpr size_t kMaxTokenChars = 32;

constexpr const char* kMenuLines[] = {
    "Elegir calidad de audio:",
    "",
    "0 -  8 bit Stereo (*CUIDADO* Falla en algunos sistemas)",
    "1 -  16 bit Stereo",
    "2 -  8 bit mono (recomendado para Sbpro)",
    "3 -  16 bit mono",
    "Otra tecla - Salir.",
    "",
};

// The unsigned parameter matters: as a negative char, a byte from 0x80 up would count as blank.
bool IsBlank(unsigned char c) { return c <= ' '; }

}  // namespace

void WriteLine(const std::string& text) {
  std::string line = text + "\r\n";
  platform::ConsoleWrite(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

int32_t ReadInteger() {
  std::string line;
  size_t start = 0;
  for (;;) {
    if (!platform::ConsoleReadLine(line)) return 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start < line.size()) break;
    start = 0;
  }
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end]) && end - start < kMaxTokenChars) ++end;
  const char* first = line.data() + start;
  const char* last = line.data() + end;
  if (*first == '+') ++first;  // from_chars takes a minus sign but not a plus sign
  int32_t value = 0;
  auto [stop, ec] = std::from_chars(first, last, value);
  // Requiring stop == last refuses "12a", and first == last catches a lone "+".
  if (ec != std::errc() || stop != last || first == last) {
    platform::RunError(platform::kInvalidNumericFormat, "\"" + std::string(line.data() + start, line.data() + end) +
                                                            "\" is not a number");
  }
  return value;
}

uint8_t QualityMenu() {
  gfx::SetVideoMode(platform::kTextMode);
  for (const char* line : kMenuLines) WriteLine(line);
  // So 256 selects entry 0, while -1 becomes 255, which ShowMain takes as leaving.
  return uint8_t(uint32_t(ReadInteger()));  // the answer is kept modulo 256
}

}  // namespace demo
