// The replayer's core: reading a packed row, setting up each event's instrument, sample and volume,
// starting notes on the voices, and moving through the order list.
#include "platform/machine.h"
#include "player/load/s3m_commands.h"
#include "player/mix/mixer.h"
#include "player/mix/voice_filter.h"
#include "player/replay/it_auto_vibrato.h"
#include "player/replay/it_effects.h"
#include "player/replay/it_fade.h"
#include "player/replay/it_note_actions.h"
#include "player/replay/it_pitch.h"
#include "player/replay/it_row_effects.h"
#include "player/replay/it_sustain_loop.h"
#include "player/replay/it_vibrato.h"
#include "player/replay/it_voice.h"
#include "player/replay/it_volumes.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"

namespace zrv {

// Outside XmRules, and for a sample file, an order has 64 rows, 0 to 63.
uint8_t LastRowOf(uint8_t order) { return XmRules() && !song->isSampleFile ? song->orderLastRow[order] : 63; }

namespace {

// Packed note bytes are doubled notes; bytes past note 119 are no note.
uint8_t DecodeNote(uint8_t b) {
  // The special bytes must be caught before the halving, which would turn them into other values.
  // An ordinary byte of 120 becomes note 60, while 240 halves to 120 and is no note.
  if (b == kKeyOff || b == kNoNote) return b;
  if (b == kItNoteCut && song->format == ModuleKind::It) return b;
  uint8_t n = b >> 1;
  return n < kNoteCount ? n : kNoNote;
}
// 0xFF has to pass through whole: halved it would be 127 and look like an index. A byte of 6 gives
// 3.
uint8_t DecodeIndex(uint8_t b) { return b == 0xFF ? 0xFF : uint8_t(b >> 1); }

// Null when the channel's instrument number is out of range, so callers must test the result.
const Instrument* ChannelInstrument(const ChannelState& ch) {
  return ch.instrument < kMaxInstruments ? &song->instruments[ch.instrument] : nullptr;
}

void ResetChannel(int c) {
  ChannelState& ch = replay->channel[c];
  ChannelState fresh;
  // Fields without a start value keep what they held.
  fresh.fadeLevel = ch.fadeLevel;
  fresh.volumeSlideDown = ch.volumeSlideDown;
  fresh.volumeSlideStep = ch.volumeSlideStep;
  fresh.tremoloBaseVolume = ch.tremoloBaseVolume;
  fresh.tremorCounter = ch.tremorCounter;
  fresh.tremorOnTicks = ch.tremorOnTicks;
  fresh.tremorOffTicks = ch.tremorOffTicks;
  fresh.arpeggioStep = ch.arpeggioStep;
  fresh.arpeggioParameter = ch.arpeggioParameter;
  fresh.panSlideStep = ch.panSlideStep;
  fresh.eventCounter = ch.eventCounter;
  fresh.noteCutCounter = ch.noteCutCounter;
  fresh.noteCutTick = ch.noteCutTick;
  // The limits and the global volume are copied from replay, so ResetReplayState has to settle
  // them before it resets the channels.
  fresh.pitch = replay->lowerPitchLimit;
  fresh.noteGlobalVolume = replay->globalVolume;
  fresh.portaUpperLimit = replay->upperPitchLimit;
  fresh.portaLowerLimit = replay->lowerPitchLimit;
  // Zero passes RetriggerVoice's range test on pendingInstrument, so that method also looks at
  // ch.note to see whether a note was ever played.
  fresh.pendingNote = fresh.pendingInstrument = 0;
  fresh.pendingVolume = 0;
  ch = fresh;
}

void ResetVoice(int c) {
  Voice& v = mix->voice[c];
  v = Voice{};
  // These bits follow song-wide settings. TakeSample later replaces only the 16-bit one, by the
  // sample that starts.
  v.mode = uint16_t((StereoOutput() ? kModeStereo : 0) | (sampleStore->xms ? kModeFlat : 0) |
                    (song->all16Bit ? kMode16Bit : 0));
  v.sampleIndex = 0xFF;
  ClearVoiceFilter(c);
}

// The end of the order list: a restart from entry 0 in mode 2, otherwise the song ends.
void EndOfOrderList() {
  int first = replay->songEndMode == 2 ? FindPlayableOrder(0) : -1;
  if (first >= 0) {
    replay->songEnded = 0;
    replay->row = 0;
    EnterOrder(uint8_t(first));
    if (song->rules.loopStartCarries) StartAtCarriedRow();
    replay->repeat.arrivedByJump = 1;
    return;
  }
  // With lastRowPlays the end is put off: RowTick sees endAfterRow when the next row is due, so
  // the last row keeps its ticks. Otherwise the replay halts at once.
  if (replay->lastRowPlays) {
    replay->endAfterRow = 1;
    return;
  }
  EndSong();
}

// One entry's flag byte and fields; returns false at the row's end.
struct Entry {
  uint8_t channel = 0;
  uint8_t note = kNoNote;
  uint8_t instrument = kNoInstrument;
  uint16_t volume = kNoVolume;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

// Moves 'at' past everything it reads, the zero byte that ends a row included, so after false it
// stands at the start of the next row.
bool ReadEntry(uint32_t& at, Entry& e) {
  uint8_t flag = PatternByte(at);
  at = PatternAdvance(at, 1);
  uint8_t high = 0;
  // In IT songs this byte is a prefix that shifts the entry into the upper channels. The real flag
  // byte follows it, and low bits of 5 then mean channel kMaxChannels + 5.
  if (flag == kPackedHighChannels && song->format == ModuleKind::It) {
    high = kMaxChannels;
    flag = PatternByte(at);
    at = PatternAdvance(at, 1);
  }
  if (flag == 0) return false;
  // The callers reuse one Entry for the whole row, so fields the flag byte does not announce must
  // not keep the values of the entry before.
  e = Entry{};
  e.channel = uint8_t(high + (flag & kPackedChannelMask));
  if (flag & kPackedNote) {
    e.note = DecodeNote(PatternByte(at));
    e.instrument = DecodeIndex(PatternByte(PatternAdvance(at, 1)));
    at = PatternAdvance(at, 2);
  }
  if (flag & kPackedVolume) {
    e.volume = PatternByte(at);
    at = PatternAdvance(at, 1);
  }
  if (flag & kPackedEffect) {
    e.effect = PatternByte(at);
    e.parameter = PatternByte(PatternAdvance(at, 1));
    at = PatternAdvance(at, 2);
  }
  return true;
}

// A row holds at most one entry per channel.
int EntriesPerRow() { return song->format == ModuleKind::It ? kMaxItChannels : kMaxChannels; }

// ST3's commands that share the channel's one memory (D E F I J K L Q R S).
bool SharesSt3Memory(uint8_t effect) {
  switch (effect) {
    case kFxS3mVolumeSlide:
    case kFxS3mPortaDown:
    case kFxS3mPortaUp:
    case kFxS3mSpecial:
    case kFxTremor:
    case kFxArpeggioMemory:
    case kFxVibratoVolumeSlide:
    case kFxTonePortaVolumeSlide:
    case kFxMultiRetrig:
    case kFxTremolo: return true;
    default: return false;
  }
}

// ST3: a zero info byte of a command with the shared memory takes it, any other sets it; D, E, F
// and S are decoded from the info byte so found.
Entry RecallSt3Memory(Entry e) {
  ChannelState& ch = replay->channel[e.channel];
  // O sets the shared memory too, but recalls only its own.
  if (e.effect == kFxSampleOffset && e.parameter != 0) ch.lastParameter = e.parameter;
  if (!SharesSt3Memory(e.effect)) return e;
  if (e.parameter != 0) {
    ch.lastParameter = e.parameter;
  } else {
    e.parameter = ch.lastParameter;
  }
  // Decoding has to wait for the recall, since a zero info byte says nothing about which form is
  // meant: D00 after D04 is decoded as D04.
  S3mEffect decoded = DecodeS3mCommand(e.effect, e.parameter);
  e.effect = decoded.type;
  e.parameter = decoded.parameter;
  return e;
}

// Turns a cell into sound in a fixed order. The effect memory is resolved first, then SetUpEvent
// resets eventFlags and picks note and sample, ApplyRowEffect works on that result, and StartNote
// acts on the flags and the note.
void PlayEntry(Entry e) {
  ChannelState& ch = replay->channel[e.channel];
  if (IsItCommand(e.effect)) {
    const S3mEffect it = RecallItCommand(e.channel, e.effect, e.parameter);
    e.effect = it.type;
    e.parameter = it.parameter;
  }
  if (song->rules.st3Memory) {
    e = RecallSt3Memory(e);
  } else if (e.parameter != 0) {
    ch.lastParameter = e.parameter;
  }
  // A delayed note is only stored here; NoteDelay sets it up and starts it on an effect tick. With
  // 0xD3 the counter starts at 1 and the limit is 3, so two effect ticks count and the third plays
  // the note. 0xD0 and 0xD1 both play it on the first effect tick.
  if (e.effect == kFxExtended && (e.parameter >> 4) == 0xD) {
    ch.pendingInstrument = e.instrument;
    ch.pendingNote = e.note;
    ch.pendingVolume = e.volume;
    ch.noteDelayOn = 1;
    ch.eventCounter = 1;
    ch.eventTicks = e.parameter & 0x0F;
    return;
  }
  NoteAndSample ns = SetUpEvent(e.channel, e.note, e.instrument, e.volume, e.effect);
  ApplyRowEffect(e.channel, e.effect, e.parameter, ns);
  StartNote(e.channel, ns.note, ns.sample, e.effect);
  if (song->format == ModuleKind::It) FinishNoteActions(e.channel);
}

// A note restarts the envelopes and the fade-out and ends a key-off; in FT2 only with an instrument.
bool EnvelopesRestart() { return !song->rules.instrumentRestartsEnvelopes || eventFlags->instrumentGiven; }

}  // namespace

// With xms an address is linear; otherwise it packs a segment in the high word and an offset in
// the low one.
uint8_t PatternByte(uint32_t address) {
  if (sampleStore->xms) return *platform::LinearPtr(address, 1);
  return platform::PeekB(FarFromAddress(address));
}

// Pattern addresses must be stepped through this method and not by plain addition, because a
// segmented one has to be moved as a far pointer.
uint32_t PatternAdvance(uint32_t address, uint32_t bytes) {
  if (sampleStore->xms) return address + bytes;
  return FarAddress(platform::Offset(FarFromAddress(address), uint16_t(bytes)));
}

void ReplayReset() {
  *replay = ReplayState{};
  *eventFlags = EventFlags{};
}

// Finds the sample for an instrument and note, stores it in the channel and updates the panning
// with it. When the number is out of range it returns kNoSample before writing, so the channel
// keeps its former sample.
uint8_t SelectSample(int channel, uint8_t instrument, uint8_t note) {
  if (instrument >= kMaxInstruments) return kNoSample;
  ChannelState& ch = replay->channel[channel];
  uint8_t result;
  if (XmRules()) {
    const Instrument& in = song->instruments[instrument];
    result = DecodeIndex(in.firstSample);
    const int mapNotes = song->format == ModuleKind::It ? kNoteCount : kSampleMapNotes;
    // Without a sample map, or for a note past its end, the instrument's first sample stands.
    if (in.firstSample != kNoSample && !(in.sampleMap == kNoSampleMap) && note < mapNotes) {
      result = DecodeIndex(platform::PeekB(platform::Offset(in.sampleMap, note)));
    }
  } else {
    result = instrument;
  }
  if (result >= kMaxSamples) return kNoSample;
  ch.sample = result;
  if (song->format == ModuleKind::It) {
    ItNoteVolumesAndPans(channel, instrument, note, result);
  } else if (XmRules() && !song->samples[result].keepsChannelPan) {
    // Centres the panning and halves it: 0 gives -64, 128 gives 0 and 255 gives 63.
    song->channelPan[channel] = (int32_t(song->samples[result].panning) - 128) >> 1;
  }
  return result;
}

// Resolves a cell into the note and sample to play, writes instrument and volume to the channel,
// and leaves in eventFlags what StartNote and the envelope rules need. It runs on the row tick
// from PlayEntry and later from NoteDelay, so flags of an earlier event are cleared first.
NoteAndSample SetUpEvent(int channel, uint8_t n, uint8_t i, uint16_t v, uint8_t e) {
  ChannelState& ch = replay->channel[channel];
  replay->newNoteFineSlidePending = 0;
  *eventFlags = EventFlags{};
  if (song->format == ModuleKind::It) KeepChannelBeforeEvent(channel);
  if (n == kItNoteCut && song->format == ModuleKind::It) n = ItNoteCut(ch);

  // Under XmRules a tone portamento, a volume byte from 0xF0 up or a key-off keeps the instrument
  // that is playing. If the channel has 2 and the cell names 5, it stays 2, yet instrumentGiven is
  // still set below, so the sample's volume is loaded again.
  if (XmRules() && ch.instrument != kNoInstrument && i != kNoInstrument &&
      (e == kFxTonePorta || (v != kNoVolume && v >= 0xF0) || n == kKeyOff)) {
    i = ch.instrument;
  }
  if (i != kNoInstrument) {
    // Outside XM an instrument alone, naming another instrument, restarts the last note with it.
    if (!XmRules() && n == kNoNote && i != ch.instrument) n = ch.note;
    ch.instrument = i;
    eventFlags->instrumentGiven = 1;
  } else if (e == kFxMultiRetrig) {
    // A retrigger without a note of its own repeats the channel's last one.
    if (n == kKeyOff || n == kNoNote) n = ch.note;
    i = ch.instrument;
  } else if (RealNote(n)) {
    // A note alone takes the channel's instrument but leaves instrumentGiven off, so the volume is
    // not reloaded from the sample.
    i = ch.instrument;
  }

  // The sample is looked up by the note as written. ItPlayedNote and the relative note change only
  // ns.note, afterwards.
  uint8_t s = SelectSample(channel, i, n);
  NoteAndSample ns{n, s};
  if (song->format == ModuleKind::It) ns.note = ItPlayedNote(i, n);

  // Under this rule RowTick lets a portamento run on from row to row, so a new note, or a key-off,
  // is what ends it.
  if (song->rules.continuousSlides && n != kNoNote) {
    ch.vibratoEnding = 1;
    ch.portaOn = 0;
  }
  if (eventFlags->instrumentGiven) {
    // The sample's volume is loaded before the volume column is read, so a volume in the cell
    // wins. An instrument without a usable sample gives 0.
    ch.channelVolume = s != kNoSample ? uint8_t(song->samples[s].volume) : 0;
    eventFlags->volumeSet = 1;
  }
  if (v != kNoVolume) {
    if (song->rules.itEffects) {
      ItVolumeColumn(channel, uint8_t(v), ns);
    } else if (XmRules()) {
      // Bytes 0x10 to 0x50 set volume 0 to 64, so 0x30 gives 32. Higher ones are volume column
      // commands, and those below 0x10 do nothing.
      if (v >= 0x10 && v <= 0x50) {
        ch.channelVolume = uint8_t(v - 0x10);
        eventFlags->volumeSet = 1;
      } else if (v > 0x50) {
        MapVolumeColumn(channel, uint8_t(v), ns);
      }
    } else {
      // A volume above 64 becomes 0, not 64.
      ch.channelVolume = v > 64 ? 0 : uint8_t(v);
      eventFlags->volumeSet = 1;
    }
  }
  if (XmRules() && eventFlags->startSample && RealNote(ns.note) && s != kNoSample && song->format != ModuleKind::It) {
    // Added in int so that both ends can be limited before narrowing: note 118 with a relative
    // note of 5 gives 123, which is held at 119.
    int note = ns.note + song->samples[s].relativeNote;
    ns.note = uint8_t(note < 0 ? 0 : note > kNoteCount - 1 ? kNoteCount - 1 : note);
  }
  if (RealNote(ns.note) && EnvelopesRestart()) ch.keyReleased = 0;
  if (RealNote(ns.note)) ItNoteStarts(channel, e, v);

  // A key-off is handed on as no note, so StartNote ignores it. Outside XmRules the voice stops at
  // once. Under them it stops only if the channel has an instrument, its volume envelope is off,
  // and neither key-off rule lets the note go on.
  if (e == kFxKeyOffAtTick || ns.note == kKeyOff) {
    ns.note = kNoNote;
    if (XmRules()) {
      ch.keyReleased = 1;
      ch.volumeEnvelopeHeld = ch.panningEnvelopeHeld = 0;
      const Instrument* in = ChannelInstrument(ch);
      if (!in || (in->volumeFlags & kEnvelopeOn)) return ns;  // envelope and fadeout end the note
      if (song->rules.keyOffPlaysOn) return ns;
      if (song->rules.keyOffKeepsVoice) {
        // FT2 mutes the note, unless the cell sets a volume, and lets it run on and fade.
        if (!eventFlags->volumeSet) ch.channelVolume = 0;
        return ns;
      }
    }
    StopVoice(channel);
  }
  return ns;
}

// Silences the voice for good, unlike HoldVoice, which leaves it active: the position goes to the
// end, looping is switched off, and a new start is needed to hear it again.
void StopVoice(int channel) {
  Voice& v = mix->voice[channel];
  v.step = 0;
  ClearRamp(v);
  v.position = v.endAddress;
  v.loopMode = 0;
  v.active = 0;
}

namespace {

// The voice takes the channel's sample: width, loop, segment and end. Returns the start address.
uint32_t TakeSample(int channel, uint8_t effect) {
  const ChannelState& ch = replay->channel[channel];
  Voice& v = mix->voice[channel];
  // The sample number is replaced here, so a caller that needs the previous one must save it
  // first.
  v.sampleIndex = StartingSample(ch);
  const SampleHeader& s = song->samples[v.sampleIndex];
  v.mode = uint16_t((v.mode & ~kMode16Bit) | (s.bits != 8 ? kMode16Bit : 0));
  v.loopMode = uint8_t(s.loopMode);
  uint32_t start = s.address;
  // With loopOnly a sample of loop mode 1 begins at its loop start, and a sample offset counts
  // from there.
  const bool fromLoop = song->rules.loopOnly && s.loopMode == 1;
  if (effect == kFxSampleOffset || fromLoop) {
    // Addresses count bytes, so the offset is doubled for 16-bit samples: 0x300 becomes 0x600.
    uint32_t offset = effect == kFxSampleOffset ? uint32_t(replay->sampleOffset) << (s.bits != 8 ? 1 : 0) : 0;
    if (effect == kFxSampleOffset && song->rules.itEffects) offset = ItSampleOffsetBytes(ch, s);
    if (fromLoop) offset += uint32_t(s.loopStart);
    if (sampleStore->xms) {
      start = start + offset >= s.endAddress ? s.endAddress : start + offset;
    } else {
      // Only the offset word moves; a carry out of it also ends at the sample's end.
      uint32_t moved = (start & 0xFFFF) + offset;
      uint16_t end = uint16_t(s.endAddress);
      uint16_t o = moved > 0xFFFF || uint16_t(moved) >= end ? end : uint16_t(moved);
      start = (start & 0xFFFF0000) | o;
    }
  }
  v.sampleSegment = uint16_t(start >> 16);
  v.endAddress = s.endAddress;
  return start;
}

// In segmented storage the position's low word is the offset and its high word the fraction, while
// the segment is kept in sampleSegment. Masking the start address therefore also zeroes the
// fraction.
uint32_t VoicePosition(uint32_t start) { return sampleStore->xms ? start : (start & 0xFFFF); }

// Samples of 4 bytes or fewer are not loaded in the formats without instruments: no address is
// ever 0, and such a sample must not be read, so a voice asked to play one falls silent.
bool SampleLoaded(uint8_t sample) { return song->samples[sample].address != 0; }

}  // namespace

// Last step of an event, working from the flags SetUpEvent reset. With restartVoice the note
// begins anew. Without it the pitch is left alone, and a voice that is still active moves over to
// the new sample if startSample is set.
void StartNote(int channel, uint8_t n, uint8_t s, uint8_t e) {
  if (!RealNote(n) || s == kNoSample) return;
  ChannelState& ch = replay->channel[channel];
  Voice& v = mix->voice[channel];
  // This must come before ch.note, the pitch and the voice are overwritten, while they still
  // describe the sounding note.
  if (eventFlags->restartVoice && song->format == ModuleKind::It) PushBackSoundingNote(channel, n);
  ch.note = n;
  if (eventFlags->restartVoice) {
    if (song->rules.noteGlobalVolume) ch.noteGlobalVolume = replay->globalVolume;
    ch.slidSinceNote = 0;
    RestartAutoVibrato(ch);
    uint16_t pitch = NotePitch(channel, n);
    // SetUpEvent clears the pending mark for each event, so a fine slide left by an earlier one
    // cannot shift this note.
    if (replay->newNoteFineSlidePending) pitch = uint16_t(pitch + replay->newNoteFineSlide);
    ch.pitch = pitch;
    ApplyPitch(channel, pitch);
    if (mix->interpolationEnabled) v.deltaLeft = v.deltaRight = 0;
  }
  if (EnvelopesRestart()) {
    ch.fadeLevel = 65535;
    if (song->format == ModuleKind::It) ItEnvelopesRestart(channel);
    RestartEnvelopes(ch);
  }
  if (!eventFlags->startSample || ch.sample >= kMaxSamples) return;
  if (!SampleLoaded(ch.sample)) return StopVoice(channel);

  // Saved because TakeSample overwrites it, and the old sample's start is needed below.
  uint16_t previous = v.sampleIndex;
  uint32_t start = TakeSample(channel, e);
  if (eventFlags->restartVoice) {
    v.position = VoicePosition(start);
    v.fraction = 0;
    v.active = 1;
    return;
  }
  // A tone portamento that names an instrument: the voice goes on at the same place of the new sample.
  if (!v.active) return;
  // Segmented: the offset word stays as it is and is only held to the new sample's end; the high
  // word with the fraction is untouched.
  if (!sampleStore->xms) {
    uint16_t end = uint16_t(v.endAddress);
    if (uint16_t(v.position) > end) v.position = (v.position & 0xFFFF0000) | end;
    return;
  }
  if (previous >= kMaxStoredSamples) return;
  uint32_t oldStart = song->samples[previous].address;
  if (v.position < oldStart) return;
  // Flat: the distance from the old start is carried over. At 1500 in a sample from 1000, a new
  // one from 8000 goes on at 8500, or at its end if that comes first.
  uint32_t moved = start + (v.position - oldStart);
  v.position = moved > v.endAddress ? v.endAddress : moved;
}

// Starts the voice over without touching envelopes or fade-out. Here pendingInstrument is used as
// a sample number, whereas a delayed note passes it to SetUpEvent as an instrument.
void RetriggerVoice(int channel) {
  ChannelState& ch = replay->channel[channel];
  if (ch.note == kNoNote || ch.pendingInstrument >= kMaxSamples) return;  // never played a note
  if (!SampleLoaded(ch.pendingInstrument)) return StopVoice(channel);
  Voice& v = mix->voice[channel];
  ch.sample = ch.pendingInstrument;
  ch.pitch = NotePitch(channel, ch.pendingNote);
  ApplyPitch(channel, ch.pitch);
  if (mix->interpolationEnabled) v.deltaLeft = v.deltaRight = 0;
  uint16_t mode = v.mode;
  uint32_t start = TakeSample(channel, kFxNone);
  v.mode = mode;  // the width stays as the note start set it
  // The position fraction stays: flat storage keeps it apart, segmented in the high word.
  v.position = sampleStore->xms ? start : (v.position & 0xFFFF0000) | (start & 0xFFFF);
  v.active = 1;
}

void EndSong() {
  replay->songEnded = 1;
  replay->replayHalted = 1;
}

// The search includes both 'from' and lastOrder, skips entries without a pattern, and returns -1
// when none is left.
int FindPlayableOrder(int from) {
  for (int o = from; o <= song->lastOrder; ++o) {
    if (song->orderPattern[o] != kNoPattern) return o;
  }
  return -1;
}

// The entry must have a pattern, since its address is taken unchecked; the callers here get it
// from FindPlayableOrder. The row is left to the caller.
void EnterOrder(uint8_t order) {
  if (song->rules.songLoop) replay->songLoop.row = 0;
  replay->orderPosition = order;
  replay->patternPointer = replay->patternStart = song->orderPattern[order];
}

// Packed rows vary in length, so they can only be skipped by reading them. The loop must count
// entries exactly as RowTick does, or the two would disagree on where a row ends.
void SkipRows(uint8_t rows) {
  Entry e;
  for (int r = 0; r < rows; ++r) {
    for (int n = 0; n < EntriesPerRow() && ReadEntry(replay->patternPointer, e); ++n) {
    }
  }
}

// Has to run before ResetReplayState, which copies the global volume into the channels and, with
// frameTicks, the speed into tickInRow.
void TakeSongStartValues() {
  replay->speed = song->initialSpeed;
  replay->otherSpeed = 0;
  replay->tempo = song->initialTempo;
  replay->globalVolume = song->globalVolume;
}

void ResetReplayState() {
  if (replay->masterVolume > 64) replay->masterVolume = 64;
  replay->row = 0;
  int first = song->isSampleFile ? -1 : FindPlayableOrder(0);
  replay->nothingToPlay = first < 0;
  if (first >= 0) {
    EnterOrder(uint8_t(first));
  } else {
    replay->orderPosition = 0;
    replay->patternPointer = replay->patternStart = 0;
  }
  tickClock->tickCounter = 1;
  tickClock->blockPass = 1;
  replay->tickInRow = 1;
  if (song->rules.frameTicks) {  // the first row is read on the first tick, at frame 0
    replay->tickInRow = replay->speed;
    tickClock->framesLeft = 0;
  }
  replay->readRow = 1;
  replay->patternDelayActive = replay->loopActive = replay->loopStartSet = replay->loopCount = 0;
  replay->songEnded = replay->globalSlideActive = 0;
  replay->itExtraTicks = 0;
  replay->repeat.playsLeft = replay->repeat.plays;
  replay->repeat.arrivedByJump = 0;
  replay->repeat.rowsPlayed.reset();
  replay->repeat.states.Clear();
  replay->repeat.loopIds.Clear();
  replay->repeat.jumpArrivals = 0;
  replay->repeat.cycle = SongCycle{};
  replay->endAfterRow = 0;

  if (song->linearFrequencies) {
    replay->lowerPitchLimit = 0;
    replay->upperPitchLimit = kLinearUpperPitch;
  } else if ((song->rules.c4SpeedPeriods && song->amigaLimits) || song->rules.protrackerPeriods) {
    // Pitch is the base minus the period, so the longest period gives the lower limit.
    replay->lowerPitchLimit = kAmigaPitchBase - 3424;  // period of note 36
    replay->upperPitchLimit = kAmigaPitchBase - (song->rules.st3AmigaTop ? 452 : 453);  // period of note 71, or 113
  } else {
    replay->lowerPitchLimit = 0;
    replay->upperPitchLimit = song->format == ModuleKind::It ? kItAmigaUpperPitch : kAmigaUpperPitch;
  }
  int last = song->lastChannel < kMaxItChannels ? song->lastChannel : kMaxItChannels - 1;
  for (int c = 0; c <= last; ++c) {
    ResetChannel(c);
    ResetVoice(c);
  }
  // The background voices have no channel of their own, so the loop above does not reach them.
  for (int c = kMaxItChannels; c < kMaxVoices && song->format == ModuleKind::It; ++c) ResetVoice(c);
  if (song->format == ModuleKind::It) ItResetVolumes();
}

// Plays the row at patternPointer and then moves on, so by the end row, orderPosition and
// patternPointer already name the row to be read next.
void RowTick() {
  if (replay->patternDelayActive) {
    // A delay of 2 with the count at 0 holds the row for two calls, and the third reads on.
    if (replay->patternDelayCount < replay->patternDelayLength) {
      ++replay->patternDelayCount;
      replay->readRow = 0;
    } else {
      replay->patternDelayActive = 0;
      replay->readRow = 1;
    }
  }
  if (!replay->readRow) return;
  if (replay->nothingToPlay) {
    // No order entry has a pattern (or a single-sample file): nothing is ever read.
    replay->replayHalted = 1;
    if (!song->isSampleFile) replay->songEnded = 1;
    VoiceUpdate();
    return;
  }
  if (replay->endAfterRow) {
    EndSong();  // the last row has played its ticks
    VoiceUpdate();
    return;
  }
  if (SongRepeatsHere()) {
    VoiceUpdate();
    return;
  }

  // Under orderSpeeds this table holds the order's speed, not a row number.
  if (song->rules.orderSpeeds && replay->row == 0) replay->speed = song->patternLastRow[replay->orderPosition];
  // Two speeds take turns row by row: 6 with an other speed of 3 plays 3, then 6, then 3.
  if (replay->otherSpeed != 0) std::swap(replay->speed, replay->otherSpeed);
  replay->lastRow = LastRowOf(replay->orderPosition);
  // Cleared ahead of the entries, so that afterwards they tell whether this row jumped.
  replay->breakDone = replay->jumpDone = replay->loopJumpDone = 0;
  replay->globalSlideActive = 0;
  replay->itExtraTicks = 0;
  int last = song->lastChannel < kMaxItChannels ? song->lastChannel : kMaxItChannels - 1;
  for (int c = 0; c <= last; ++c) {
    ChannelState& ch = replay->channel[c];
    ch.tremorOn = ch.tremoloOn = ch.volumeSlideOn = ch.panSlideLeft = ch.panSlideRight = 0;
    ch.retrigOn = ch.retrigFromE9 = ch.noteDelayOn = ch.noteCutOn = 0;
    if (!song->rules.continuousSlides) {
      ch.vibratoEnding = 1;
      ch.portaOn = 0;
    }
    // Arpeggio, like vibrato, is not cut off here but marked as ending. Unless this row renews it,
    // it runs on to the step that plays the note's own pitch.
    ch.arpeggioEnding = 1;
    if (song->rules.itEffects) ItRowStart(ch);
  }

  ++replay->rowsRead;
  // Read through a copy, because a jump in the row may set patternPointer itself. The copy is
  // written back only when no jump happened.
  uint32_t at = replay->patternPointer;
  Entry e;
  for (int n = 0; n < EntriesPerRow() && ReadEntry(at, e); ++n) {
    // Entries for channels beyond the song's last still have to be read to find the row's end.
    if (e.channel <= last) PlayEntry(e);
  }
  if (song->rules.st3Vibrato) {
    for (int c = 0; c <= last; ++c) St3VibratoRowTick(c);
  }
  if (song->rules.itEffects) {
    for (int c = 0; c <= last; ++c) {
      ItVibratoRowTick(c);
      ItRowTickAfterEntries(c);
    }
  }
  if (song->rules.delaySkipsTarget) SkipTargetBesideDelay();
  VoiceUpdate();

  uint8_t breakRow = song->orderLastRow[replay->orderPosition];
  // Here orderLastRow is the row after which the order breaks off; 63 is the pattern's own end and
  // needs no break.
  if (song->rules.orderSpeeds && breakRow == replay->row && breakRow != 63) BreakToNextOrder(0);

  if (replay->breakDone || replay->jumpDone || replay->loopJumpDone) {
    // A jump has already put the position inside the pattern it chose.
    replay->repeat.arrivedByJump = !replay->loopJumpDone;
    return;
  }
  replay->patternPointer = at;
  int next = replay->row + 1;
  if (next <= replay->lastRow) {
    replay->row = uint8_t(next);
    return;
  }
  replay->loopActive = replay->loopStartSet = 0;
  int found = replay->orderPosition < song->lastOrder ? FindPlayableOrder(replay->orderPosition + 1) : -1;
  if (found >= 0) {
    replay->row = 0;
    EnterOrder(uint8_t(found));
    if (song->rules.loopStartCarries) StartAtCarriedRow();
    return;
  }
  EndOfOrderList();
}

}  // namespace zrv
