// The voice update at the end of every tick: fadeout, volume and panning envelopes of XM and XI
// instruments, master and global volume, and the hand-over of final volume and pan to the mixer.
#include <algorithm>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/it_auto_vibrato.h"
#include "player/replay/it_effects.h"
#include "player/replay/it_envelope_walk.h"
#include "player/replay/it_fade.h"
#include "player/replay/it_note_actions.h"
#include "player/replay/it_sustain_loop.h"
#include "player/replay/it_voice.h"
#include "player/replay/it_volumes.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

// One envelope of an instrument as the update walks it.
struct Envelope {
  FarPtr points;
  uint8_t count;  // at most 12 points
  uint8_t flags;
  uint8_t sustain, loopStart, loopEnd;
  uint8_t sustainEnd;  // IT's sustain loops

  int16_t X(int k) const { return int16_t(platform::PeekW(platform::Offset(points, uint16_t(4 * Clamp(k))))); }
  int16_t Y(int k) const { return int16_t(platform::PeekW(platform::Offset(points, uint16_t(4 * Clamp(k) + 2)))); }
  // Point numbers past the last point stand for the last point.
  int Clamp(int k) const { return k < count ? k : count - 1; }
};

Envelope VolumeEnvelope(const Instrument& in) {
  return {in.volumeEnvelope, uint8_t(in.volumePoints > kEnvelopePoints ? kEnvelopePoints : in.volumePoints),
          in.volumeFlags, in.volumeSustain, in.volumeLoopStart, in.volumeLoopEnd, in.volumeSustainEnd};
}

Envelope PanningEnvelope(const Instrument& in) {
  return {in.panningEnvelope, uint8_t(in.panningPoints > kEnvelopePoints ? kEnvelopePoints : in.panningPoints),
          in.panningFlags, in.panningSustain, in.panningLoopStart, in.panningLoopEnd, in.panningSustainEnd};
}

bool Active(const Envelope& e) { return (e.flags & kEnvelopeOn) && e.count > 0; }

// 256 × the envelope's value at tick t. Before the first point the first point's value holds, past
// the last point the last one's, so no point before the first is read and no span is empty.
int32_t ValueAt(const Envelope& e, uint16_t t) {
  int k = 0;
  while (k < e.count && e.X(k) < int32_t(t)) ++k;
  if (k == e.count) return 256 * e.Y(e.count - 1);
  int32_t xk = e.X(k);
  if (xk == t || k == 0) return 256 * e.Y(k);
  int32_t x0 = e.X(k - 1), y0 = e.Y(k - 1);
  int64_t span = int64_t(t - x0) * 256 * (e.Y(k) - y0) / (xk - x0);
  return int32_t(256 * y0 + span);
}

void TestSustain(const Envelope& e, uint16_t t, uint8_t keyReleased, uint8_t& held) {
  if (!keyReleased && (e.flags & kEnvelopeSustain) && int32_t(t) == e.X(e.sustain)) held = 1;
}

// Sustain, advance by one tick and loop, after the value of this tick has been taken.
void Advance(const Envelope& e, uint16_t& t, uint8_t keyReleased, uint8_t& held) {
  if (song->format == ModuleKind::It) {
    t = ItEnvelopeWalk{e.points, e.count, e.sustain, e.sustainEnd, e.loopStart, e.loopEnd}.Next(t, keyReleased, e.flags);
    return;
  }
  TestSustain(e, t, keyReleased, held);
  if (held) return;
  if (int32_t(t) < e.X(e.count - 1)) ++t;
  if ((e.flags & kEnvelopeLoop) && int32_t(t) >= e.X(e.loopEnd)) t = uint16_t(e.X(e.loopStart));
  TestSustain(e, t, keyReleased, held);
}

}  // namespace

