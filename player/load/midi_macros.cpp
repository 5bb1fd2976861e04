/*
 * Turns the text of a MIDI macro into a filter action with a value, and builds the default macro
 * set. Parsing first normalizes the text, then matches prefix, code and value in turn; a mismatch
 * at any step yields the empty macro.
 */
#include "player/load/midi_macros.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zrv {

namespace {

constexpr std::string_view kFilterPrefix = "f0f0";  // the filter's own SysEx of IT
constexpr std::string_view kCutoffCode = "00", kResonanceCode = "01";
constexpr int kTop = 127;
constexpr int kDefaultResonanceMacros = 16, kResonanceStep = 8;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ItMacros DefaultItMacros() {
  ItMacros m;
  m.parametered[0] = {MacroAction::Cutoff, kMacroParameter};
  for (int i = 0; i < kDefaultResonanceMacros; ++i) m.fixed[i] = {MacroAction::Resonance, uint8_t(kResonanceStep * i)};
  return m;
}

// Traced: "F0 F0 01 90" becomes "f0f00190", code 01 picks the resonance, and 0x90 = 144 is capped
// to 127.
MidiMacro ParseMidiMacro(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c == '\0') break;
    if (c != ' ') s.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  }
  // The 3 stands for the two code digits and at least one character of value.
  if (s.size() < kFilterPrefix.size() + 3 || s.compare(0, kFilterPrefix.size(), kFilterPrefix) != 0) return {};
  const std::string_view code = std::string_view(s).substr(kFilterPrefix.size(), 2);
  const std::string_view value = std::string_view(s).substr(kFilterPrefix.size() + 2);
  MidiMacro m;
  if (code == kCutoffCode) {
    m.action = MacroAction::Cutoff;
  } else if (code == kResonanceCode) {
    m.action = MacroAction::Resonance;
  } else {
    return {};
  }
  // The value keeps its default, kMacroParameter.
  if (value == "z") return m;
  const int high = value.size() == 2 ? HexDigit(value[0]) : -1, low = value.size() == 2 ? HexDigit(value[1]) : -1;
  if (high < 0 || low < 0) return {};
  m.value = uint8_t(std::min(16 * high + low, kTop));
  return m;
}

}  // namespace zrv
