/*
 * Moves a displaced note to a background voice and applies note actions to the voices there. An
 * event first snapshots its channel; if a note then starts, the snapshot is copied to a slot and
 * the new instrument's duplicate check runs, and last come the row's own actions. The single
 * snapshot in replay is tied to its channel by channelBeforeIndex, and ownerChannel links each
 * background voice to the channel it came from.
 */
#include "player/replay/it_note_actions.h"

#include "player/replay/it_fade.h"

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

enum NoteAction : uint8_t { kCut = 0, kContinue = 1, kNoteOff = 2, kNoteFade = 3 };
enum DuplicateCheck : uint8_t { kCheckOff = 0, kSameNote = 1, kSameSample = 2, kSameInstrument = 3 };
enum DuplicateAction : uint8_t { kDuplicateCut = 0, kDuplicateOff = 1, kDuplicateFade = 2 };
constexpr uint8_t kPastActions = 3;  // S70..S72: cut, off, fade; S73..S76: this note's
constexpr uint8_t kNone = 0xFF;

bool IsBackground(int voice) { return voice >= kMaxItChannels; }

// The active test is needed because a slot's ownerChannel stays behind after its voice stops.
bool PlaysFor(int voice, int channel) {
  return mix->voice[voice].active && replay->channel[voice].ownerChannel == channel;
}

// A free background slot, or else the quietest (the lowest volume last handed to the mixer; the
// first of equals).
int BackgroundSlot() {
  int quietest = kMaxItChannels;
  for (int v = kMaxItChannels; v < kMaxVoices; ++v) {
    if (!mix->voice[v].active) return v;
    if (mix->voiceVolume[v] < mix->voiceVolume[quietest]) quietest = v;
  }
  return quietest;
}

// Cut, note off or fade on a background voice.
void Act(int voice, uint8_t action) {
  ChannelState& ch = replay->channel[voice];
  switch (action) {
    case kCut: StopVoice(voice); break;
    case kNoteOff:
      ch.keyReleased = 1;
      ch.volumeEnvelopeHeld = ch.panningEnvelopeHeld = 0;
      break;
    case kNoteFade: ch.noteFading = 1; break;
    default: break;
  }
}

// The two numberings differ: a duplicate action of 1 means note off, but as a NoteAction it would
// mean continue.
uint8_t NoteActionOfDuplicate(uint8_t duplicateAction) {
  switch (duplicateAction) {
    case kDuplicateOff: return kNoteOff;
    case kDuplicateFade: return kNoteFade;
    default: return kCut;
  }
}

bool IsDuplicate(const ChannelState& old, const ChannelState& now, uint8_t check, uint8_t note) {
  // The instrument has to match for every kind of check, so the same note or sample under another
  // instrument is no duplicate.
  if (old.instrument != now.instrument) return false;
  switch (check) {
    case kSameNote: return old.note == note;
    case kSameSample: return old.sample == now.sample;
    case kSameInstrument: return true;
    default: return false;
  }
}

// The note still sounds: a cut (SCx, ^^^) leaves its voice running at volume 0.
bool Audible(const ChannelState& ch, const Voice& v) { return v.active && ch.channelVolume != 0 && ch.fadeLevel != 0; }

// Works from the snapshot, since the event may already have changed the channel's note, instrument
// or volume. The voice itself is read live, so this must run before the new note restarts it.
void MoveToBackground(int channel) {
  const ChannelState& before = replay->channelBefore;
  const Voice& voice = mix->voice[channel];
  if (before.newNoteAction == kCut || !Audible(before, voice)) return;
  const int slot = BackgroundSlot();
  if (mix->voice[slot].active) StopVoice(slot);
  replay->channel[slot] = before;
  // Set after the whole-state copy, which would otherwise overwrite it.
  replay->channel[slot].ownerChannel = uint8_t(channel);
  mix->voice[slot] = voice;
  mix->voiceOwner[slot] = uint8_t(channel);
  mix->voiceVolume[slot] = mix->voiceVolume[channel];
  mix->voiceFrequency[slot] = mix->voiceFrequency[channel];  // its auto-vibrato swings round it
  mix->itFilter[slot] = mix->itFilter[channel];
  song->channelPan[slot] = replay->panBefore;
  // Comes last because it changes the copied state or stops the copied voice; continue falls
  // through Act and changes nothing.
  Act(slot, before.newNoteAction);
}

