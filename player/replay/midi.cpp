// The parser is a state machine over the ring: each step either goes on with the next or stops this
// call, and a byte that is not there yet leaves the state for the next call. A complete message
// followed by a new status byte ends a call, so running-status notes play together and messages
// with status bytes of their own play one per mixing call.
#include "player/replay/midi.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kLastDataByte = 0x7F;
constexpr uint8_t kSustainController = 64;
constexpr uint8_t kVolumeController = 7;
constexpr uint8_t kPedalDown = 127;
constexpr uint8_t kKeysBelowNote0 = 12;  // key 60 plays note 48 (C-4)
constexpr uint8_t kHighestNote = kSampleMapNotes - 1;
constexpr uint8_t kXmVolumeColumn = 0x10;  // a volume-column byte 0x10..0x50 sets the volume

// Position 127 is followed by 1: position 0 is never used.
uint16_t NextPosition(uint16_t position) { return position >= kMidiRingBytes - 1 ? 1 : uint16_t(position + 1); }

bool PeekByte(uint8_t& byte) {
  uint16_t next = NextPosition(midi->midiReadPosition);
  if (next == midi->midiWritePosition) return false;
  byte = midi->midiRing[next];
  return true;
}

bool ReadByte(uint8_t& byte) {
  if (!PeekByte(byte)) return false;
  midi->midiReadPosition = NextPosition(midi->midiReadPosition);
  return true;
}

int LastChannel() { return std::min<int>(song->lastChannel, kMaxItChannels - 1); }
bool Sounding(int c) { return mix->voice[c].active != 0; }

// The first silent channel, else the one with the most note-ons since its note (the highest-numbered
// of equals).
int ChooseChannel() {
  const int last = LastChannel();
  for (int c = 0; c <= last; ++c) {
    if (!Sounding(c)) return c;
  }
  int oldest = 0;
  for (int c = 1; c <= last; ++c) {
    if (midiInput->voiceAge[c] >= midiInput->voiceAge[oldest]) oldest = c;
  }
  return oldest;
}

void KeyOff(int c) {
  NoteAndSample ns = SetUpEvent(c, kKeyOff, kNoInstrument, kNoVolume, kFxNone);
  StartNote(c, ns.note, ns.sample, kFxNone);
}

void NoteOn(uint8_t key, uint8_t velocity) {
  if (key == 0) return;
  const int c = ChooseChannel();
  midiInput->keyVoice[key] = uint8_t(c);
  midiInput->voiceKey[c] = key;
  midiInput->sustainHeld[c] = 0;
  midiInput->voiceAge[c] = 0;
  const uint8_t note = uint8_t(std::clamp(key - kKeysBelowNote0, 0, int(kHighestNote)));
  uint16_t volume = uint16_t((velocity + 1) >> 1);
  if (song->hasInstruments) volume = uint16_t(volume + kXmVolumeColumn);
  NoteAndSample ns = SetUpEvent(c, note, midiInput->midiProgram[midiInput->midiChannel], volume, kFxNone);
  StartNote(c, ns.note, ns.sample, kFxNone);
  const int last = LastChannel();
  for (int ch = 0; ch <= last; ++ch) {
    if (Sounding(ch)) ++midiInput->voiceAge[ch];
  }
}

void NoteOff(uint8_t key) {
  const uint8_t c = midiInput->keyVoice[key];
  if (c == kNoVoice) return;
  if (midiInput->voiceKey[c] != key) {  // a later note has taken the channel
    midiInput->keyVoice[key] = kNoVoice;
    return;
  }
  if (midiInput->sustainPedal) {
    midiInput->sustainHeld[c] = 1;
    return;
  }
  if (Sounding(c)) KeyOff(c);
  midiInput->keyVoice[key] = kNoVoice;
}

// Releasing the pedal releases every key let go while it was down. The key off goes to the channel
// itself: its key may meanwhile sound again on another channel, which keeps playing.
void ReleasePedal() {
  midiInput->sustainPedal = 0;
  const int last = LastChannel();
  for (int c = 0; c <= last; ++c) {
    if (!Sounding(c) || !midiInput->sustainHeld[c]) continue;
    midiInput->voiceAge[c] = 0;
    midiInput->sustainHeld[c] = 0;
    KeyOff(c);
    uint8_t& mapped = midiInput->keyVoice[midiInput->voiceKey[c]];
    if (mapped == c) mapped = kNoVoice;
  }
}

