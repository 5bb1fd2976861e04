// Sample synthesis. Tonal loops use exact sine tables: a loop of L frames holding k cycles of a
// harmonic h reads table[(h * k * n) mod L], which makes the loop end meet its start exactly.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas.h"

namespace mkassets {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The rate at which an XM player with linear frequencies runs an untuned sample on C-4, which is
// note 48 here; TuneToNote measures every other rate against it.
constexpr double kLinearC4Hz = 8363.0;
constexpr double kC4Hz = 261.6255653;  // equal temperament with A-4 at 440 Hz
constexpr double kC5Hz = 2.0 * kC4Hz;
constexpr double kC2Hz = kC4Hz / 4.0;

// Holds one full turn without repeating the end point: entry `length` would equal entry 0, so
// indices taken modulo `length` run on without a step.
std::vector<double> SineTable(int length) {
  std::vector<double> t(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) t[static_cast<size_t>(i)] = std::sin(2.0 * kPi * i / length);
  return t;
}

// Scales to the given peak and rounds to the sample width.
XmSample Finish(std::string name, const std::vector<double>& wave, double peak, uint8_t bits, double rateHz,
                int homeNote) {
  // Scaling by the loudest value makes the levels inside each voice matter only relative to one
  // another. A silent wave gets scale 0 instead of a division by zero. Eight-bit data stays in
  // -127..127 although it is stored in 16-bit integers.
  double top = 0.0;
  for (double v : wave) top = std::max(top, std::fabs(v));
  const double full = bits == 16 ? 32767.0 : 127.0;
  const double scale = top > 0.0 ? peak * full / top : 0.0;
  XmSample s;
  s.name = std::move(name);
  s.bits = bits;
  s.data.reserve(wave.size());
  for (double v : wave) s.data.push_back(static_cast<int16_t>(std::clamp(std::lround(v * scale), -static_cast<long>(full), static_cast<long>(full))));
  const Tuning t = TuneToNote(rateHz, homeNote);
  s.relativeNote = t.relativeNote;
  s.finetune = t.finetune;
  return s;
}

// One-shot envelopes end with a short fade so that no sample stops on a click.
double EndFade(size_t n, size_t length, size_t fade) {
  // The test adds `fade` to n because `length - fade` would wrap round in unsigned arithmetic for
  // a fade longer than the sample. With length 6615 and fade 400, the factor is 1.0 at n = 6215
  // and 1/400 on the last frame.
  return n + fade >= length ? static_cast<double>(length - n) / static_cast<double>(fade) : 1.0;
}

}  // namespace

// Finds the shift that makes homeNote play the sample at rateHz. For 22050 Hz at note 48 the
// distance is about 16.78 semitones: relativeNote becomes 17, and the remaining -0.22 gives -14
// units, a finetune of -28. Rounding to the nearest semitone keeps the units within -32..32.
Tuning TuneToNote(double rateHz, int homeNote) {
  const double semitones = 12.0 * std::log2(rateHz / kLinearC4Hz) + 48.0 - homeNote;
  const double whole = std::round(semitones);
  const long units = std::lround((semitones - whole) * 64.0);  // the player uses finetune / 2
  return {static_cast<int8_t>(whole), static_cast<int8_t>(std::clamp(units * 2, -128L, 126L))};
}

XmSample MakeKick() {
  constexpr double kRate = 22050.0;
  const size_t length = 6615;  // 0.3 s
  Random noise(0xD0001u);
  std::vector<double> w(length);
  double phase = 0.0;
  for (size_t n = 0; n < length; ++n) {
    const double t = n / kRate;
    // The pitch drops from 166 Hz towards 46 Hz. The phase is summed frame by frame because
    // multiplying a changing frequency by t would bend the sweep.
    phase += 2.0 * kPi * (46.0 + 120.0 * std::exp(-t / 0.03)) / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.2);
    const double click = 0.3 * noise.Signed() * std::exp(-t / 0.002);
    // The tanh flattens the loud start more than the tail, so the 1.8 shapes the tone and is not
    // undone by the scaling in Finish. The fade comes after it to reach the end in a straight
    // line.
    w[n] = std::tanh(1.8 * (body + click)) * EndFade(n, length, 400);
  }
  return Finish("kick", w, 0.95, 8, kRate, 48);
}

