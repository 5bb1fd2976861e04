// IT's per-voice work: the third envelope, which shifts the pitch or moves the filter's cutoff,
// walked with IT's loops and sustain loops; the filter handed to the mixer each tick; the filter
// defaults and envelope carry at a note.
#include <cmath>

#include "platform/machine.h"
#include "player/mix/voice_filter.h"
#include "player/replay/it_envelope_walk.h"
#include "player/replay/it_voice.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr int32_t kEnvelopeCentre = 32;    // the stored 0..64 of nodes -32..32
constexpr int32_t kValueScale = 256;       // values are taken in 1/256 of a step
constexpr double kStepsPerOctave = 24;     // a pitch step is half a semitone
constexpr int32_t kFilterFactorPerStep = kItFilterFullEnvelope / 64;

bool IsIt() { return song->format == ModuleKind::It; }

const Instrument* InstrumentOf(const ChannelState& ch) {
  return ch.instrument < kMaxInstruments ? &song->instruments[ch.instrument] : nullptr;
}

uint32_t ShiftedFrequency(uint32_t frequency, int32_t value) {
  const double steps = double(value - kValueScale * kEnvelopeCentre) / kValueScale;
  return uint32_t(std::lround(double(frequency) * std::exp2(steps / kStepsPerOctave)));
}

bool Carries(uint8_t flags) { return IsIt() && (flags & kEnvelopeCarry); }

}  // namespace

void ItNoteStarts(int channel, uint8_t effect, uint16_t volume) {
  if (!IsIt() || effect == kFxTonePorta || (volume != kNoVolume && volume >= 0xF0)) return;
  ChannelState& ch = replay->channel[channel];
  ch.itNoteOnRow = 1;
  ch.itFilterRestart = 1;
  ch.itEnvelopeSwitches = 0;
  ch.itVibratoPosition = 0;
  const Instrument* in = InstrumentOf(ch);
  if (!in) return;
  if (in->filterCutoff != kNoFilterDefault) ch.itCutoff = in->filterCutoff;
  if (in->filterResonance != kNoFilterDefault) ch.itResonance = in->filterResonance;
}

void RestartEnvelopes(ChannelState& ch) {
  const Instrument* in = InstrumentOf(ch);
  if (!in || !Carries(in->volumeFlags)) ch.volumeEnvelopeTick = 0;
  if (!in || !Carries(in->panningFlags)) ch.panningEnvelopeTick = 0;
  if (!in || !Carries(in->pitchFlags)) ch.itPitchEnvelopeTick = 0;
  ch.volumeEnvelopeHeld = ch.panningEnvelopeHeld = 0;
}

void ItVoiceUpdate(int c) {
  if (!IsIt()) return;
  ChannelState& ch = replay->channel[c];
  const Instrument* in = InstrumentOf(ch);
  int32_t filterFactor = kItFilterFullEnvelope;
  if (in && in->pitchEnvelope != FarPtr{} && in->pitchPoints > 0) {
    const ItEnvelopeWalk e{in->pitchEnvelope, in->pitchPoints, in->pitchSustain, in->pitchSustainEnd,
                           in->pitchLoopStart, in->pitchLoopEnd};
    const uint8_t flags = SwitchedEnvelopeFlags(ch, kItPitchEnvelope, in->pitchFlags);
    // Switched off, the envelope leaves the pitch where it last put it.
    if (flags & kEnvelopeOn) {
      const int32_t value = e.At(ch.itPitchEnvelopeTick);
      ch.itPitchEnvelopeTick = e.Next(ch.itPitchEnvelopeTick, ch.keyReleased, flags);
      if (in->pitchFlags & kEnvelopeFilter) {
        filterFactor = value * kFilterFactorPerStep / kValueScale;
      } else if (ch.itFrequency != 0) {
        SetVoiceStep(c, ShiftedFrequency(ch.itFrequency, value));
      }
    }
  }
  SetVoiceFilter(c, ch.itCutoff, filterFactor, ch.itResonance, ch.itFilterRestart);
  ch.itFilterRestart = 0;
}

}  // namespace zrv
