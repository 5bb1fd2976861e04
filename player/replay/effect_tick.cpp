// The effect ticks: every tick of a row but the first runs the effects its row started, channel by
// channel, then the voice update.
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/it_effects.h"
#include "player/replay/it_volumes.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

// Keeps the global volume within 0 to 64 and switches the slide off at either end: 62 with a step
// of 4 stops at 64.
void GlobalVolumeSlide() {
  if (!replay->globalSlideActive) return;
  uint8_t& g = replay->globalVolume;
  if (replay->globalSlideUp) {
    int up = g + replay->globalSlideStep;
    if (up >= 64) {
      g = 64;
      replay->globalSlideActive = 0;
    } else {
      g = uint8_t(up);
    }
  } else if (g > replay->globalSlideStep) {
    g = uint8_t(g - replay->globalSlideStep);
  } else {
    g = 0;
    replay->globalSlideActive = 0;
  }
}

// Switches between the sample's own volume and silence. The counter runs from 0 up to and
// including the limit, so a limit of 3 makes a phase of four ticks. A volume set earlier in the
// channel is not brought back.
void Tremor(ChannelState& ch) {
  uint8_t limit = ch.tremorPhase ? ch.tremorOnTicks : ch.tremorOffTicks;
  if (ch.tremorCounter != limit) {
    ++ch.tremorCounter;
    return;
  }
  if (ch.tremorPhase == 0) {
    ch.channelVolume = ch.sample < kMaxSamples ? uint8_t(song->samples[ch.sample].volume) : 0;
  } else {
    ch.channelVolume = 0;
  }
  ch.tremorCounter = 0;
  ch.tremorPhase ^= 1;
}

// The two direction flags are the only switch: the slide goes on until a limit, -64 or 64, or the
// next row clears them.
void PanningSlide(int channel, ChannelState& ch) {
  int32_t& pan = song->channelPan[channel];
  if (ch.panSlideLeft) {
    pan -= ch.panSlideStep;
    if (pan <= -64) {
      pan = -64;
      ch.panSlideLeft = 0;
    }
  } else if (ch.panSlideRight) {
    pan += ch.panSlideStep;
    if (pan >= 64) {
      pan = 64;
      ch.panSlideRight = 0;
    }
  }
}

}  // namespace

void SlideVolume(ChannelState& ch) {
  if (ch.volumeSlideDown) {
    if (ch.channelVolume > ch.volumeSlideStep) {
      ch.channelVolume = uint8_t(ch.channelVolume - ch.volumeSlideStep);
    } else {
      ch.channelVolume = 0;
      ch.volumeSlideOn = 0;
    }
  } else {
    // Added in int, so a sum past 64 is seen before it is narrowed to a byte.
    int up = ch.channelVolume + ch.volumeSlideStep;
    if (up >= 64) {
      ch.channelVolume = 64;
      ch.volumeSlideOn = 0;
    } else {
      ch.channelVolume = uint8_t(up);
    }
  }
}