XmSample MakeSnare() {
  constexpr double kRate = 22050.0;
  const size_t length = 4851;  // 0.22 s
  Random noise(0xD0002u);
  std::vector<double> w(length);
  double low = 0.0;
  for (size_t n = 0; n < length; ++n) {
    const double t = n / kRate;
    const double tone = 0.5 * std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t / 0.04) +
                        0.25 * std::sin(2.0 * kPi * 330.0 * t) * std::exp(-t / 0.03);
    const double x = noise.Signed();
    // A one-pole low-pass follows the noise, and subtracting it below leaves the bright part for
    // the rattle. The two tones bypass this filter.
    low += 0.3 * (x - low);
    w[n] = (tone + 0.8 * (x - low) * std::exp(-t / 0.075)) * EndFade(n, length, 300);
  }
  return Finish("snare", w, 0.95, 8, kRate, 50);
}

XmSample MakeHat() {
  constexpr double kRate = 32000.0;
  const size_t length = 2560;  // 0.08 s
  constexpr double kMetal[] = {3470.0, 4410.0, 5290.0, 6810.0, 7960.0, 9130.0};
  Random noise(0xD0003u);
  std::vector<double> w(length);
  double low1 = 0.0, low2 = 0.0;
  for (size_t n = 0; n < length; ++n) {
    const double t = n / kRate;
    double metal = 0.0;
    for (double f : kMetal) metal += std::sin(2.0 * kPi * f * t) > 0.0 ? 1.0 : -1.0;
    const double x = noise.Signed() + 0.1 * metal;
    // Two high-passes in a row, each the input minus its own running average. low1 must be updated
    // first, since the second stage takes the output of the first.
    low1 += 0.35 * (x - low1);
    low2 += 0.35 * ((x - low1) - low2);
    w[n] = ((x - low1) - low2) * std::exp(-t / 0.018) * EndFade(n, length, 200);
  }
  return Finish("closed hat", w, 0.9, 8, kRate, 54);
}

XmSample MakeTom() {
  constexpr double kRate = 22050.0;
  const size_t length = 6615;  // 0.3 s
  Random noise(0xD0004u);
  std::vector<double> w(length);
  double phase = 0.0;
  for (size_t n = 0; n < length; ++n) {
    const double t = n / kRate;
    // Like the kick, but with a slower, shallower fall from 162 Hz towards 92 Hz, which leaves a
    // clearer pitch. Home note 45 is the A3 on which the tom fill of the song starts.
    phase += 2.0 * kPi * (92.0 + 70.0 * std::exp(-t / 0.06)) / kRate;
    w[n] = (std::sin(phase) * std::exp(-t / 0.14) + 0.2 * noise.Signed() * std::exp(-t / 0.01)) *
           EndFade(n, length, 400);
  }
  return Finish("tom", w, 0.95, 8, kRate, 45);
}

