/*
 * Bends the frequency of an active voice on each tick by the vibrato settings of its sample. The
 * depth grows from zero up to the sample's own, the waveform at the current position is scaled by
 * it, and the result moves the voice's step while the stored frequency stays put. Depth, position
 * and random state live in the channel.
 */
#include "player/replay/it_auto_vibrato.h"

#include <array>
#include <cmath>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr int kSteps = 256;
constexpr int32_t kPeak = 64;
// 64 units make a semitone, so a delta of 64 multiplies the frequency by 2^(1/12).
constexpr double kUnitsPerOctave = 12 * 64;
enum Waveform : uint8_t { kSine, kRampDown, kSquare, kRandom };

// round(64 sin(2π i / 256)).
std::array<int8_t, kSteps> MakeSine() {
  std::array<int8_t, kSteps> t{};
  for (int i = 0; i < kSteps; ++i) t[size_t(i)] = int8_t(std::lround(kPeak * std::sin(2 * M_PI * i / kSteps)));
  return t;
}

int32_t WaveAt(uint8_t waveform, uint8_t position, uint32_t& random) {
  static const std::array<int8_t, kSteps> sine = MakeSine();
  switch (waveform) {
    case kRampDown: return kPeak - position / 2;
    case kSquare: return position < kSteps / 2 ? kPeak : 0;  // up and back, never below the note
    case kRandom:
      random = random * 1103515245u + 12345u;
      return int32_t((random >> 16) % (2 * kPeak + 1)) - kPeak;
    default: return sine[position];
  }
}

}  // namespace

void RestartAutoVibrato(ChannelState& ch) {
  ch.autoVibratoDepth = 0;
  ch.autoVibratoPosition = 0;
}

// The depth carries 8 fraction bits: 0A00 hex counts as 10, so a peak of 64 gives 10 units.
int32_t AutoVibratoDelta(uint8_t waveform, uint8_t position, uint16_t depth, uint32_t& random) {
  return WaveAt(waveform, position, random) * int32_t(depth >> 8) / kPeak;  // towards 0 both ways
}

void AutoVibratoTick(int c) {
  ChannelState& ch = replay->channel[c];
  if (!mix->voice[c].active || ch.sample >= kMaxSamples) return;
  const AutoVibrato& av = song->samples[ch.sample].vibrato;
  if (av.depth == 0 || av.rate == 0) return;
  const uint32_t full = uint32_t(av.depth) << 8;
  // With depth 10 and rate 20 the full 2560 is reached after 128 ticks.
  ch.autoVibratoDepth = uint16_t(std::min<uint32_t>(ch.autoVibratoDepth + av.rate, full));
  const int32_t delta = AutoVibratoDelta(av.waveform, ch.autoVibratoPosition, ch.autoVibratoDepth, ch.autoVibratoRandom);
  ch.autoVibratoPosition = uint8_t(ch.autoVibratoPosition + av.speed);
  // The replayer's frequency stays the one it gave, for the ticks on which it gives none.
  const uint32_t given = mix->voiceFrequency[c];
  SetVoiceStep(c, uint32_t(std::lround(given * std::exp2(delta / kUnitsPerOctave))));
  mix->voiceFrequency[c] = given;
}

}  // namespace zrv
