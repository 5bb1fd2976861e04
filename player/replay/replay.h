// The replayer: per-channel state, the song position, and the tick operations that turn the packed
// patterns of the loaded song into notes, pitches and volumes for the mixer's voices.
#pragma once

#include <bitset>
#include <cstdint>

#include "platform/bound.h"
#include "player/load/song.h"
#include "player/replay/state_table.h"

namespace zrv {

struct ReplayStates;  // the block this layer's states live in

// A pattern loop under the tracker rules: its start row and the repeats still to play.
struct LoopState {
  uint8_t row = 0;
  uint8_t count = 0;
};

constexpr int16_t kNoSavedPan = INT16_MIN;

struct ChannelState {
  uint8_t instrument = kNoInstrument;
  uint8_t sample = kNoSample;
  uint8_t note = kNoNote;  // last started note, relative note included
  uint16_t pitch = 0;      // grows with the frequency; slides work on it
  uint8_t channelVolume = 0;
  uint8_t noteGlobalVolume = 64;  // S3M: the global volume when the note started
  uint8_t lastParameter = 0;
  uint8_t keyReleased = 0;
  uint16_t fadeLevel = 0;
  uint16_t volumeEnvelopeTick = 0, panningEnvelopeTick = 0;
  uint8_t volumeEnvelopeHeld = 0, panningEnvelopeHeld = 0;
  uint8_t volumeSlideOn = 0, volumeSlideDown = 0, volumeSlideStep = 0;
  uint8_t portaOn = 0, portaDown = 0;
  uint16_t portaStep = 2;
  uint16_t portaUpperLimit = 0, portaLowerLimit = 0;
  uint8_t portaUpMemory = 0, portaDownMemory = 0;
  // FT2's own memories of the fine slides, and ST3's of the sample offset.
  uint8_t finePortaUpMemory = 0, finePortaDownMemory = 0, extraFineUpMemory = 0, extraFineDownMemory = 0;
  uint8_t fineVolumeUpMemory = 0, fineVolumeDownMemory = 0;
  uint8_t sampleOffsetMemory = 0;
  uint16_t tonePortaStep = 2;
  uint8_t tonePortaOn = 0, tonePortaDown = 0;
  uint8_t slidSinceNote = 0;
  uint8_t glissando = 0;
  uint8_t vibratoOn = 0, vibratoEnding = 0;
  uint8_t vibratoPosition = 0, vibratoSpeed = 3, vibratoDepth = 1;
  uint8_t tremoloOn = 0;
  uint8_t tremoloPosition = 0, tremoloSpeed = 3, tremoloDepth = 1;
  uint8_t tremoloBaseVolume = 0;
  uint8_t tremorOn = 0, tremorPhase = 0;
  uint8_t tremorCounter = 0, tremorOnTicks = 0, tremorOffTicks = 0;
  uint8_t arpeggioOn = 0, arpeggioEnding = 0;
  uint8_t arpeggioStep = 0, arpeggioParameter = 0;
  uint8_t panSlideLeft = 0, panSlideRight = 0, panSlideStep = 0;
  uint8_t retrigOn = 0, retrigFromE9 = 0;
  uint8_t noteDelayOn = 0;
  uint8_t eventCounter = 0, eventTicks = 0;
  uint8_t retrigVolumeCode = 0;
  uint8_t pendingNote = 0, pendingInstrument = 0;
  uint16_t pendingVolume = 0;  // 0xFFFF = none
  uint8_t noteCutOn = 0, noteCutCounter = 0, noteCutTick = 0;
  LoopState loop;  // the channel's own loop (channelLoops)
  // New note actions (IT): what the next note does to this one, and a background voice's origin.
  uint8_t newNoteAction = 0;  // the instrument's, or S73..S76's
  uint8_t noteFading = 0;     // the fade-out runs though the key is held (note fade)
  uint8_t ownerChannel = 0;   // background voices: the channel that played the note
  // IT: the commands' memories, and the effects IT runs over the channel's volume and tempo.
  uint8_t itVolumeSlideMemory = 0, itPortaMemory = 0, itTonePortaMemory = 0;  // D K L; E F (and G unless compatible Gxx); G
  uint8_t itVibratoSpeed = 0, itVibratoDepth = 0;  // H U h; the depth in U's units
  uint8_t itTremorMemory = 0, itArpeggioMemory = 0, itOffsetMemory = 0, itRetrigMemory = 0;
  uint8_t itTremoloMemory = 0, itSpecialMemory = 0, itTempoMemory = 0;
  uint8_t itOffsetHigh = 0;  // SAy: the offset's third byte
  int8_t itTempoSlide = 0;   // per tick, while its row plays
  uint8_t itTremoloOn = 0, itTremoloRan = 0, itTremoloPosition = 0, itTremoloSpeed = 0, itTremoloDepth = 0;
  uint8_t itTremorOn = 0, itTremorSounding = 0, itTremorCounter = 0, itTremorOnTicks = 0, itTremorOffTicks = 0;