// Makes a steady loop with no decay of its own, so the note's length and fading have to come from
// the instrument or the pattern.
XmSample MakeCymbal() {
  constexpr double kRate = 32000.0;
  constexpr int kLength = 8192;  // the whole sample is the loop
  // Square partials with a whole number of cycles per loop, between about 4 and 10 kHz.
  constexpr int kCycles[] = {1013, 1307, 1531, 1789, 2111, 2467};
  const std::vector<double> sine = SineTable(kLength);
  Random noise(0xD0005u);
  std::vector<double> raw(kLength);
  for (int n = 0; n < kLength; ++n) {
    double metal = 0.0;
    for (int k : kCycles) metal += sine[static_cast<size_t>((static_cast<int64_t>(k) * n) % kLength)] > 0.0 ? 1.0 : -1.0;
    raw[static_cast<size_t>(n)] = 0.12 * metal + noise.Signed();
  }
  // High-pass run twice round the loop and kept from the second turn, so it wraps cleanly.
  std::vector<double> w(kLength);
  // Must not be reset between the passes: the second turn starts from the filter state left by the
  // last frame, just as the loop does when it repeats.
  double low = 0.0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kLength; ++n) {
      low += 0.3 * (raw[static_cast<size_t>(n)] - low);
      w[static_cast<size_t>(n)] = raw[static_cast<size_t>(n)] - low;
    }
  }
  XmSample s = Finish("cymbal", w, 0.85, 8, kRate, 48);
  s.loopStart = 0;
  s.loopLength = kLength;
  return s;
}

XmSample MakeBass() {
  constexpr int kPeriod = 256;
  constexpr int kAttack = 10 * kPeriod;
  constexpr int kLoop = 2 * kPeriod;
  constexpr int kHarmonics = 48;
  // One 256-frame period at this rate lasts one cycle of C-2, which is why Finish gets home note
  // 24. The attack of 10 periods takes about 0.15 s.
  const double rate = kPeriod * kC2Hz;
  const std::vector<double> sine = SineTable(kPeriod);
  std::vector<double> w(kAttack + kLoop);
  // The tone darkens quickly after the attack; the loop keeps the final colour.
  auto darkness = [&](int n) {
    // Holding the time at kAttack freezes the spectrum, so both loop periods are identical and
    // join the attack without a jump. A loop that kept darkening would click at each repeat.
    const double t = std::min(n, kAttack) / rate;
    return 0.05 + 0.17 * (1.0 - std::exp(-t / 0.05));
  };
  for (int n = 0; n < kAttack + kLoop; ++n) {
    const double c = darkness(n);
    double v = 0.0;
    for (int h = 1; h <= kHarmonics; ++h) {
      const double odd = h % 2 ? 1.25 : 1.0;
      // The darkness c weakens high harmonics most: the tenth is scaled by about 0.64 at the start
      // (c = 0.05) and by about 0.15 in the loop (c = 0.21). Raising kHarmonics to 128 or more
      // would reach half the sample rate and alias.
      v += (h == 1 ? 1.4 : 1.0) * odd / h * std::exp(-(h - 1) * c) * sine[static_cast<size_t>((h * n) % kPeriod)];
    }
    w[static_cast<size_t>(n)] = v;
  }
  XmSample s = Finish("bass", w, 0.9, 16, rate, 24);
  s.loopStart = kAttack;
  s.loopLength = kLoop;
  return s;
}

namespace {

struct Oscillator {
  int cycles;                  // per loop
  double level;
  std::vector<double> harmonics;  // amplitude per harmonic, starting with the first
};

// A loop of `length` frames summing the oscillators; each partial starts at its own phase.
std::vector<double> LoopOf(int length, const std::vector<Oscillator>& oscillators, uint32_t seed) {
  const std::vector<double> sine = SineTable(length);
  Random phases(seed);
  std::vector<double> w(static_cast<size_t>(length), 0.0);
  for (const Oscillator& o : oscillators) {
    for (size_t h = 0; h < o.harmonics.size(); ++h) {
      const int64_t step = static_cast<int64_t>(o.cycles) * static_cast<int64_t>(h + 1);
      // Scattered phases keep the partials from peaking together, which would make Finish turn the
      // whole sound down. One value is drawn per partial in order, so inserting a partial shifts
      // the phases of all later ones.
      const int64_t offset = phases.Below(length);
      const double a = o.level * o.harmonics[h];
      for (int n = 0; n < length; ++n) w[static_cast<size_t>(n)] += a * sine[static_cast<size_t>((step * n + offset) % length)];
    }
  }
  return w;
}

// Amplitudes of a sawtooth, 1/h, with an extra exponential loss; a smaller rolloff gives a duller
// sound.
std::vector<double> Saw(int count, double rolloff) {
  std::vector<double> a;
  for (int h = 1; h <= count; ++h) a.push_back(std::exp(-h / rolloff) / h);
  return a;
}

}  // namespace

