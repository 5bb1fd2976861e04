// The song's samples, synthesised: drums from decaying oscillators and noise, and tonal loops as
// sums of harmonics with an integer number of cycles per loop, so that every loop is seamless.
#pragma once

#include "xm_writer.h"

namespace mkassets {

struct Tuning {
  int8_t relativeNote;
  int8_t finetune;  // 1/128 semitone steps, even values only
};

// Relative note and finetune that make `homeNote` (0..95, 48 = C-4) play a sample recorded at
// `rateHz` at its own speed under the linear frequency table (C-4 plays at 8363 Hz).
Tuning TuneToNote(double rateHz, int homeNote);

// Each sample comes tuned (relative note, finetune) to the home note named in its comment.
XmSample MakeKick();        // C-4
XmSample MakeSnare();       // D-4
XmSample MakeHat();         // F#-4
XmSample MakeTom();
XmSample MakeCymbal();      // C-4, looped noise
XmSample MakeBass();        // C-2, 16-bit, bright attack into a looped tone
XmSample MakeWarmPad();     // C-4, three detuned saws
XmSample MakeHollowPad();   // C-4, three detuned hollow tones
XmSample MakePluck();       // C-5, bright attack into a soft loop
XmSample MakeLead();        // C-5, a pulse between two saws a few cents either side

}  // namespace mkassets
