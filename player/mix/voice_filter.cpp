/*
 * Sets, clears and runs the resonant filter each mixer voice may have. RenderFilteredVoice lets
 * the voice's routine add into zeroed scratch, filters that with the coefficients SetVoiceFilter
 * left, and sends it to the output. The history in sides carries over from one call to the next.
 */
#include "player/mix/voice_filter.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/mix/states.h"

namespace zrv {

void SetVoiceFilter(int voice, int cutoff, int envelope, int resonance, bool restart) {
  ItVoiceFilter& f = mix->itFilter[voice];
  const bool on = !ItFilterPasses(cutoff, envelope, resonance);
  // The history is cleared before the early return below, so a restart with unchanged settings
  // still takes effect.
  if (restart || (on && !f.on)) f.sides[0] = f.sides[1] = ItFilterHistory{};
  f.on = on;
  if (!on || (f.cutoff == cutoff && f.envelope == envelope && f.resonance == resonance && f.rate == mix->rate)) return;
  f.cutoff = cutoff;
  f.envelope = envelope;
  f.resonance = resonance;
  f.rate = mix->rate;
  f.k = ItFilterFor(cutoff, envelope, resonance, mix->rate);
}

void ClearVoiceFilter(int voice) { mix->itFilter[voice] = ItVoiceFilter{}; }

void RenderFilteredVoice(RenderRoutine adding, int voice, int32_t* out, int count, bool part, bool store) {
  const int blocks = part ? 1 : count;
  const int frames = part ? count : kBlockFrames;
  const int sides = StereoOutput() ? 2 : 1;
  int32_t* scratch = mix->itFilterBlock;
  std::fill_n(scratch, blocks * kBlockValues, 0);
  adding(voice, scratch, count);
  ItVoiceFilter& f = mix->itFilter[voice];
  for (int b = 0; b < blocks; ++b) {
    int32_t* from = scratch + b * kBlockValues;
    int32_t* to = out + b * kBlockValues;
    ItFilterRun(f.k, f.sides, sides, from, frames);
    // The sum is unsigned because signed overflow would be undefined.
    for (int i = 0; i < frames * sides; ++i) to[i] = store ? from[i] : int32_t(uint32_t(to[i]) + uint32_t(from[i]));
  }
}

}  // namespace zrv
