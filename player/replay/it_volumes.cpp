#include "player/replay/it_volumes.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/it_effects.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr uint8_t kMaxChannelVolume = 64, kMaxGlobalVolume = 128;
constexpr uint8_t kFineSlide = 0x0F;
constexpr uint32_t kRandomSeed = 0x2F6B1D37;  // any non-zero start: renders come out the same each time
constexpr int32_t kMaxPan = 64;
constexpr int kFadeBits = 16, kEnvelopeBits = 14, kMasterBits = 6;

// xorshift32: small, and the same numbers on every machine.
uint32_t NextRandom() {
  uint32_t x = replay->itRandom;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  replay->itRandom = x;
  return x;
}

// A whole number from -range to range.
int32_t RandomWithin(int32_t range) {
  if (range <= 0) return 0;
  return int32_t(NextRandom() % uint32_t(2 * range + 1)) - range;
}

// What a slide info byte asks: a slide on the ticks after the first (x up or y down), a fine step
// on the first (xF up, Fy down), or nothing.
struct Slide {
  int8_t perTick = 0;
  int8_t now = 0;
};

Slide DecodeSlide(uint8_t p) {
  const int x = p >> 4, y = p & 0x0F;
  if (y == 0) return {int8_t(x), 0};
  if (x == 0) return {int8_t(-y), 0};
  if (y == kFineSlide) return {0, int8_t(x)};
  if (x == kFineSlide) return {0, int8_t(-y)};
  return {};
}

uint8_t Slid(uint8_t value, int step, uint8_t top) { return uint8_t(std::clamp(value + step, 0, int(top))); }

// A zero info byte takes the command's memory, any other sets it.
uint8_t Remembered(uint8_t p, uint8_t& memory) {
  if (p != 0) memory = p;
  return memory;
}

// The slide of this row (a cell has one command): what an earlier row left running ends.
void StartSlide(ChannelState& ch, int8_t& slide, int8_t perTick) {
  ch.itChannelSlide = ch.itGlobalSlide = 0;
  ch.itSlideRow = replay->rowsRead;
  slide = perTick;
}

// A note's own pan, the sample's or else the instrument's, holds for that note: the next note
// finds the channel's pan again, unless a command has moved the pan since.
void SetNotePan(ChannelState& ch, int32_t& pan, const Instrument& in, const SampleHeader& s) {
  if (ch.itPanBeforeNote != kNoSavedPan && pan == ch.itNotePan) pan = ch.itPanBeforeNote;
  ch.itPanBeforeNote = kNoSavedPan;
  int32_t own;
  if (!s.keepsChannelPan) {
    own = (s.panning + 1) / 2 - kMaxPan;  // 0..255 from IT's 0..64 in four steps, 64 as 255
  } else if (in.itDefaultPan != kItNoPan) {
    own = 2 * in.itDefaultPan - kMaxPan;
  } else {
    return;
  }
  ch.itPanBeforeNote = int16_t(pan);
  ch.itNotePan = int16_t(own);
  pan = own;
}

}  // namespace

void ItResetVolumes() {
  replay->itRandom = kRandomSeed;
  for (int c = 0; c < kMaxItChannels; ++c) {
    replay->channel[c].itChannelVolume = song->itChannelVolume[c];
    if (song->itSurroundChannels >> c & 1) song->channelPan[c] = kSurroundPan;
  }
}

void ItNoteVolumesAndPans(int channel, uint8_t instrument, uint8_t note, uint8_t sample) {
  if (!RealNote(note) || instrument >= kMaxInstruments || sample >= kMaxSamples) return;
  ChannelState& ch = replay->channel[channel];
  const Instrument& in = song->instruments[instrument];
  const int32_t swing = in.itGlobalVolume * in.itRandomVolume / 100;
  ch.itNoteGlobalVolume = uint8_t(std::clamp<int32_t>(in.itGlobalVolume + RandomWithin(swing), 0, kMaxGlobalVolume));
  SetNotePan(ch, song->channelPan[channel], in, song->samples[sample]);
  // Both in IT's pan steps (0..64), twice as many in the song's.
  const int32_t pitchPan = (int32_t(note) - in.itPitchPanCentre) * in.itPitchPanSeparation / 8;
  ch.itPanOffset = int16_t(2 * (pitchPan + RandomWithin(in.itRandomPan)));
}

