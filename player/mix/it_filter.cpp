/*
 * Turns a voice's cutoff, envelope and resonance into fixed-point coefficients, then runs
 * interleaved values through the recursion they define. Floating point serves the coefficients
 * alone; the per-value path is integer. Each side's history carries over between calls, so blocks
 * must be filtered in playing order.
 */
#include "player/mix/it_filter.h"

#include <algorithm>
#include <cmath>

namespace zrv {

namespace {

constexpr double kLowestHz = 120, kHighestHz = 20000;
constexpr double kResonanceDecibels = 24.0 / 128.0;  // per step of resonance
constexpr double kOne = double(1 << kItFilterCoefficientBits);
// Outputs stay well inside 32 bits, however the resonance rings.
constexpr int64_t kHistoryLimit = int64_t(1) << (28 + kItFilterHistoryBits);

double CutoffHz(int cutoff, int envelope, uint32_t rate) {
  // At full envelope 24 cutoff steps make an octave: cutoff 0 gives about 131 Hz, 127 about 5.1
  // kHz.
  const double hz =
      110.0 * std::exp2(0.25 + double(cutoff) * double(envelope) / (24.0 * double(kItFilterFullEnvelope)));
  return std::min(std::clamp(hz, kLowestHz, kHighestHz), double(rate) / 2);
}

int32_t Fixed(double v) { return int32_t(std::lround(v * kOne)); }

}  // namespace

ItFilterCoefficients ItFilterFor(int cutoff, int envelope, int resonance, uint32_t rate) {
  // The default coefficients return the input unchanged, and the divisions by rate are avoided.
  if (rate == 0) return {};
  const double fc = CutoffHz(cutoff, envelope, rate) * 2.0 * M_PI / double(rate);
  const double damping = std::pow(10.0, -kResonanceDecibels * double(resonance) / 20.0);
  const double d = (2.0 * damping - std::min((1.0 - 2.0 * damping) * fc, 2.0)) / fc;
  const double e = 1.0 / (fc * fc);
  const double sum = 1.0 + d + e;
  // Before rounding the three add up to 1, so a steady input settles at its own level.
  return {Fixed(1.0 / sum), Fixed((d + e + e) / sum), Fixed(-e / sum)};
}

int32_t ItFilterStep(const ItFilterCoefficients& k, ItFilterHistory& h, int32_t in) {
  __extension__ typedef __int128 Wide;  // the products of 64-bit history and coefficients
  const Wide sum = Wide(k.a0) * (int64_t(in) << kItFilterHistoryBits) + Wide(k.b0) * h.y1 + Wide(k.b1) * h.y2;
  const Wide scaled = (sum + (Wide(1) << (kItFilterCoefficientBits - 1))) >> kItFilterCoefficientBits;
  // The clamped value is what feeds back, which bounds the history at 2^44 and the output at 2^28.
  const int64_t y = int64_t(std::clamp<Wide>(scaled, -kHistoryLimit, kHistoryLimit));
  h.y2 = h.y1;
  h.y1 = y;
  return int32_t((y + (int64_t(1) << (kItFilterHistoryBits - 1))) >> kItFilterHistoryBits);
}

void ItFilterRun(const ItFilterCoefficients& k, ItFilterHistory* sides, int sideCount, int32_t* values, int frames) {
  for (int f = 0; f < frames; ++f) {
    // sides must hold sideCount histories, one per interleaved value of a frame.
    for (int s = 0; s < sideCount; ++s) values[f * sideCount + s] = ItFilterStep(k, sides[s], values[f * sideCount + s]);
  }
}

}  // namespace zrv
