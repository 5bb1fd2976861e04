// Live MIDI input: the parser that reads the bytes the sound interrupt collected into the MIDI ring
// and plays note on and off, program change, the sustain pedal and the volume controller of all
// sixteen MIDI channels on the song's channels, through the replayer's own event path.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "player/load/song.h"

namespace zrv {

struct ReplayStates;  // the block this layer's states live in

constexpr uint8_t kNoVoice = 0xFF;  // keyVoice: the key sounds on no channel
constexpr int kMidiKeys = 128;
constexpr int kMidiChannels = 16;

// Parser states (midiParserState of the ring).
constexpr uint8_t kMidiWaitStatus = 1;
constexpr uint8_t kMidiWaitKey = 2;
constexpr uint8_t kMidiWaitVelocity = 3;
constexpr uint8_t kMidiPlayNote = 4;
constexpr uint8_t kMidiRunningStatus = 5;
constexpr uint8_t kMidiWaitProgram = 6;
constexpr uint8_t kMidiWaitController = 7;
constexpr uint8_t kMidiWaitPedal = 8;
constexpr uint8_t kMidiWaitVolume = 9;

// The bytes the card's interrupt has taken from the MPU-401, for the parser.
constexpr int kMidiRingBytes = 128;  // positions 1..127 are used, 0 never
constexpr uint8_t kMidiParserStart = 1;

struct MidiRing {
  uint8_t midiRing[kMidiRingBytes] = {};
  uint16_t midiWritePosition = 3;
  uint16_t midiReadPosition = 1;
  uint8_t midiParserState = kMidiParserStart;
};
inline constexpr platform::InPlayer<MidiRing, ReplayStates, [](auto& s) -> auto& { return s.midi; }> midi{};

void MidiRingReset();  // empty but for one zero byte, as switching MIDI input on leaves it

struct MidiInputState {
  uint8_t midiStatus = 0;   // message class of the running status: 0x80, 0x90, 0xB0 or 0xC0
  uint8_t midiChannel = 0;  // 0..15
  uint8_t midiKey = 0, midiVelocity = 0;
  uint8_t midiProgram[kMidiChannels] = {};  // instrument played by each MIDI channel
  uint8_t keyVoice[kMidiKeys] = {};         // channel that plays each key, kNoVoice for none
  uint8_t voiceKey[kMaxItChannels] = {};    // key each channel was last given
  uint8_t sustainHeld[kMaxItChannels] = {}; // released while the pedal was down
  uint16_t voiceAge[kMaxItChannels] = {};   // note-ons since the channel was last given a note
  uint8_t sustainPedal = 0;
};
inline constexpr platform::InPlayer<MidiInputState, ReplayStates, [](auto& s) -> auto& { return s.midiInput; }> midiInput{};

// Program start: everything cleared.
void MidiStateReset();
// Switching MIDI input on with a song loaded: no key sounds, every MIDI channel plays the first
// used instrument, the pedal is up and the parser waits for a status byte.
void MidiInputReset();
// Once per mixing call while MIDI input is on: consumes the bytes collected so far and plays them.
void MidiPoll();

}  // namespace zrv