void ItVolumeRowEffect(int channel, uint8_t effect, uint8_t p) {
  ChannelState& ch = replay->channel[channel];
  switch (effect) {
    case kFxItSurround:
      if (p == 1) song->channelPan[channel] = kSurroundPan;
      if (p == 0 && song->channelPan[channel] == kSurroundPan) song->channelPan[channel] = 0;
      return;
    case kFxItGlobalVolume:
      if (p <= kMaxGlobalVolume) replay->globalVolume = p;
      return;
    case kFxItChannelVolume:
      if (p <= kMaxChannelVolume) ch.itChannelVolume = p;
      return;
    case kFxItChannelVolumeSlide: {
      const Slide s = DecodeSlide(Remembered(p, ch.itChannelSlideMemory));
      StartSlide(ch, ch.itChannelSlide, s.perTick);
      ch.itChannelVolume = Slid(ch.itChannelVolume, s.now, kMaxChannelVolume);
      return;
    }
    case kFxItGlobalVolumeSlide: {
      const Slide s = DecodeSlide(Remembered(p, ch.itGlobalSlideMemory));
      StartSlide(ch, ch.itGlobalSlide, s.perTick);
      replay->globalVolume = Slid(replay->globalVolume, s.now, kMaxGlobalVolume);
      return;
    }
    default: return;
  }
}

void ItVolumeSlideTick(int channel) {
  ChannelState& ch = replay->channel[channel];
  if (ch.itSlideRow != replay->rowsRead) return;
  ch.itChannelVolume = Slid(ch.itChannelVolume, ch.itChannelSlide, kMaxChannelVolume);
  replay->globalVolume = Slid(replay->globalVolume, ch.itGlobalSlide, kMaxGlobalVolume);
}

int64_t ItVoiceLevel(int voice) {
  const ChannelState& ch = replay->channel[voice];
  if (!mix->voice[voice].active || ch.sample >= kMaxSamples) return 0;
  int64_t level = int64_t(ItEffectVolume(ch)) * song->samples[ch.sample].itGlobalVolume *
                  ch.itNoteGlobalVolume * ch.itChannelVolume * replay->globalVolume;
  level = (level * VolumeEnvelopeLevel(ch)) >> kEnvelopeBits;
  if (ch.keyReleased || ch.noteFading || ch.itFadeRuns) level = (level * (int64_t(ch.fadeLevel) + 1)) >> kFadeBits;
  return level;
}

void ItSetVoiceMix(int voice, int64_t level, int32_t pan) {
  const ChannelState& ch = replay->channel[voice];
  if (replay->masterVolume != 64) level = (level * replay->masterVolume) >> kMasterBits;
  if (song->itMixingVolume == 0) level = 0;  // the mixer plays the others at their mixing volume
  // The mixer's 65 steps, to the nearest.
  const int64_t volume = (level * kMaxChannelVolume + kItFullLevel / 2) / kItFullLevel;
  // Surround: the voice plays inverted on one side, each side as loud as a centred voice.
  Voice& v = mix->voice[voice];
  if (pan == kSurroundPan) {
    v.mode |= kModeSurround;
  } else {
    v.mode &= uint16_t(~kModeSurround);
    pan = std::clamp<int32_t>(pan + ch.itPanOffset + ch.itPanbrelloOffset, -kMaxPan, kMaxPan);
  }
  SetVoiceMix(voice, uint8_t(std::min<int64_t>(volume, kMaxChannelVolume)), pan);
}

}  // namespace zrv
