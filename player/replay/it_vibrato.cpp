/*
 * Each step moves a position round a 64-step wave, scales the wave's value by the depth and plays
 * it added to the channel's pitch. That base pitch is never written here, so offsets do not pile
 * up and the plain pitch can be put back.
 */
#include "player/replay/it_vibrato.h"

#include <algorithm>
#include <cmath>

#include "platform/machine.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr int kPositions = 64;
constexpr int kWaveTop = 64;
constexpr uint8_t kRandomWave = 3;

// Moves on by the speed and plays the pitch at the new position.
void Step(int channel, ChannelState& ch) {
  // The mask wraps the position: 60 at speed 10 gives 70, so 6.
  ch.itVibratoPosition = uint8_t((ch.itVibratoPosition + ch.itVibratoSpeed) & (kPositions - 1));
  int delta = ItWaveValue(ch.itVibratoWaveform, ch.itVibratoPosition, ch.itVibratoRandom) * ch.itVibratoDepth / kWaveTop;
  if (song->rules.itOldEffects) delta = -2 * delta;
  // Clamped while still signed, as a negative sum would wrap round in the cast.
  const int pitch = std::clamp(ch.pitch + delta, int(replay->lowerPitchLimit), int(replay->upperPitchLimit));
  ApplyPitch(channel, uint16_t(pitch));
}

}  // namespace

int ItWaveValue(uint8_t waveform, uint8_t position, uint32_t& random) {
  const int p = position & (kPositions - 1);
  switch (waveform) {
    case 1: return kWaveTop - 2 * p;
    case 2: return p < kPositions / 2 ? kWaveTop : 0;
    case kRandomWave:
      random = random * 1103515245u + 12345u;
      // Taken from the higher bits, since this generator's low bits repeat quickly; the range is
      // -64..63.
      return int((random >> 16) % (2 * kWaveTop)) - kWaveTop;
    default: return int(std::lround(kWaveTop * std::sin(2 * M_PI * p / kPositions)));
  }
}

void StartItVibrato(ChannelState& ch) { ch.itVibratoOn = 1; }

void SetItVibratoWaveform(ChannelState& ch, uint8_t waveform) { SetItWaveform(ch.itVibratoWaveform, waveform); }

void SetItWaveform(uint8_t& waveform, uint8_t x) {
  if (x <= kRandomWave) waveform = x;
}

void ItVibratoRowTick(int channel) {
  ChannelState& ch = replay->channel[channel];
  if (!ch.itVibratoOn) {
    // Runs once, on the first row without vibrato, because the flag copied below is then zero.
    if (ch.itVibratoRan) ApplyPitch(channel, ch.pitch);
  } else if (!song->rules.itOldEffects) {
    Step(channel, ch);
  }
  ch.itVibratoRan = ch.itVibratoOn;
}

void ItVibratoTick(int channel, ChannelState& ch) {
  if (ch.itVibratoOn) Step(channel, ch);
}

}  // namespace zrv
