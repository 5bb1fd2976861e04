/*
 * Lowers a voice's fade level tick by tick once something has started its fade. Release, a fade
 * action or the envelope's end sets itFadeRuns, which stays set until ItEnvelopesRestart clears it
 * for the next note.
 */
#include "player/replay/it_fade.h"

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/it_voice.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

// An enabled envelope that has points and no loop, so it has an end for the fade to wait for. The
// channel's envelope switch overrides the instrument's on flag.
bool PlainEnvelope(const ChannelState& ch, const Instrument& in) {
  const uint8_t flags = SwitchedEnvelopeFlags(ch, kItVolumeEnvelope, in.volumeFlags);
  return (flags & kEnvelopeOn) && in.volumePoints != 0 && !(flags & kEnvelopeLoop);
}

// A held sustain keeps the envelope short of its end, or at it without ending.
bool EnvelopeAtEnd(const ChannelState& ch, const Instrument& in) {
  const uint8_t flags = SwitchedEnvelopeFlags(ch, kItVolumeEnvelope, in.volumeFlags);
  if ((flags & kEnvelopeSustain) && !ch.keyReleased) return false;
  return int32_t(ch.volumeEnvelopeTick) >= LastVolumePoint(in).tick;
}

}  // namespace

EnvelopePoint LastVolumePoint(const Instrument& in) {
  const int last = (in.volumePoints > kEnvelopePoints ? kEnvelopePoints : in.volumePoints) - 1;
  const platform::FarPtr point = platform::Offset(in.volumeEnvelope, uint16_t(4 * (last < 0 ? 0 : last)));
  return {int16_t(platform::PeekW(point)), int16_t(platform::PeekW(platform::Offset(point, 2)))};
}

void ItFadeTick(int c) {
  ChannelState& ch = replay->channel[c];
  if (!mix->voice[c].active || !song->hasInstruments || ch.instrument >= kMaxInstruments) return;
  const Instrument& in = song->instruments[ch.instrument];
  const bool plain = PlainEnvelope(ch, in);
  if (ch.noteFading || (ch.keyReleased && !plain)) ch.itFadeRuns = 1;
  // Stops at 0 instead of wrapping the unsigned level: 100 less a fadeout of 128 gives 0.
  if (ch.itFadeRuns) ch.fadeLevel = ch.fadeLevel > in.fadeout ? uint16_t(ch.fadeLevel - in.fadeout) : 0;
  // The tick that takes the envelope's last value is heard unfaded; the fade runs from the next.
  if (plain && EnvelopeAtEnd(ch, in)) ch.itFadeRuns = 1;
}

void ItEnvelopesRestart(int channel) {
  ChannelState& ch = replay->channel[channel];
  ch.itFadeRuns = 0;
  // Reads the voice as the previous note left it, so this has to run before the new note makes the
  // voice active.
  if (!mix->voice[channel].active) ch.volumeEnvelopeTick = ch.panningEnvelopeTick = ch.itPitchEnvelopeTick = 0;
}

}  // namespace zrv