  // IT: the sample's auto-vibrato as it runs on this voice (from the note's start).
  uint16_t autoVibratoDepth = 0;  // 256ths of a depth unit: grows by the sample's rate each tick
  uint8_t autoVibratoPosition = 0;  // in the waveform's 256 steps
  uint32_t autoVibratoRandom = 0;   // the random waveform's generator
  // IT: the filter's cutoff and resonance, the macro SFx chose, the third envelope's position, the
  // S77..S7C switches, and the frequency the pitch envelope shifts.
  uint8_t itCutoff = 127, itResonance = 0, itMacro = 0;
  uint8_t itFilterRestart = 0;  // a new note: the filter starts from silence
  uint16_t itPitchEnvelopeTick = 0;
  uint8_t itEnvelopeSwitches = 0;  // bit 2e: envelope e switched off, bit 2e + 1: switched on
  uint32_t itFrequency = 0;        // as the pitch gives it
  // IT's volumes and pans: channel volume (M, N), the slides of N and W with their memories and
  // the row they run in, the note's instrument global volume after random variation, its pan
  // offset (random variation and pitch-pan separation, in song pan units), and the channel's pan
  // a note's own (instrument or sample) pan stood in for, with the pan it set.
  uint8_t itChannelVolume = 64;
  uint8_t itChannelSlideMemory = 0, itGlobalSlideMemory = 0;
  int8_t itChannelSlide = 0, itGlobalSlide = 0;
  uint32_t itSlideRow = 0;
  uint8_t itNoteGlobalVolume = 128;
  int16_t itPanOffset = 0;
  int16_t itPanBeforeNote = kNoSavedPan, itNotePan = 0;

  // IT: the vibrato as IT plays it (on this row, on the row before), where it is, and its waveform.
  uint8_t itVibratoOn = 0, itVibratoRan = 0, itVibratoPosition = 0, itVibratoWaveform = 0;
  uint32_t itVibratoRandom = 0;  // the random waveform's generator