namespace {

// A portamento up that hits the top of the range stops the voice where it is; it stays active.
void HoldVoice(int channel, ChannelState& ch) {
  Voice& v = mix->voice[channel];
  v.step = 0;
  ClearRamp(v);
  ch.portaOn = ch.tonePortaOn = 0;
  ch.slidSinceNote = 1;
}

// A portamento without target reached the pitch limit: the voice holds, or, by the tracker's
// rules, the pitch stays at the limit, or a note slid past the top is cut. False: nothing more
// happens on this tick.
bool SlideStops(int channel, ChannelState& ch, uint16_t limit, bool up) {
  if (up && song->rules.topPitchCuts && !song->amigaLimits) {
    StopVoice(channel);
    ch.portaOn = 0;
    return false;
  }
  if (!song->rules.clampSlides) {
    HoldVoice(channel, ch);
    return false;
  }
  ch.pitch = limit;
  ApplyPitch(channel, limit);
  return true;
}

// Rounds to a note in the direction of the slide: going up, the lowest note at or above the pitch;
// going down, the highest at or below it. Past the last note the pitch is returned as it is.
uint16_t GlissandoPitch(int channel, uint16_t pitch, bool up) {
  if (up) {
    for (int n = 0; n <= 118; ++n) {
      uint16_t p = NotePitch(channel, uint8_t(n));
      if (p >= pitch) return p;
    }
  } else {
    for (int n = 119; n >= 1; --n) {
      uint16_t p = NotePitch(channel, uint8_t(n));
      if (p <= pitch) return p;
    }
  }
  return pitch;
}

// Returns false when the voice was stopped in place: nothing else happens on this tick.
bool Portamento(int channel, ChannelState& ch) {
  bool up = ch.portaDown == 0;
  uint16_t pitch;
  if (up) {
    // Summed in 32 bits, because a 16-bit sum past 65535 would wrap round to a low pitch and miss
    // the limit.
    uint32_t next = uint32_t(ch.pitch) + ch.portaStep;
    if (next > 65535 || next >= ch.portaUpperLimit) {
      if (!ch.tonePortaOn) return SlideStops(channel, ch, ch.portaUpperLimit, true);
      pitch = ch.portaUpperLimit;
      ch.portaOn = ch.tonePortaOn = ch.slidSinceNote = 0;
    } else {
      pitch = uint16_t(next);
    }
  } else {
    // The first test guards the subtraction in the second: pitch 10 less a step of 16 would wrap
    // to 65530 and seem far above the limit.
    if (ch.pitch <= ch.portaStep || uint16_t(ch.pitch - ch.portaStep) <= ch.portaLowerLimit) {
      if (!ch.tonePortaOn) return SlideStops(channel, ch, ch.portaLowerLimit, false);
      pitch = ch.portaLowerLimit;
      if (song->rules.continuousSlides) {
        ch.portaDown = 0;  // 669 turns the slide round at its target and keeps going
      } else {
        ch.portaOn = ch.tonePortaOn = ch.slidSinceNote = 0;
      }
    } else {
      pitch = uint16_t(ch.pitch - ch.portaStep);
    }
  }
  ch.pitch = pitch;
  // Only the voice gets the rounded pitch. ch.pitch keeps the exact one, so small steps still add
  // up under glissando.
  ApplyPitch(channel, ch.glissando ? GlissandoPitch(channel, pitch, up) : pitch);
  return true;
}

// The vibrato's pitch at its position, which the voice plays; pitch itself stays.
void VibratoAtPosition(int channel, ChannelState& ch) {
  // The table covers half a wave, subtracted at positions 0 to 31 and added at 32 to 63. Depth 8
  // with a table value of 128 moves the pitch by 8.
  int32_t delta = (ch.vibratoDepth * vibratoTable[ch.vibratoPosition & 31]) >> 7;
  int32_t value;
  if (ch.vibratoPosition >= 32) {
    value = ch.pitch + delta;
    if (value > replay->upperPitchLimit) value = replay->upperPitchLimit;
  } else if (ch.vibratoEnding) {
    // An ending vibrato stops only once it is in the first half of the wave, and leaves the voice
    // on the plain pitch.
    ch.vibratoOn = 0;
    value = ch.pitch;
  } else {
    value = ch.pitch - delta;
    if (value < replay->lowerPitchLimit) value = replay->lowerPitchLimit;
  }
  ApplyPitch(channel, uint16_t(value));
}

// ST3 plays the position it is at before moving on; the others move on first.
void Vibrato(int channel, ChannelState& ch) {
  if (!song->rules.st3Vibrato) ch.vibratoPosition = (ch.vibratoPosition + ch.vibratoSpeed) & 63;
  VibratoAtPosition(channel, ch);
  if (song->rules.st3Vibrato) ch.vibratoPosition = (ch.vibratoPosition + ch.vibratoSpeed) & 63;
}

void Tremolo(ChannelState& ch) {
  ch.tremoloPosition = (ch.tremoloPosition + ch.tremoloSpeed) & 63;
  int delta = (ch.tremoloDepth * vibratoTable[ch.tremoloPosition & 31]) >> (song->rules.s3mEffects ? 7 : 6);
  // The swing is taken from the base volume and not from the last result, so it does not build up
  // from tick to tick.
  ch.channelVolume = LimitVolume(ch.tremoloPosition < 32 ? ch.tremoloBaseVolume + delta : ch.tremoloBaseVolume - delta);
}

void Arpeggio(int channel, ChannelState& ch) {
  if (ch.note == kNoNote) return;
  uint8_t step = ch.arpeggioStep > 2 ? 0 : ch.arpeggioStep;
  // Parameter 0x37 plays the note 3 higher, then 7 higher, then plain. An ending arpeggio stops on
  // that plain step, so the voice is left on its own note.
  uint8_t offset = step == 0 ? ch.arpeggioParameter >> 4 : step == 1 ? ch.arpeggioParameter & 0x0F : 0;
  if (step == 2 && ch.arpeggioEnding) ch.arpeggioOn = 0;
  ch.arpeggioStep = uint8_t(step + 1);
  int note = ch.note + offset;
  ApplyPitch(channel, NotePitch(channel, uint8_t(note > kNoteCount - 1 ? kNoteCount - 1 : note)));
}

void RetriggerTick(int channel, ChannelState& ch) {
  if (song->rules.s3mEffects && !mix->voice[channel].active) {
    ch.retrigOn = 0;
    return;
  }
  if (ch.eventCounter != ch.eventTicks) {
    ++ch.eventCounter;
    return;
  }
  int v = ch.channelVolume;
  switch (ch.retrigVolumeCode) {
    case 6: v = v * 2 / 3; break;
    case 7: v = v / 2; break;
    case 14: v = v * 3 / 2; break;
    case 15: v = v * 2; break;
    default: v += retrigVolumeTable[ch.retrigVolumeCode & 15]; break;
  }
  ch.channelVolume = LimitVolume(v);
  // The start value sets the spacing. With eventTicks at 3, starting from 1 retriggers every third
  // tick and starting from 0 every fourth.
  ch.eventCounter = XmRules() && !ch.retrigFromE9 ? 0 : 1;
  RetriggerVoice(channel);
}

void NoteDelay(int channel, ChannelState& ch) {
  if (ch.eventCounter < ch.eventTicks) {
    ++ch.eventCounter;
    return;
  }
  ch.noteDelayOn = 0;
  // The event is set up only now, so until this tick the former note keeps its instrument and
  // volume. It runs without an effect, because the delay command filled the effect column.
  NoteAndSample ns = SetUpEvent(channel, ch.pendingNote, ch.pendingInstrument, ch.pendingVolume, kFxNone);
  StartNote(channel, ns.note, ns.sample, kFxNone);
}

void NoteCut(ChannelState& ch) {
  if (ch.noteCutCounter < ch.noteCutTick) {
    ++ch.noteCutCounter;
    return;
  }
  ch.channelVolume = 0;
  ch.noteCutOn = 0;
}

}  // namespace

