// IT's MIDI macros as far as this player plays them: a Zxx sets the voice's filter cutoff or
// resonance, to the Zxx's own value or to one the macro names.
#pragma once

#include <cstdint>
#include <string_view>

namespace zrv {

enum class MacroAction : uint8_t { None, Cutoff, Resonance };
constexpr uint8_t kMacroParameter = 0xFF;  // MidiMacro::value: the Zxx's own value

struct MidiMacro {
  MacroAction action = MacroAction::None;
  uint8_t value = kMacroParameter;  // 0..127
};

constexpr int kParameteredMacros = 16;  // Z00..Z7F run the one SFx chose
constexpr int kFixedMacros = 128;       // Z80..ZFF run one each
constexpr int kMacroChars = 32;

struct ItMacros {
  MidiMacro parametered[kParameteredMacros];
  MidiMacro fixed[kFixedMacros];
};

// IT's own: SF0 sets the cutoff, Z80..Z8F the resonance 0, 8, .., 120, the others nothing.
ItMacros DefaultItMacros();
// A macro's text ("F0F000z", "F0F0017F", blanks and case as they come); what it cannot play, none.
MidiMacro ParseMidiMacro(std::string_view text);

}  // namespace zrv