void VoiceUpdate() {
  if (song->isSampleFile && !replay->midiInputActive && !mix->voice[0].active) replay->songEnded = 1;
  int last = song->lastChannel < kMaxItChannels ? song->lastChannel : kMaxItChannels - 1;
  for (int c = FirstVoiceDown(last); c >= 0; c = NextVoiceDown(c, last)) {
    ChannelState& ch = replay->channel[c];
    Voice& voice = mix->voice[c];
    if (song->format == ModuleKind::It) ItFadeTick(c);
    const int64_t itLevel = song->format == ModuleKind::It ? ItVoiceLevel(c) : 0;
    int32_t v = ch.channelVolume;
    int32_t pan = song->channelPan[c];
    if (!voice.active) {
      v = 0;
    } else if (song->hasInstruments && ch.instrument < kMaxInstruments) {
      const Instrument& in = song->instruments[ch.instrument];
      Envelope volume = VolumeEnvelope(in);
      volume.flags = SwitchedEnvelopeFlags(ch, kItVolumeEnvelope, volume.flags);
      // IT's fade-out is ItFadeTick's.
      bool fades = song->format != ModuleKind::It && ((in.volumeFlags & kEnvelopeOn) || song->rules.keyOffKeepsVoice);
      if (fades && in.fadeout != 0 && ch.keyReleased) {
        const uint32_t step = song->rules.ft2Fadeout ? 2u * in.fadeout : in.fadeout;
        if (song->rules.ft2Fadeout) ch.fadeLevel = ch.fadeLevel > step ? uint16_t(ch.fadeLevel - step) : 0;
        v = int32_t((int64_t(v) * (int64_t(ch.fadeLevel) + 1)) >> 16);
        if (!song->rules.ft2Fadeout) ch.fadeLevel = ch.fadeLevel > step ? uint16_t(ch.fadeLevel - step) : 0;
      }
      if (Active(volume)) {
        int32_t value = ValueAt(volume, ch.volumeEnvelopeTick);
        v = value < 0 ? 0 : int32_t((int64_t(v) * value) >> 14);
        if (v > 64) v = 64;
        Advance(volume, ch.volumeEnvelopeTick, ch.keyReleased, ch.volumeEnvelopeHeld);
      }
      Envelope panning = PanningEnvelope(in);
      panning.flags = SwitchedEnvelopeFlags(ch, kItPanEnvelope, panning.flags);
      if (Active(panning)) {
        int32_t e = (ValueAt(panning, ch.panningEnvelopeTick) >> 8) - 32;
        int32_t p = 2 * (pan + 64);
        int32_t room = 128 - (p > 128 ? p - 128 : 128 - p);
        int32_t swung = (p + ((e * room) >> 5) - 128) >> 1;
        pan = swung < -64 ? -64 : swung > 64 ? 64 : swung;
        Advance(panning, ch.panningEnvelopeTick, ch.keyReleased, ch.panningEnvelopeHeld);
      }
      ItVoiceUpdate(c);
    }
    if (song->format == ModuleKind::It) {
      AutoVibratoTick(c);  // round the pitch the envelope gave
      ReleaseSustainLoop(c);
      ItSetVoiceMix(c, itLevel, pan);
      EndSilentBackgroundVoice(c);
      continue;
    }
    if (replay->masterVolume != 64) v = (v * replay->masterVolume) >> 6;
    v = (v * (song->rules.noteGlobalVolume ? ch.noteGlobalVolume : replay->globalVolume)) >> 6;
    if (replay->midiInputActive && song->hasInstruments && v == 0 && ch.keyReleased) voice.active = 0;
    SetVoiceMix(c, uint8_t(v), pan);
  }
}

int32_t VolumeEnvelopeLevel(const ChannelState& ch) {
  constexpr int32_t kFull = 256 * 64;
  if (ch.instrument >= kMaxInstruments) return kFull;
  Envelope e = VolumeEnvelope(song->instruments[ch.instrument]);
  e.flags = SwitchedEnvelopeFlags(ch, kItVolumeEnvelope, e.flags);
  return Active(e) ? std::clamp(ValueAt(e, ch.volumeEnvelopeTick), 0, kFull) : kFull;
}

}  // namespace zrv