void CheckDuplicates(int channel, uint8_t note) {
  const ChannelState& now = replay->channel[channel];
  if (now.instrument >= kMaxInstruments) return;
  const Instrument& in = song->instruments[now.instrument];
  if (in.duplicateCheck == kCheckOff) return;
  const uint8_t action = NoteActionOfDuplicate(in.duplicateAction);
  for (int v = kMaxItChannels; v < kMaxVoices; ++v) {
    // The note just pushed back is checked too, so one set to continue can still be cut here by
    // the new note's instrument.
    if (PlaysFor(v, channel) && IsDuplicate(replay->channel[v], now, in.duplicateCheck, note)) Act(v, action);
  }
}

// The volume envelope has reached its last point, at 0, and no loop brings it back.
bool VolumeEnvelopeEndedSilent(const ChannelState& ch) {
  if (ch.instrument >= kMaxInstruments) return false;
  const Instrument& in = song->instruments[ch.instrument];
  if (!(in.volumeFlags & kEnvelopeOn) || in.volumePoints == 0 || (in.volumeFlags & kEnvelopeLoop)) return false;
  const EnvelopePoint last = LastVolumePoint(in);
  return last.value <= 0 && int32_t(ch.volumeEnvelopeTick) >= last.tick;
}

}  // namespace

void KeepChannelBeforeEvent(int channel) {
  replay->channelBefore = replay->channel[channel];
  // Pan is kept apart because it lives in the song's table, not in ChannelState.
  replay->panBefore = song->channelPan[channel];
  replay->channelBeforeIndex = uint8_t(channel);
}

void PushBackSoundingNote(int channel, uint8_t note) {
  ChannelState& ch = replay->channel[channel];
  if (replay->channelBeforeIndex == channel) MoveToBackground(channel);
  // Clearing the index uses up the snapshot, so a second restart in the same event does not push
  // the same note back twice.
  replay->channelBeforeIndex = kNone;
  CheckDuplicates(channel, note);
  // Replaces the action of the note before with the new instrument's; an S73..S76 on the row
  // overrides it afterwards in FinishNoteActions.
  ch.newNoteAction = ch.instrument < kMaxInstruments ? song->instruments[ch.instrument].newNoteAction : uint8_t(kCut);
  ch.noteFading = 0;
}

void SetNoteAction(uint8_t x) {
  if (x < kPastActions) {
    eventFlags->pastNoteAction = x;
  } else {
    // S73..S76 become 0..3 in NoteAction's order: S75 gives 5 - 3 = 2, note off.
    eventFlags->newNoteAction = uint8_t(x - kPastActions);
  }
}

void FinishNoteActions(int channel) {
  replay->channelBeforeIndex = kNone;
  // Takes effect when a later note displaces this one, not now.
  if (eventFlags->newNoteAction != kNone) replay->channel[channel].newNoteAction = eventFlags->newNoteAction;
  const uint8_t past = eventFlags->pastNoteAction;
  if (past == kNone) return;
  // Past actions have no continue, so 1 and 2 must be mapped to note off and fade.
  constexpr uint8_t kActionOfPast[kPastActions] = {kCut, kNoteOff, kNoteFade};
  const uint8_t action = kActionOfPast[past];
  for (int v = kMaxItChannels; v < kMaxVoices; ++v) {
    if (PlaysFor(v, channel)) Act(v, action);
  }
}

void EndSilentBackgroundVoice(int voice) {
  if (!IsBackground(voice) || !mix->voice[voice].active) return;
  const ChannelState& ch = replay->channel[voice];
  const bool fading = ch.keyReleased || ch.noteFading || ch.itFadeRuns;
  // A fade level of 0 counts only once the note is released or fading; the silent end of the
  // envelope is enough by itself.
  if ((fading && ch.fadeLevel == 0) || VolumeEnvelopeEndedSilent(ch)) StopVoice(voice);
}

}  // namespace zrv
