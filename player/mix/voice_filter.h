// The resonant filter on the mixer's voices: the replayer sets it per tick, and the renderer runs
// a filtered voice through it on its way into the mix.
#pragma once

#include "player/mix/it_filter.h"
#include "player/mix/mixer.h"

namespace zrv {

// The voice's filter for cutoff 0..127 scaled by the envelope factor 0..512 and resonance 0..127;
// restart (a new note) or a filter coming back on starts from silence.
void SetVoiceFilter(int voice, int cutoff, int envelope, int resonance, bool restart);
// Switches the voice's filter off.
void ClearVoiceFilter(int voice);
inline bool VoiceFiltered(int voice) { return mix->itFilter[voice].on; }

// Renders the voice with adding (its routine of the adding table) into scratch, filters it, and
// adds it to out, or stores it there for voice 0 (store). count is blocks, or frames for a part-block.
void RenderFilteredVoice(RenderRoutine adding, int voice, int32_t* out, int count, bool part, bool store);

}  // namespace zrv