uint8_t StateAfterStatus() {
  switch (midiInput->midiStatus) {
    case kControlChange: return kMidiWaitController;
    case kProgramChange: return kMidiWaitProgram;
    default: return kMidiWaitKey;
  }
}

// One step of the parser; false when this call stops.
bool Step() {
  uint8_t& state = midi->midiParserState;
  uint8_t b = 0;
  switch (state) {
    case kMidiWaitStatus: {
      uint8_t kind = 0;
      do {
        if (!ReadByte(b)) return false;
        kind = b & 0xF0;
      } while (kind != kNoteOff && kind != kNoteOn && kind != kControlChange && kind != kProgramChange);
      midiInput->midiStatus = kind;
      midiInput->midiChannel = b & 0x0F;
      state = StateAfterStatus();
      return true;
    }
    case kMidiWaitKey:
    case kMidiWaitVelocity:
      if (!ReadByte(b)) return false;
      if (b > kLastDataByte) {  // a status byte where a data byte belongs is dropped
        state = kMidiWaitStatus;
        return false;
      }
      if (state == kMidiWaitKey) {
        midiInput->midiKey = b;
        state = kMidiWaitVelocity;
      } else {
        midiInput->midiVelocity = b;
        state = kMidiPlayNote;
      }
      return true;
    case kMidiPlayNote:
      if (midiInput->midiStatus == kNoteOff || midiInput->midiVelocity == 0) {
        NoteOff(midiInput->midiKey);
      } else {
        NoteOn(midiInput->midiKey, midiInput->midiVelocity);
      }
      state = kMidiRunningStatus;
      return true;
    case kMidiRunningStatus:
      if (!PeekByte(b)) return false;
      if (b > kLastDataByte) {  // left in the ring for the next call
        state = kMidiWaitStatus;
        return false;
      }
      if (midiInput->midiStatus == kProgramChange) {
        state = kMidiWaitStatus;
        return false;
      }
      state = StateAfterStatus();
      return true;
    case kMidiWaitProgram:
      if (!ReadByte(b)) return false;
      // A program change to an instrument that no pattern uses is ignored.
      if (b <= kLastDataByte && song->instruments[b].used) midiInput->midiProgram[midiInput->midiChannel] = b;
      state = kMidiWaitStatus;
      return false;
    case kMidiWaitController:
      if (!ReadByte(b)) return false;
      // Other controllers: their value byte is skipped by the status search.
      state = b == kSustainController ? kMidiWaitPedal : b == kVolumeController ? kMidiWaitVolume : kMidiWaitStatus;
      return state != kMidiWaitStatus;
    case kMidiWaitPedal:
      if (!ReadByte(b)) return false;
      if (b == kPedalDown) {
        midiInput->sustainPedal = 1;
      } else {
        ReleasePedal();
      }
      state = kMidiWaitStatus;
      return false;
    case kMidiWaitVolume:
      if (!ReadByte(b)) return false;
      if (b > kLastDataByte) {
        state = kMidiWaitStatus;
        return false;
      }
      replay->masterVolume = uint8_t((b + 1) >> 1);
      state = kMidiRunningStatus;
      return true;
    default: state = kMidiWaitStatus; return true;
  }
}

}  // namespace

void MidiRingReset() { *midi = MidiRing{}; }

void MidiStateReset() { *midiInput = MidiInputState{}; }

void MidiInputReset() {
  uint8_t program = 0;
  for (int i = 0; i < kMaxInstruments; ++i) {
    if (song->instruments[i].used) {
      program = uint8_t(i);
      break;
    }
  }
  *midiInput = MidiInputState{};
  std::fill(std::begin(midiInput->midiProgram), std::end(midiInput->midiProgram), program);
  std::fill(std::begin(midiInput->keyVoice), std::end(midiInput->keyVoice), kNoVoice);
  midi->midiParserState = kMidiWaitStatus;
}

void MidiPoll() {
  while (Step()) {
  }
}

}  // namespace zrv