// Called by RowTick after the row's entries, when vibratoEnding tells whether one of them renewed
// the vibrato. If so, the current position is played again without moving on; if not, the vibrato
// ends and the voice returns to the plain pitch.
void St3VibratoRowTick(int channel) {
  ChannelState& ch = replay->channel[channel];
  if (!ch.vibratoOn) return;
  if (!ch.vibratoEnding) return VibratoAtPosition(channel, ch);
  ch.vibratoOn = 0;
  ApplyPitch(channel, ch.pitch);
}

void EffectTick() {
  GlobalVolumeSlide();
  int last = song->lastChannel < kMaxItChannels ? song->lastChannel : kMaxItChannels - 1;
  for (int c = last; c >= 0; --c) {
    ChannelState& ch = replay->channel[c];
    if (ch.tremorOn) Tremor(ch);
    PanningSlide(c, ch);
    if (ch.volumeSlideOn) SlideVolume(ch);
    // When the portamento stops the voice, the channel's other effects are skipped for this tick,
    // so a note delay or cut does not count it either.
    if (ch.portaOn && !Portamento(c, ch)) continue;
    if (ch.vibratoOn) Vibrato(c, ch);
    if (ch.tremoloOn) Tremolo(ch);
    if (ch.arpeggioOn) Arpeggio(c, ch);
    if (ch.retrigOn) RetriggerTick(c, ch);
    if (ch.noteDelayOn) NoteDelay(c, ch);
    if (ch.noteCutOn) NoteCut(ch);
    if (song->rules.itEffects) ItEffectTick(c, ch);
    if (song->format == ModuleKind::It) ItVolumeSlideTick(c);
  }
  VoiceUpdate();
}

}  // namespace zrv
