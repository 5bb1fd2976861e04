// The song's seven instruments: numbering, the notes the drum kit maps to its samples, and the
// envelopes that shape each sound.
#pragma once

#include <vector>

#include "xm_writer.h"

namespace mkassets {

// Instrument numbers as the patterns name them (1-based, as stored in XM cells).
enum Instrument : uint8_t {
  kDrums = 1,   // kick, snare, closed hat and tom, chosen by note
  kCymbal = 2,  // looped noise: crash, open hat and the risers
  kBass = 3,
  kWarmPad = 4,
  kHollowPad = 5,
  kPluck = 6,
  kLead = 7,
};

// Notes (0-based, 48 = C-4) that pick each drum of the kit at its own pitch.
constexpr int kKickNote = 48;   // C-4
constexpr int kSnareNote = 50;  // D-4
constexpr int kHatNote = 54;    // F#-4; every note below C-4 plays the tom

std::vector<XmInstrument> MakeInstruments();

}  // namespace mkassets
