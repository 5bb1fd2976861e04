// IT's MIDI macros: the texts this player can play, the defaults, and a song's own macros read
// from the file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "it_fixture.h"
#include "it_song.h"
#include "platform/machine.h"
#include "player/load/midi_macros.h"
#include "player/load/states.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {
namespace {

using namespace testing;

// A text that is no playable macro must give None together with kMacroParameter as its value, so
// the refused cases check both fields as well.
TEST(MidiMacro, ParsesTheFilterFormsAndNothingElse) {
  struct Case {
    const char* text;
    MacroAction action;
    uint8_t value;
  };
  // After F0F0 comes 00 for the cutoff or 01 for the resonance, then either z for the command's
  // parameter or two hex digits for a fixed value. Blanks and lower case are accepted; a lone
  // digit, a non-hex digit or a trailing character refuses the whole text.
  const Case cases[] = {
      {"F0F000z", MacroAction::Cutoff, kMacroParameter},
      {"f0 f0 01 z", MacroAction::Resonance, kMacroParameter},
      {"F0F0017F", MacroAction::Resonance, 0x7F},
      {"F0F00020", MacroAction::Cutoff, 0x20},
      {"F0F000FF", MacroAction::Cutoff, 127},  // above the top: the top
      {"F0F002z", MacroAction::None, kMacroParameter},   // filter mode: not played
      {"F0F000zz", MacroAction::None, kMacroParameter},
      {"F0F0018", MacroAction::None, kMacroParameter},
      {"F0F0001G", MacroAction::None, kMacroParameter},
      {"9n7Fv", MacroAction::None, kMacroParameter},
      {"", MacroAction::None, kMacroParameter},
  };
  for (const Case& c : cases) {
    const MidiMacro m = ParseMidiMacro(c.text);
    // Cast to int so that a failure prints numbers; a uint8_t would print as a character.
    EXPECT_EQ(int(m.action), int(c.action)) << c.text;
    EXPECT_EQ(int(m.value), int(c.value)) << c.text;
  }
}

TEST(MidiMacro, DefaultsSetTheCutoffBySf0AndTheResonanceByZ80ToZ8F) {
  const ItMacros m = DefaultItMacros();
  EXPECT_EQ(int(m.parametered[0].action), int(MacroAction::Cutoff));
  EXPECT_EQ(m.parametered[0].value, kMacroParameter);
  for (int i = 1; i < kParameteredMacros; ++i) EXPECT_EQ(int(m.parametered[i].action), int(MacroAction::None)) << i;
  // Entry i belongs to Z80 + i, in steps of 8: Z84 sets 32 and Z8F sets 120.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(int(m.fixed[i].action), int(MacroAction::Resonance)) << i;
    EXPECT_EQ(m.fixed[i].value, 8 * i);
  }
  for (int i = 16; i < kFixedMacros; ++i) EXPECT_EQ(int(m.fixed[i].action), int(MacroAction::None)) << i;
}

// The macro list is flat: 9 globals, then 16 parametered macros, then 128 fixed ones, 153 in all.
// Index 9 + 1 is therefore SF1, and 9 + 16 + 0x10 is entry 0x10 of the fixed ones, Z90.
itfix::Module WithOwnMacros() {
  itfix::Module m;
  itfix::Sample s;
  s.data.assign(64, 0x40);
  m.samples = {s};
  m.special = 8;
  m.macros.assign(9 + 16 + 128, "");
  m.macros[9 + 1] = "F0F001z";
  m.macros[9 + 16 + 0x10] = "F0F00020";
  m.macros[9 + 16 + 0] = "F0F00240";
  return m;
}

// ASSERT_EQ returns from the function it stands in, so this helper has to be void, and after a
// failed load the calling test still runs on.
void Load(const itfix::Module& m) {
  ASSERT_EQ(itfix::LoadSong(m), 0);
}

// The song's table replaces the defaults as a whole: an entry left empty does nothing instead of
// keeping its default.
TEST(ItMacroConfig, ASongsOwnMacrosReplaceTheDefaults) {
  Load(WithOwnMacros());
  const ItMacros& m = song->itMacros;
  EXPECT_EQ(int(m.parametered[0].action), int(MacroAction::None));  // its SF0 is empty
  EXPECT_EQ(int(m.parametered[1].action), int(MacroAction::Resonance));
  EXPECT_EQ(int(m.fixed[0x10].action), int(MacroAction::Cutoff));
  EXPECT_EQ(m.fixed[0x10].value, 0x20);
  EXPECT_EQ(int(m.fixed[0].action), int(MacroAction::None));  // a filter mode: not played
}

TEST(ItMacroConfig, WithoutTheFlagOrCutShortTheDefaultsStay) {
  itfix::Module unflagged = WithOwnMacros();
  unflagged.special = 0;
  unflagged.macros.clear();
  Load(unflagged);
  EXPECT_EQ(int(song->itMacros.parametered[0].action), int(MacroAction::Cutoff));
  EXPECT_EQ(int(song->itMacros.fixed[0].action), int(MacroAction::Resonance));
  // The flag with no room left for the macros in the file (the writer leaves them out).
  itfix::Module cut;
  cut.special = 8;
  Load(cut);
  EXPECT_EQ(int(song->itMacros.parametered[0].action), int(MacroAction::Cutoff));
}

}  // namespace
}  // namespace zrv
