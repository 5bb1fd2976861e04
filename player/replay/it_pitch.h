// IT's notes at their pitches: the note an instrument's map plays for a note, and the frequency
// of a pitch over IT's whole range of notes (0..119), which reaches an octave under the lowest
// note of the other formats' tables.
#pragma once

#include <cstdint>

#include "player/load/song.h"

namespace zrv {

// The note the instrument's map plays for this note (a note that is none stays so).
uint8_t ItPlayedNote(uint8_t instrument, uint8_t note);
// The frequency the sample plays at this pitch: linear slides with the sample's note offset and
// finetune, or Amiga periods under kItAmigaPitchBase.
uint32_t ItFrequency(uint16_t pitch, const SampleHeader& s);

}  // namespace zrv