XmSample MakeWarmPad() {
  constexpr int kLength = 8192;  // 128 cycles of 64 frames at the home note
  const double rate = 64 * kC4Hz;
  // The outer oscillators are about 14 cents below and above the middle one. They drift against it
  // by one cycle per loop, about twice a second at C-4, so the slow beating also closes at the
  // loop point.
  const std::vector<double> w = LoopOf(kLength, {{127, 1.0, Saw(14, 9.0)}, {128, 1.0, Saw(14, 9.0)}, {129, 1.0, Saw(14, 9.0)}}, 0xD0006u);
  XmSample s = Finish("warm pad", w, 0.9, 8, rate, 48);
  s.loopLength = kLength;
  return s;
}

XmSample MakeHollowPad() {
  constexpr int kLength = 8192;
  const double rate = 64 * kC4Hz;
  std::vector<double> hollow;
  // Mostly odd harmonics, with a small lift on 4 to 7: the second is 0, the fourth 0.08 and the
  // fifth 0.2 + 0.08 = 0.28.
  for (int h = 1; h <= 13; ++h) hollow.push_back((h % 2 ? 1.0 / h : 0.0) + (h >= 4 && h <= 7 ? 0.08 : 0.0));
  const std::vector<double> w =
      LoopOf(kLength, {{127, 0.6, hollow}, {128, 1.0, hollow}, {129, 0.6, hollow}, {256, 0.25, {1.0, 0.3}}}, 0xD0007u);
  XmSample s = Finish("hollow pad", w, 0.9, 8, rate, 48);
  s.loopLength = kLength;
  return s;
}

XmSample MakePluck() {
  constexpr int kPeriod = 64;
  constexpr int kAttack = 32 * kPeriod;
  constexpr int kLoop = 2 * kPeriod;
  const double rate = kPeriod * kC5Hz;
  const std::vector<double> sine = SineTable(kPeriod);
  std::vector<double> w(kAttack + kLoop);
  for (int n = 0; n < kAttack + kLoop; ++n) {
    // As in the bass, time stops at the loop start. Only the tone darkens, over about 0.06 s; the
    // wave gets no volume envelope here.
    const double t = std::min(n, kAttack) / rate;
    const double c = 0.03 + 0.32 * (1.0 - std::exp(-t / 0.025));
    double v = 0.0;
    for (int h = 1; h <= 20; ++h) v += std::exp(-(h - 1) * c) / h * sine[static_cast<size_t>((h * n) % kPeriod)];
    w[static_cast<size_t>(n)] = v;
  }
  XmSample s = Finish("pluck", w, 0.9, 8, rate, 60);
  s.loopStart = kAttack;
  s.loopLength = kLoop;
  return s;
}

XmSample MakeLead() {
  constexpr int kLength = 8192;  // 128 cycles of 64 frames at the home note
  const double rate = 64 * kC5Hz;
  std::vector<double> pulse;
  // The harmonic levels of a pulse that is high for 30% of its period; the tenth vanishes because
  // sin(3 pi) is 0. Negative values merely flip a partial's phase.
  for (int h = 1; h <= 16; ++h) pulse.push_back(std::sin(kPi * h * 0.3) / h * std::exp(-h / 12.0));
  const std::vector<double> w =
      LoopOf(kLength, {{128, 1.0, pulse}, {127, 0.3, Saw(16, 8.0)}, {129, 0.3, Saw(16, 8.0)}}, 0xD0008u);
  XmSample s = Finish("lead", w, 0.9, 8, rate, 60);
  s.loopLength = kLength;
  return s;
}

}  // namespace mkassets
