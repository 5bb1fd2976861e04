// IT's two-pole resonant low-pass filter of a voice: its coefficients from cutoff and resonance,
// the filter run over the values a voice renders, and the voice's state between blocks.
#pragma once

#include <cstdint>

namespace zrv {

constexpr int kItFilterTop = 127;                // cutoff and resonance are 0..127
constexpr int kItFilterFullEnvelope = 512;       // the envelope factor that leaves the cutoff as it is
constexpr int kItFilterCoefficientBits = 24;

// out = a0 × in + b0 × y1 + b1 × y2, in fixed point of kItFilterCoefficientBits fraction bits.
struct ItFilterCoefficients {
  int32_t a0 = 1 << kItFilterCoefficientBits, b0 = 0, b1 = 0;
};

// The coefficients for cutoff 0..127 scaled by the envelope factor 0..512 and resonance 0..127, at
// the mixing rate in Hz.
ItFilterCoefficients ItFilterFor(int cutoff, int envelope, int resonance, uint32_t rate);
// Cutoff 127 unscaled without resonance lets everything through: no filter at all.
inline bool ItFilterPasses(int cutoff, int envelope, int resonance) {
  return cutoff * envelope >= kItFilterTop * kItFilterFullEnvelope && resonance == 0;
}

constexpr int kItFilterHistoryBits = 16;  // fraction bits the outputs keep for the next ones

// The filter's last two outputs of one side, with kItFilterHistoryBits fraction bits: rounded to
// whole values, a low cutoff would settle far from its input.
struct ItFilterHistory {
  int64_t y1 = 0, y2 = 0;
};

// One value through the filter.
int32_t ItFilterStep(const ItFilterCoefficients& k, ItFilterHistory& h, int32_t in);

// Filters frames of interleaved values (stride 2 for stereo, 1 for mono) in place.
void ItFilterRun(const ItFilterCoefficients& k, ItFilterHistory* sides, int sideCount, int32_t* values, int frames);

// A voice's filter: whether it runs, the settings its coefficients were made for, its history.
struct ItVoiceFilter {
  bool on = false;
  int32_t cutoff = -1, envelope = -1, resonance = -1;
  uint32_t rate = 0;
  ItFilterCoefficients k;
  ItFilterHistory sides[2];
};

}  // namespace zrv
