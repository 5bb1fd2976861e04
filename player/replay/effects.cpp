// The effects on their row tick: what each internal effect sets up for the ticks of its row, the XM
// volume column mapped onto them, and the sequencing effects (jump, break, loop, delay).
#include <algorithm>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/it_note_actions.h"
#include "player/replay/it_voice.h"
#include "player/replay/it_volumes.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"

namespace zrv {

namespace {

// What MultiTracker sets back when the other of speed and tempo is set.
constexpr uint8_t kDefaultSpeed = 6;
constexpr uint8_t kDefaultTempo = 125;

// Tempo and tick threshold must change together: the threshold is worked out from the tempo and
// the mixing rate, so storing the tempo alone would leave the ticks at their old length.
void SetTempo(uint8_t tempo) {
  replay->tempo = tempo;
  tickClock->tickThreshold = TickThresholdFor(mix->rate, tempo);
}

// Volume slide set-up shared by A, 5 and 6; false when the parameter asks for nothing at all.
bool SetUpVolumeSlide(ChannelState& ch, uint8_t p) {
  // With no slide memory, a zero changes nothing but still returns true, so effect 5 goes on to
  // its tone portamento.
  if (p == 0 && song->rules.noSlideMemory) return true;
  // S3M rules without ST3's memory take only the low digit of the last parameter: after 35 a zero
  // gives 05, a slide down by 5.
  if (p == 0) p = song->rules.s3mEffects && !song->rules.st3Memory ? (ch.lastParameter & 0x0F) : ch.lastParameter;
  uint8_t x = p >> 4, y = p & 0x0F;
  // Two non-zero digits, as in A35, are refused before any field is written, and for effect 5 the
  // false also keeps the tone portamento from being set up.
  if (p > 15 && y != 0) return false;
  if (p > 15) {
    ch.volumeSlideDown = 0;
    ch.volumeSlideStep = x;
  } else {
    ch.volumeSlideDown = 1;
    ch.volumeSlideStep = p;
  }
  ch.volumeSlideOn = 1;
  // ST3 slides D0F and DF0 on every tick, and every slide so in songs with fast slides.
  if (song->rules.fastVolumeSlides || (song->rules.st3Memory && (p == 0x0F || p == 0xF0))) SlideVolume(ch);
  return true;
}

// A zero parameter of an effect with its own memory (FT2) takes that memory; others are remembered.
uint8_t OwnMemory(uint8_t p, uint8_t& memory) {
  // Without memories of their own, effects get their parameter back as it is, zero included, and
  // the memory stays untouched.
  if (!song->rules.ownSlideMemories) return p;
  if (p == 0) return memory;
  memory = p;
  return p;
}

// A zero parameter of a fine volume slide: its own memory (FT2), nothing (ProTracker), or the
// channel's last parameter.
uint8_t FineVolumeStep(const ChannelState& ch, uint8_t y, uint8_t& memory) {
  if (y == 0 && !song->rules.ownSlideMemories && !song->rules.noSlideMemory) return ch.lastParameter & 0x0F;
  return OwnMemory(y, memory);
}

// A zero portamento parameter: XM's and FT2's own memory, nothing in ProTracker, the last parameter otherwise.
uint8_t PortamentoStep(const ChannelState& ch, uint8_t p, uint8_t& memory) {
  if (p == 0) p = XmRules() || song->rules.ownSlideMemories ? memory : song->rules.noSlideMemory ? 0 : ch.lastParameter;
  // Stored under all rule sets, though the line above reads it back only for XM and FT2. In
  // ProTracker mode a zero is stored as zero.
  memory = p;
  return p;
}

// The caller sets the direction and the matching pitch limit first; this adds the step and makes
// sure there is a pitch to slide from. A pitch of 0 means none yet, so it is taken from the row's
// note or else the channel's last one. With neither, the step is left as it was.
void SetUpPortamento(int channel, uint8_t p, const NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  ch.portaOn = 1;
  ch.tonePortaOn = 0;
  // Lets a later tone portamento on a row without a note start moving, even if no tone portamento
  // has run before it.
  ch.slidSinceNote = 1;
  if (RealNote(ns.note)) {
    ch.pitch = NotePitch(channel, ns.note);
  } else if (ch.pitch == 0) {
    if (ch.note == kNoNote) return;
    ch.pitch = NotePitch(channel, ch.note);
  }
  // Four pitch units for each unit of the parameter, the same scale as E1 and E2: 10 hex gives a
  // step of 64. The largest, 255, gives 1020.
  ch.portaStep = uint16_t(4 * p);
}

// Glides from the channel's present pitch to the row's note instead of starting that note.
// Direction and limit come from comparing the two: from 1000 to 1200 the slide goes up with 1200
// as its upper limit.
void SetUpTonePortamento(int channel, const NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  // A channel that has had no note yet has nothing to glide from, so its restart flag is left
  // alone.
  if (ch.note != kNoNote) eventFlags->restartVoice = 0;
  if (XmRules()) eventFlags->startSample = 0;  // the voice keeps its sample, even one that never played
  // Plain slides use the same portaStep, so the step of the tone portamento is kept apart and
  // copied in again here.
  ch.portaStep = ch.tonePortaStep;
  if (!RealNote(ns.note)) {
    if (ch.tonePortaOn || ch.slidSinceNote) {
      // Effects 1 and 2 overwrite portaDown, so the direction of the last glide comes from its own
      // copy. The limits are not touched on a row without a note.
      ch.portaDown = ch.tonePortaDown;
      ch.portaOn = 1;
      ch.tonePortaOn = 1;
    }
    return;
  }
  if (ch.pitch == 0) {
    if (ch.note == kNoNote) return;
    ch.pitch = NotePitch(channel, ch.note);
  }
  uint16_t target = NotePitch(channel, ns.note);
  // Already on the note: returning before portaOn is set leaves no slide to start.
  if (target == ch.pitch) return;
  ch.portaOn = 1;
  ch.tonePortaOn = 1;
  if (target > ch.pitch) {
    ch.portaDown = ch.tonePortaDown = 0;
    ch.portaUpperLimit = target;
  } else {
    ch.portaDown = ch.tonePortaDown = 1;
    ch.portaLowerLimit = target;
  }
}

// Arpeggio, vibrato, tremolo and tremor are alternatives here: starting one clears the flags of
// the other three.
void StartArpeggio(ChannelState& ch, uint8_t p) {
  ch.arpeggioStep = 0;
  ch.arpeggioParameter = p;
  ch.arpeggioOn = 1;
  ch.arpeggioEnding = 0;
  ch.vibratoOn = ch.tremoloOn = ch.tremorOn = 0;
}

// The depth comes ready scaled from the caller, so normal and fine vibrato share one field: a low
// digit of 3 gives 12 for the normal one and 3 for the fine one. A zero parameter keeps speed and
// depth, and a zero high digit keeps the speed.
void StartVibrato(ChannelState& ch, uint8_t p, uint8_t depth, const NoteAndSample& ns) {
  if (p != 0) {
    if (p >> 4) ch.vibratoSpeed = p >> 4;
    if ((p & 0x0F) || !song->rules.st3Memory) ch.vibratoDepth = depth;  // ST3 keeps the depth of Hx0
  }
  ch.vibratoOn = 1;
  ch.vibratoEnding = 0;
  ch.arpeggioOn = ch.tremoloOn = ch.tremorOn = 0;
  // Without a new note the wave runs on from where it was, so a vibrato held over several rows has
  // no jump in it.
  if (RealNote(ns.note)) ch.vibratoPosition = 0;
}

// A fine slide on the row of a new note goes to that note; otherwise it moves the pitch at once.
void FineSlide(int channel, int16_t d, const NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  if (RealNote(ns.note)) {
    // The channel's pitch still belongs to the old note at this point, so the distance is left
    // pending in the replay state rather than added here.
    replay->newNoteFineSlide = d;
    replay->newNoteFineSlidePending = 1;
  } else {
    // Added as int, so that with clampSlides a slide below 0 is seen as such and stops at the
    // lower limit.
    int pitch = ch.pitch + d;
    if (song->rules.clampSlides) {
      pitch = pitch < replay->lowerPitchLimit ? replay->lowerPitchLimit : pitch > replay->upperPitchLimit ? replay->upperPitchLimit : pitch;
    }
    ch.pitch = uint16_t(pitch);
    ApplyPitch(channel, ch.pitch);
  }
}

void SetPanning(int channel, uint8_t p) {
  Voice& v = mix->voice[channel];
  // This test has to precede the range check, which would drop A4 as a value above 80 hex.
  if (p == 0xA4 && song->format != ModuleKind::It) {  // IT's X is a pan all the way, surround is S91
    song->channelPan[channel] = kSurroundPan;
    v.mode |= kModeSurround;
    return;
  }
  if (!XmRules() && p > 0x80) return;
  // Both scales end at −64..64 with 0 in the middle. XM has 0..255: 0 gives −127 >> 1 = −64 and
  // 255 gives 64. The others have 0..128, so 128 − 64 = 64.
  song->channelPan[channel] = XmRules() ? (int32_t(p) - 127) >> 1 : int32_t(p) - 64;
  v.mode &= uint16_t(~kModeSurround);
}

// Writes to the sample's header, not to the channel, so the new tuning stays with the sample for
// whichever channel plays it later.
void SetFinetune(uint8_t sample, uint8_t y) {
  if (sample >= kMaxSamples) return;
  SampleHeader& s = song->samples[sample];
  if (!XmRules()) {
    s.c4Speed = modC4SpeedTable[y];
    return;
  }
  // XM: E5y selects finetune (y − 8) × 16, as the tracker's instrument editor shows it.
  s.finetune = int8_t((int(y) - 8) * 16);
  if (!song->linearFrequencies) s.c4Speed = XmC4Speed(s.finetune, false);
}

// The first jump that succeeds on a row wins. A target past the last order becomes 0, and if no
// playable order is found the position stays as it is. When songEndMode is 1, jumps to the present
// order or an earlier one are refused.
void PositionJump(uint8_t target) {
  if (replay->jumpDone) return;
  if (target <= replay->orderPosition && replay->songEndMode == 1) return;
  if (target > song->lastOrder) target = 0;
  int found = FindPlayableOrder(target);
  if (found < 0) return;
  replay->row = 0;
  EnterOrder(uint8_t(found));
  // Also read by BreakToNextOrder: a break after the jump then keeps the new order and changes
  // just the row within it.
  replay->jumpDone = 1;
}

// One loop state serves all channels. E62 traced: the first arrival sets the count to 2, lowers it
// to 1 and jumps; the second lowers it to 0 and jumps; the third finds 0 and goes on. The section
// is heard three times.
void PatternLoop(uint8_t y) {
  if (y == 0) {
    // The repeats pass over E60 again, and a running loop must keep the start it was begun with.
    if (replay->loopActive) return;
    replay->loopPointer = replay->patternPointer;
    replay->loopRow = replay->row;
    replay->loopOrder = replay->orderPosition;
    replay->loopStartSet = 1;
    return;
  }
  if (!replay->loopStartSet) {
    // Without an E60 before it, E6y loops from the first row of the pattern under XM and S3M
    // rules; elsewhere it does nothing.
    if (!XmRules() && !song->rules.s3mEffects) return;
    replay->loopPointer = replay->patternStart;
    replay->loopRow = 0;
    replay->loopOrder = replay->orderPosition;
    replay->loopStartSet = 1;
    replay->loopCount = y;
    replay->loopActive = 1;
  } else if (!replay->loopActive) {
    replay->loopCount = y;
    replay->loopActive = 1;
  }
  if (replay->loopCount != 0) {
    --replay->loopCount;
    replay->patternPointer = replay->loopPointer;
    replay->row = replay->loopRow;
    replay->orderPosition = replay->loopOrder;
    // Makes BreakToNextOrder give way, so that a break on the same row cannot undo the jump back.
    replay->loopJumpDone = 1;
  } else {
    replay->loopActive = replay->loopStartSet = 0;
    replay->loopJumpDone = 0;
  }
}

// A sample or note missing from the row is filled in from the channel, and written back into ns,
// so the caller sees the completed pair. That happens before the XM test for E90.
void Retrigger(int channel, uint8_t y, NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  if (ns.sample == kNoSample) ns.sample = ch.sample;
  if (ns.note == kNoNote) ns.note = ch.note;
  if (ns.sample == kNoSample || ns.note == kNoNote) return;
  if (XmRules() && y == 0) return;
  ch.pendingInstrument = ns.sample;
  ch.pendingNote = ns.note;
  ch.retrigOn = 1;
  ch.retrigFromE9 = 1;
  ch.eventCounter = 1;
  ch.eventTicks = y;
  ch.retrigVolumeCode = 0;
}

// A row with note and sample takes both digits, zeros included, and restarts the counter. Without
// them the counter runs on from the row before, and a zero parameter keeps the volume code and
// interval.
void MultiRetrigger(int channel, uint8_t p, const NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  uint8_t x = p >> 4, y = p & 0x0F;
  if (RealNote(ns.note) && ns.sample != kNoSample) {
    ch.retrigVolumeCode = x;
    ch.eventTicks = y;
    ch.pendingInstrument = ns.sample;
    ch.pendingNote = ns.note;
    ch.retrigOn = 1;
    ch.eventCounter = 1;
    return;
  }
  if (p != 0) {
    if (x == 8) return;
    ch.retrigVolumeCode = x;
    ch.eventTicks = y;
  }
  ch.retrigOn = 1;
}

void SetEnvelopePosition(int channel, uint8_t p) {
  const ChannelState& ch = replay->channel[channel];
  if (ch.instrument >= kMaxInstruments) return;
  const Instrument& in = song->instruments[ch.instrument];
  if (!(in.volumeFlags & kEnvelopeOn)) return;
  uint8_t points = in.volumePoints > kEnvelopePoints ? kEnvelopePoints : in.volumePoints;
  // A point number past the end selects the last point: with 5 points, 9 becomes 4. Each point
  // takes 4 bytes, its tick first, so point 4 is read at offset 16.
  if (p >= points) {
    if (points == 0) return;
    p = uint8_t(points - 1);
  }
  // The position is a point number, not a tick.
  replay->channel[channel].volumeEnvelopeTick = platform::PeekW(platform::Offset(in.volumeEnvelope, uint16_t(4 * p)));
}

void ExtendedRowEffect(int channel, uint8_t p, NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  uint8_t y = p & 0x0F;
  switch (p >> 4) {
    case 0x1: FineSlide(channel, int16_t(4 * OwnMemory(y, ch.finePortaUpMemory)), ns); break;
    case 0x2: FineSlide(channel, int16_t(-4 * OwnMemory(y, ch.finePortaDownMemory)), ns); break;
    case 0x3: ch.glissando = y & 1; break;
    case 0x5: SetFinetune(ns.sample, y); break;
    case 0x6:
      if (song->rules.channelLoops || song->rules.songLoop) return TrackerPatternLoop(channel, y);
      PatternLoop(y);
      break;
    case 0x9: Retrigger(channel, y, ns); break;
    case 0xA: ch.channelVolume = LimitVolume(ch.channelVolume + FineVolumeStep(ch, y, ch.fineVolumeUpMemory)); break;
    case 0xB: ch.channelVolume = LimitVolume(ch.channelVolume - FineVolumeStep(ch, y, ch.fineVolumeDownMemory)); break;
    case 0xC:
      ch.noteCutOn = 1;
      ch.noteCutCounter = 1;
      ch.noteCutTick = y;
      break;
    case 0xE:
      // Under this rule EE0 is ignored and so is a delay while one is active. Otherwise the latest
      // delay replaces the one before.
      if (song->rules.firstDelayWins && (y == 0 || replay->patternDelayActive)) break;
      replay->patternDelayActive = 1;
      replay->patternDelayLength = song->rules.delayOnceMore ? uint8_t(y + 1) : y;
      replay->patternDelayCount = 1;
      break;
    default: break;  // E0, E4, E7, E8, EF: no effect; ED is the row reader's
  }
}

}  // namespace

// Runs one effect for one channel on the row tick. Volume column entries come through here too, by
// way of MapVolumeColumn, so a row can call it more than once for a channel, and ns may be changed
// by E9.
void ApplyRowEffect(int channel, uint8_t effect, uint8_t p, NoteAndSample& ns) {
  ChannelState& ch = replay->channel[channel];
  uint8_t x = p >> 4, y = p & 0x0F;
  if (RealNote(ns.note) && ns.sample != kNoSample) {
    if (ch.arpeggioOn) {
      ch.arpeggioOn = 0;
      // Arpeggio and vibrato move the sounding pitch away from ch.pitch, so stopping them has to
      // put it back; clearing the flag alone would leave the voice off its note.
      ApplyPitch(channel, ch.pitch);
    }
    if (ch.vibratoOn) {
      ch.vibratoOn = 0;
      ApplyPitch(channel, ch.pitch);
    }
    ch.tremoloOn = 0;
    ch.tremorOn = 0;
  }
  if (eventFlags->volumeSet) ch.tremoloBaseVolume = ch.channelVolume;

  switch (effect) {
    case kFxArpeggio:
      if (!song->rules.s3mEffects) StartArpeggio(ch, p);
      break;
    case kFxArpeggioMemory: StartArpeggio(ch, p == 0 && song->rules.s3mEffects ? ch.lastParameter : p); break;
    case kFxPortaUp:
      p = PortamentoStep(ch, p, ch.portaUpMemory);
      ch.portaDown = 0;
      ch.portaUpperLimit = replay->upperPitchLimit;
      SetUpPortamento(channel, p, ns);
      break;
    case kFxPortaDown:
      p = PortamentoStep(ch, p, ch.portaDownMemory);
      ch.portaDown = 1;
      ch.portaLowerLimit = replay->lowerPitchLimit;
      SetUpPortamento(channel, p, ns);
      break;
    case kFxTonePorta:
      if (p != 0) ch.tonePortaStep = uint16_t(4 * p);
      SetUpTonePortamento(channel, ns);
      break;
    case kFxVibrato: StartVibrato(ch, p, uint8_t(4 * y), ns); break;
    case kFxFineVibrato: StartVibrato(ch, p, y, ns); break;
    case kFxTonePortaVolumeSlide:
      if (SetUpVolumeSlide(ch, p)) SetUpTonePortamento(channel, ns);
      break;
    case kFxVibratoVolumeSlide:
      ch.vibratoEnding = 0;
      // Resumes with the stored speed, depth and position, as the parameter belongs to the volume
      // slide.
      ch.vibratoOn = 1;
      SetUpVolumeSlide(ch, p);
      break;
    case kFxTremolo:
      // S3M rules take both digits as they come, zeros included. The other branch keeps the speed
      // on a zero high digit, and keeps both values on a zero parameter.
      if (song->rules.s3mEffects) {
        if (p == 0) p = ch.lastParameter;
        ch.tremoloSpeed = p >> 4;
        ch.tremoloDepth = p & 0x0F;
      } else if (p != 0) {
        if (x) ch.tremoloSpeed = x;
        ch.tremoloDepth = y;
      }
      ch.tremoloOn = 1;
      ch.arpeggioOn = ch.vibratoOn = ch.tremorOn = 0;
      if (RealNote(ns.note)) ch.tremoloPosition = 0;
      break;
    case kFxSetPanning: SetPanning(channel, p); break;
    case kFxSampleOffset:
      // 900 keeps the last offset of any channel; S3M repeats the channel's last parameter.
      if (song->rules.st3Memory) {
        ch.sampleOffsetMemory = p = p != 0 ? p : ch.sampleOffsetMemory;  // ST3: O has a memory of its own
        replay->sampleOffset = uint16_t(256 * p);
      } else if (p != 0 || song->rules.s3mEffects) {
        replay->sampleOffset = uint16_t(256 * (p != 0 ? p : ch.lastParameter));
      }
      break;
    case kFxVolumeSlide: SetUpVolumeSlide(ch, p); break;
    case kFxPositionJump:
      PositionJump(p);
      ForgetCarriedRow();
      break;
    case kFxSetVolume: ch.channelVolume = LimitVolume(p); break;
    case kFxPatternBreak:
      // The digits are read as decimal: 25 hex means row 25, not 37. The largest result, 165,
      // still fits a byte, and BreakToNextOrder checks it against the pattern.
      BreakToNextOrder(uint8_t(10 * x + y));
      ForgetCarriedRow();
      break;
    case kFxExtended: ExtendedRowEffect(channel, p, ns); break;
    case kFxSpeedTempo:
      // From 32 up the value is a tempo, below that a speed; with vblankSpeeds all values are
      // speeds. Zero changes nothing.
      if (p >= 32 && !song->rules.vblankSpeeds) {
        SetTempo(p);
        if (song->rules.speedTempoResets) replay->speed = kDefaultSpeed;
      } else if (p != 0) {
        replay->speed = std::min(p, song->rules.highestSpeed);
        if (song->rules.speedTempoResets) SetTempo(kDefaultTempo);
      }
      break;
    // Unlike E1 and E2, these are not multiplied by 4, so a unit here is a quarter of one there.
    case kFxExtraFinePortaDown: FineSlide(channel, int16_t(-OwnMemory(p, ch.extraFineDownMemory)), ns); break;
    case kFxExtraFinePortaUp: FineSlide(channel, int16_t(OwnMemory(p, ch.extraFineUpMemory)), ns); break;
    case kFxTremor:
      ch.tremorOffTicks = y;
      ch.tremorOnTicks = x;
      ch.tremorOn = 1;
      ch.tremorCounter = 0;
      ch.tremorPhase = 0;
      ch.arpeggioOn = ch.vibratoOn = ch.tremoloOn = 0;
      break;
    case kFxSetSpeed:
      if (p != 0) replay->speed = p;
      replay->otherSpeed = 0;
      break;
    case kFxAlternateSpeeds:
      replay->speed = x;
      replay->otherSpeed = y;
      break;
    case kFxSetTempo:
      if (p != 0) SetTempo(p);
      break;
    case kFxMultiRetrig: MultiRetrigger(channel, p, ns); break;
    case kFxSetGlobalVolume: replay->globalVolume = LimitVolume(p); break;
    case kFxNoteAction: SetNoteAction(p); break;
    case kFxSetPanning4Bit: song->channelPan[channel] = Pan4Bit(p); break;
    case kVolumeColumnVibratoSpeed: ch.vibratoSpeed = p; break;
    case kVolumeColumnVibrato:
      ch.vibratoDepth = p;
      ch.vibratoOn = 1;
      ch.vibratoEnding = 0;
      ch.arpeggioOn = ch.tremoloOn = ch.tremorOn = 0;
      break;
    case kFxGlobalVolumeSlide:
      if (p == 0) p = ch.lastParameter;
      x = p >> 4;
      y = p & 0x0F;
      if (x && y) break;
      replay->globalSlideUp = x != 0;
      replay->globalSlideStep = x ? x : y;
      replay->globalSlideActive = 1;
      break;
    case kFxPanningSlide:
      if (p == 0) p = ch.lastParameter;
      x = p >> 4;
      y = p & 0x0F;
      if (x && y) break;
      ch.panSlideRight = x != 0;
      ch.panSlideLeft = x == 0;
      ch.panSlideStep = x ? x : y;
      break;
    case kFxSetEnvelopePosition: SetEnvelopePosition(channel, p); break;
    default:
      ItRowEffect(channel, effect, p);
      ItVolumeRowEffect(channel, effect, p);
      break;
  }
}

// Turns a column entry into an ordinary effect: the high digit picks it, the low digit is moved to
// where that effect expects it. 65 becomes a volume slide of 05, down by 5, and 75 becomes 50, up
// by 5.
void MapVolumeColumn(int channel, uint8_t v, NoteAndSample& ns) {
  uint8_t z = v & 0x0F;
  // FT2: the column's fine volume slides set EAx's and EBx's memories, but a zero slides by nothing.
  if (z == 0 && song->rules.ownSlideMemories && ((v >> 4) == 0x8 || (v >> 4) == 0x9)) return;
  switch (v >> 4) {
    case 0x6: ApplyRowEffect(channel, kFxVolumeSlide, z, ns); break;
    case 0x7: ApplyRowEffect(channel, kFxVolumeSlide, uint8_t(z << 4), ns); break;
    case 0x8: ApplyRowEffect(channel, kFxExtended, uint8_t(0xB0 | z), ns); break;
    case 0x9: ApplyRowEffect(channel, kFxExtended, uint8_t(0xA0 | z), ns); break;
    case 0xA: ApplyRowEffect(channel, kVolumeColumnVibratoSpeed, z, ns); break;
    case 0xB: ApplyRowEffect(channel, kVolumeColumnVibrato, z, ns); break;
    case 0xC: ApplyRowEffect(channel, kFxSetPanning4Bit, z, ns); break;
    case 0xD: ApplyRowEffect(channel, kFxPanningSlide, z, ns); break;
    case 0xE: ApplyRowEffect(channel, kFxPanningSlide, uint8_t(z << 4), ns); break;
    // The digit counts in sixteenths of the full range: F3 becomes parameter 30 hex, a step of 4 ×
    // 48 = 192.
    case 0xF: ApplyRowEffect(channel, kFxTonePorta, uint8_t(z << 4), ns); break;
    default: break;  // 0x51..0x5F: no effect
  }
}

// Ends a pattern loop first, even if the break itself is then refused. A loop jump or an earlier
// break on the row wins. After a position jump the order is already the right one; otherwise it is
// the next, or 0 after the last unless songEndMode is 1.
void BreakToNextOrder(uint8_t row) {
  replay->loopActive = replay->loopStartSet = 0;
  replay->loopCount = 0;
  if (replay->loopJumpDone || replay->breakDone) return;
  int from;
  if (replay->jumpDone) {
    from = replay->orderPosition;
  } else if (replay->orderPosition < song->lastOrder) {
    from = replay->orderPosition + 1;
  } else if (replay->songEndMode == 1) {
    return;
  } else {
    from = 0;
  }
  int found = FindPlayableOrder(from);
  if (found < 0) return;
  // A break past the target pattern's end lands on its first row: the walk stays inside it.
  uint8_t last = song->hasInstruments ? song->orderLastRow[found] : 63;
  if (row > last) row = 0;
  replay->row = row;
  EnterOrder(uint8_t(found));
  // The order must have been entered first, since the walk over the skipped rows starts from its
  // pattern.
  SkipRows(row);
  replay->breakDone = 1;
}

}  // namespace zrv