  // IT's retrigger, counting its ticks across rows (a note on a row with Q counts afresh), and
  // the volume it changes, kept in quarters while nothing else sets the channel's volume.
  uint8_t itRetrigOn = 0, itRetrigCounter = 0, itRetrigInfo = 0, itNoteOnRow = 0;
  uint16_t itRetrigVolume = 0;
  // IT's tremolo waveform (S4x) and its value at the position; the panbrello (Y, S5x) and the pan
  // offset it leaves, which holds after its rows.
  uint8_t itTremoloWaveform = 0;
  int8_t itTremoloWave = 0;
  uint32_t itTremoloRandom = 0;
  uint8_t itPanbrelloOn = 0, itPanbrelloRan = 0, itPanbrelloSpeed = 0, itPanbrelloDepth = 0, itPanbrelloPosition = 0, itPanbrelloWaveform = 0;
  uint32_t itPanbrelloRandom = 0;
  int16_t itPanbrelloOffset = 0;  // in song pan units
  // IT's fade-out: it runs (from a release, a note fade or the volume envelope's end) until the
  // next note.
  uint8_t itFadeRuns = 0;
  // IT's volume column: the memory its slides a b c d share.
  uint8_t itColumnSlideMemory = 0;
};

constexpr uint16_t kNoVolume = 0xFFFF;

// Effects that only the XM volume column produces.
constexpr uint8_t kVolumeColumnVibratoSpeed = 0x20;
constexpr uint8_t kVolumeColumnVibrato = 0x21;

// A host may end the song where it would play again a row it has already played (the way other
// players end songs that loop back), after a number of plays of that loop; the show does not.
struct SongRepeat {
  bool detect = false;
  int32_t plays = 0;       // plays of the loop after the first; -1 for ever
  int32_t playsLeft = 0;
  uint8_t arrivedByJump = 0;  // the row to be read next was reached by a jump, break or wrap
  std::bitset<kMaxOrders * 256> rowsPlayed;  // order position × 256 + row
  // A host may also watch the replay states met at the rows read: a song that comes back to a row
  // in a state it had there repeats from that row on for ever, whatever brought it back.
  bool watchStates = false;
  ReplayStateTable states;
  LoopStateIds loopIds;       // the tracker rules' loop states, numbered as they are met
  uint32_t jumpArrivals = 0;  // rows reached by a jump, break or wrap so far
  uint64_t tickFrame = 0;     // the output frame of the pass whose tick runs now (the mixing cycle's)
  SongCycle cycle;
};

struct ReplayState {
  ChannelState channel[kMaxVoices];  // channels 0..63, then the background voices (IT)
  uint8_t orderPosition = 0;
  uint8_t row = 0;
  // The current speed (ticks per row), tempo and global volume: a load starts them at the song's
  // values, the effects change them, and a restart of the replay keeps them.
  uint8_t speed = 6;
  uint8_t otherSpeed = 0;  // not 0: the speed of the next row, which swaps with speed row by row
  uint8_t tempo = 125;
  uint8_t globalVolume = 64;
  uint8_t tickInRow = 1;
  // Addresses in the form of the song's orderPattern entries: far (segment << 16 | offset) in
  // conventional memory, linear when the patterns were moved to XMS.
  uint32_t patternPointer = 0;
  uint32_t patternStart = 0;
  uint8_t lastRow = 63;
  uint8_t breakDone = 0, jumpDone = 0, loopJumpDone = 0;
  uint8_t patternDelayActive = 0, patternDelayCount = 0, patternDelayLength = 0;
  uint8_t readRow = 1;
  uint8_t loopActive = 0, loopStartSet = 0, loopCount = 0;
  uint32_t loopPointer = 0;
  uint8_t loopRow = 0, loopOrder = 0;
  LoopState songLoop;       // the song's one loop (songLoop)
  uint8_t carriedRow = 0;   // the row the next pattern starts at (loopStartCarries)
  uint8_t globalSlideActive = 0, globalSlideUp = 0, globalSlideStep = 0;
  uint16_t sampleOffset = 0;
  int16_t newNoteFineSlide = 0;
  uint8_t newNoteFineSlidePending = 0;
  uint16_t lowerPitchLimit = 0, upperPitchLimit = 27364;
  uint8_t replayHalted = 1;
  uint8_t songEnded = 0;
  uint8_t songEndMode = 0;
  // The host's: under mode 1 the song ends once its last row has played its ticks, at the row
  // tick after it, not as that row is read (the show keeps the end as it is read).
  uint8_t lastRowPlays = 0;
  uint8_t endAfterRow = 0;  // the last row is playing; the next row tick ends the song
  uint8_t masterVolume = 0;
  uint8_t midiInputActive = 0;  // live MIDI input drives the voices
  // The song has no playable order entry: rows are never read (it stays halted).
  uint8_t nothingToPlay = 0;
  uint32_t rowsRead = 0;  // rows read since program start, for row timelines
  SongRepeat repeat;
  // New note actions (IT): the channel of the event being played as it was before the event.
  ChannelState channelBefore;
  int32_t panBefore = 0;
  uint8_t channelBeforeIndex = 0xFF;
  // IT's random volume and pan variations draw from this, seeded as each song starts.
  uint32_t itRandom = 0;
  // IT's S6x: ticks the row plays after its speed's (every channel's added).
  uint8_t itExtraTicks = 0;
};
inline constexpr platform::InPlayer<ReplayState, ReplayStates, [](auto& s) -> auto& { return s.replay; }> replay{};

// Scratch of the event being processed (one pattern entry, delayed note or MIDI event).
struct EventFlags {
  uint8_t restartVoice = 1;
  uint8_t startSample = 1;
  uint8_t instrumentGiven = 0;
  uint8_t volumeSet = 0;
  // New note actions (IT): S73..S76's action for this note and S70..S72's for the past ones.
  uint8_t newNoteAction = 0xFF;
  uint8_t pastNoteAction = 0xFF;
};
inline constexpr platform::InPlayer<EventFlags, ReplayStates, [](auto& s) -> auto& { return s.eventFlags; }> eventFlags{};

struct NoteAndSample {
  uint8_t note;
  uint8_t sample;
};

// entry i = round(255 × sin(π × i / 32)); vibrato and tremolo share it.
constexpr uint8_t vibratoTable[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                      225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                      212, 197, 180, 162, 142, 120, 98,  74,  50,  25};
// Volume change per retrigger code; codes 6, 7, 14 and 15 multiply instead.
constexpr int8_t retrigVolumeTable[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};

constexpr uint16_t kAmigaUpperPitch = kAmigaPitchBase - 28;
constexpr uint16_t kItAmigaUpperPitch = kItAmigaPitchBase - 28;
constexpr uint16_t kLinearUpperPitch = 7680;
constexpr uint32_t kS3mFrequencyBase = 14317456;  // 8363 × 1712

// XM and XI follow their own rules where the formats differ (instrument layer, effect memories).
inline bool XmRules() { return song->hasInstruments; }
inline bool RealNote(uint8_t note) { return note < kNoteCount; }
inline uint8_t LimitVolume(int v) { return uint8_t(v < 0 ? 0 : v > 64 ? 64 : v); }

// Every field back to its program-start value (tests and player initialisation).
void ReplayReset();

// Pitch and frequency.
uint16_t NotePitch(int channel, uint8_t note);
void ApplyPitch(int channel, uint16_t pitch);

// Events.
uint8_t SelectSample(int channel, uint8_t instrument, uint8_t note);
NoteAndSample SetUpEvent(int channel, uint8_t note, uint8_t instrument, uint16_t volume, uint8_t effect);
void StartNote(int channel, uint8_t note, uint8_t sample, uint8_t effect);
// Stops a voice at once (key off without envelope, note cut by the mixer's rules).
void StopVoice(int channel);
// Restarts the voice on the channel's sample from its start (retrigger).
void RetriggerVoice(int channel);

// Song position.
void ResetReplayState();
// The speed, tempo and global volume from the loaded song's values.
void TakeSongStartValues();
// The song is over: replay halts.
void EndSong();
// Called before a row is read: true when the song ends here instead (its repeats are used up).
bool SongRepeatsHere();
// The song's cycle is known and nothing will end it: it plays that cycle for ever.
bool SongNeverEnds();
void RowTick();
void EffectTick();
void VoiceUpdate();
void SkipRows(uint8_t rows);
// The order entry's pattern last row: the pattern header's for XM and XI, 64 rows otherwise.
uint8_t LastRowOf(uint8_t order);
// The first playable order entry from 'from' up to lastOrder, or -1.
int FindPlayableOrder(int from);
// Makes the order entry current: row 0 of its pattern.
void EnterOrder(uint8_t order);

// Effects.
// One tick of the channel's running volume slide.
void SlideVolume(ChannelState& ch);
// ST3's vibrato on a row's first tick, after the row's entries: it sounds at its position, or
// ends at once where the row does not repeat it.
void St3VibratoRowTick(int channel);
void ApplyRowEffect(int channel, uint8_t effect, uint8_t parameter, NoteAndSample& ns);
void MapVolumeColumn(int channel, uint8_t volume, NoteAndSample& ns);
void BreakToNextOrder(uint8_t row);

// Sequencing under the tracker rules.
void TrackerPatternLoop(int channel, uint8_t y);
// A break or jump was taken: it cancels a carried start row.
void ForgetCarriedRow();
// After the natural end of a pattern: the new one starts at the carried row.
void StartAtCarriedRow();
// At the end of a row: a break or jump beside a pattern delay lands one row further.
void SkipTargetBesideDelay();
// The loop states of the tracker rules as a number: equal numbers, equal states.
uint32_t TrackerLoopStateId();

// Pattern bytes at an address of the song's pattern form.
uint8_t PatternByte(uint32_t address);
uint32_t PatternAdvance(uint32_t address, uint32_t bytes);

}  // namespace zrv
