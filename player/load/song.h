// The one loaded module that every loader writes and the replayer and mixer read: header values, the
// order list, packed patterns, the 128 sample and 128 instrument records, and the load-time tables
// (note pitches, linear frequencies) that the replayer reads from interrupt time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bound.h"
#include "platform/memory.h"
#include "player/load/midi_macros.h"
#include "player/load/tracker.h"

namespace zrv {

struct LoadStates;  // the block this layer's states live in

using platform::FarAddress;
using platform::FarFromAddress;
using platform::FarPtr;

// Sizes and limits of the model.
constexpr int kMaxInstruments = 128;
constexpr int kMaxSamples = 128;
// IT: sample s keeps a copy of its data up to the sustain loop's end as sample kMaxSamples + s.
constexpr int kMaxStoredSamples = 2 * kMaxSamples;
// The sample whose file data a stored sample (one of the song's or a sustain copy) holds.
constexpr int SampleOfStored(int stored) { return stored % kMaxSamples; }
constexpr int kMaxPatterns = 256;
constexpr int kMaxOrders = 256;
constexpr int kMaxChannels = 32;
constexpr int kMaxItChannels = 64;  // IT's channels; every other format has at most kMaxChannels
// Voices: channel c drives voice c; IT's notes pushed back by a new note play on in 64..255.
constexpr int kMaxVoices = 256;
constexpr int kMaxRows = 256;
constexpr int kNoteCount = 120;             // notes 0..119, note 48 = C-4
constexpr int kSampleMapNotes = 96;         // an instrument maps notes 0..95 to samples
// IT: an instrument's map holds a sample for each of the notes 0..119, then the note each plays.
constexpr int kItMapBytes = 2 * kNoteCount;
constexpr int kNameChars = 28;
constexpr int kSampleNameChars = 22;              // song name and instrument names, blank-padded
constexpr int kItSampleNameChars = 26;
constexpr int kSampleFileNameChars = 12;
constexpr int kEnvelopePoints = 12;
constexpr int kEnvelopeBytes = 48;          // 12 points of (x word, y word)
constexpr uint32_t kMaxXmPatternBytes = 40960;   // 256 rows x 32 channels x 5 bytes
constexpr uint32_t kMaxS3mPatternBytes = 10304;  // 64 rows x (32 x 5 + 1)
constexpr uint32_t kMaxItPatternBytes = 0xFF00;  // what one segment holds; cells past it are left out
constexpr uint32_t kSampleTailBytes = 512;  // read past the end or loop end by the mixer without a test
constexpr uint32_t kConventionalSampleLimit = 64000;
constexpr uint32_t kXmsSampleLimit = (1u << 28) - 1;

// Packed pattern: rows of entries, each row ended by a 0 byte.
constexpr uint8_t kPackedChannelMask = 0x1F;  // flag bits 0..4: channel number
constexpr uint8_t kPackedNote = 0x20;         // note byte and instrument byte follow
constexpr uint8_t kPackedVolume = 0x40;       // volume byte follows
constexpr uint8_t kPackedEffect = 0x80;       // effect byte and parameter byte follow
// IT only: an entry of no fields; the next entry's channel is 32 higher (channels 32..63).
constexpr uint8_t kPackedHighChannels = 0x1F;
constexpr uint8_t kKeyOff = 0xFE;             // note byte: key off
constexpr uint8_t kItNoteCut = 0xFC;          // note byte (IT): the note cut ^^^
constexpr uint8_t kNoNote = 0xFF;             // note byte: no note
constexpr uint8_t kNoInstrument = 0xFF;       // instrument byte: none
constexpr uint8_t kNoSample = 0xFF;           // Instrument::firstSample: the instrument has no sample
constexpr uint8_t kSkipOrder = 254;           // order entry: skip (S3M)
constexpr uint8_t kEndOrder = 255;            // order entry: end of song
constexpr uint32_t kNoPattern = 0xFFFFFFFF;   // orderPattern of entries 254 and 255

// Internal effect numbers shared by the pattern converters and the replayer. 0x00..0x0F are the
// MOD/XM effects 0..F with their parameters.
constexpr uint8_t kFxArpeggio = 0x00;
constexpr uint8_t kFxPortaUp = 0x01;
constexpr uint8_t kFxPortaDown = 0x02;
constexpr uint8_t kFxTonePorta = 0x03;
constexpr uint8_t kFxVibrato = 0x04;
constexpr uint8_t kFxTonePortaVolumeSlide = 0x05;
constexpr uint8_t kFxVibratoVolumeSlide = 0x06;
constexpr uint8_t kFxTremolo = 0x07;
constexpr uint8_t kFxSetPanning = 0x08;
constexpr uint8_t kFxSampleOffset = 0x09;
constexpr uint8_t kFxVolumeSlide = 0x0A;
constexpr uint8_t kFxPositionJump = 0x0B;
constexpr uint8_t kFxSetVolume = 0x0C;
constexpr uint8_t kFxPatternBreak = 0x0D;
constexpr uint8_t kFxExtended = 0x0E;
constexpr uint8_t kFxSpeedTempo = 0x0F;
constexpr uint8_t kFxExtraFinePortaDown = 0x10;  // XM X2y, S3M EEy
constexpr uint8_t kFxExtraFinePortaUp = 0x11;    // XM X1y, S3M FEy
constexpr uint8_t kFxTremor = 0x12;              // XM T, S3M I
constexpr uint8_t kFxSetSpeed = 0x13;            // S3M A
constexpr uint8_t kFxSetTempo = 0x14;            // S3M T above 0x20
constexpr uint8_t kFxMultiRetrig = 0x15;         // XM R (interval lowered by one), S3M Q
constexpr uint8_t kFxSetGlobalVolume = 0x16;     // XM G, S3M V
constexpr uint8_t kFxSetPanning4Bit = 0x17;      // S3M S8x
constexpr uint8_t kFxFineVibrato = 0x18;         // S3M U
constexpr uint8_t kFxKeyOffAtTick = 0x19;        // XM K
constexpr uint8_t kFxGlobalVolumeSlide = 0x22;   // XM H
constexpr uint8_t kFxPanningSlide = 0x23;        // XM P
constexpr uint8_t kFxSetEnvelopePosition = 0x24; // XM L
constexpr uint8_t kFxArpeggioMemory = 0x25;      // S3M J
constexpr uint8_t kFxAlternateSpeeds = 0x26;     // track-based MOD Fxy: speeds x and y row by row
// S3M D, E, F and S as written, decoded as they play (their zero info recalls the channel's memory).
constexpr uint8_t kFxS3mVolumeSlide = 0x27;
constexpr uint8_t kFxS3mPortaDown = 0x28;
constexpr uint8_t kFxS3mPortaUp = 0x29;
constexpr uint8_t kFxS3mSpecial = 0x2A;
constexpr uint8_t kFxNoteAction = 0x60;          // IT S70..S76, parameter 0..6: past notes' and this note's action
// IT's S77..S7C (envelopes off and on), SFx (the macro Z00..Z7F run) and Zxx (a MIDI macro).
constexpr uint8_t kFxItEnvelopeSwitch = 0x61;
constexpr uint8_t kFxItMacroSelect = 0x62;
constexpr uint8_t kFxItMacro = 0x63;
// IT's channel and global volumes: set (0..64, 0..128) and slides with their fine forms.
constexpr uint8_t kFxItGlobalVolume = 0x30;       // IT V
constexpr uint8_t kFxItGlobalVolumeSlide = 0x31;  // IT W
constexpr uint8_t kFxItChannelVolume = 0x32;      // IT M
constexpr uint8_t kFxItChannelVolumeSlide = 0x33; // IT N
constexpr uint8_t kFxItSurround = 0x34;           // IT S9x: 1 on, 0 off
constexpr uint8_t kFxNone = 0xFF;                // ignored commands
// IT's commands whose info byte the replayer reads against the channel's memories, as written:
// letter A is kFxItCommand + 1.
constexpr uint8_t kFxItCommand = 0x40;
constexpr uint8_t kFxItLastCommand = kFxItCommand + 26;

// C4 speed by the high nibble of an XM finetune byte (finetune >> 4, masked to 0..15).
constexpr uint16_t xmC4SpeedTable[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                         7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
// C4 speed by a MOD finetune nibble 0..15.
constexpr uint16_t modC4SpeedTable[16] = {8287, 8326, 8405, 8485, 8526, 8609, 8651, 8693,
                                          7847, 7882, 7953, 7989, 8061, 8098, 8173, 8210};
constexpr uint16_t kLinearC4Speed = 8363;
constexpr uint16_t k669C4Speed = 8740;

constexpr uint16_t XmC4Speed(int8_t finetune, bool linearFrequencies) {
  return linearFrequencies ? kLinearC4Speed : xmC4SpeedTable[(finetune >> 4) & 15];
}

// Period of each note in quarter units of the Amiga period: entry 12k + n = floor(base[n] / 2^k)
// for octave k = 0..9 and semitone n = 0..11; entry 48 is 1712 (MOD period 428), entry 119 is 28.
constexpr uint16_t kPeriodBase[12] = {27392, 25856, 24384, 23040, 21696, 20480,
                                      19328, 18240, 17216, 16256, 15360, 14512};
constexpr std::array<uint16_t, kNoteCount> MakePeriodTable() {
  std::array<uint16_t, kNoteCount> t{};
  for (int i = 0; i < kNoteCount; ++i) t[size_t(i)] = uint16_t(kPeriodBase[i % 12] >> (i / 12));
  return t;
}
constexpr std::array<uint16_t, kNoteCount> periodTable = MakePeriodTable();
static_assert(periodTable[48] == 1712 && periodTable[119] == 28);
constexpr uint16_t kAmigaPitchBase = 27392;  // pitch = 27392 - period
// IT: pitch = 54784 - period, IT's notes 0..119 at the table's periods of notes -12..107.
constexpr uint16_t kItAmigaPitchBase = 2 * kAmigaPitchBase;

// Far pointers travel in dwords with the segment in the high word, as in memory (offset first).
constexpr FarPtr kNoSampleMap{0xFFFF, 0xFFFF};  // sampleMap -1: every note plays firstSample

// A sample's own vibrato (IT): its waveform's speed a tick, the depth it reaches, and how fast it
// gets there (rate / 256 of a depth unit a tick; 0 at once).
struct AutoVibrato {
  uint8_t speed = 0, depth = 0, rate = 0;
  uint8_t waveform = 0;  // 0 sine, 1 ramp down, 2 square, 3 random
};

struct SampleHeader {
  int32_t length = 0;        // bytes in the file (S3M: -1 for an empty slot)
  int32_t storedLength = 0;  // bytes kept in memory
  int32_t loopStart = 0;     // bytes
  int32_t loopLength = 0;    // bytes; 0 = no loop
  uint16_t loopMode = 0;     // 0 none, 1 forward
  bool pingPong = false;     // the file's loop goes back and forth
  // Bytes kept after the loop for its way back, where ping-pong loops play so: the loop is then
  // stored forwards and backwards and played as a forward loop of twice its length.
  int32_t mirroredBytes = 0;
  uint16_t c4Speed = 0;      // Hz of the middle note
  uint16_t volume = 0;       // 0..64
  uint8_t bits = 8;          // 8 or 16
  int8_t finetune = 0;       // XM
  int8_t relativeNote = 0;   // XM
  uint8_t panning = 0;       // XM 0..255
  bool adpcm = false;        // stored in the file as 4-bit ADPCM (S3M, MOD, XM), decoded to 8 bits when loaded
  bool unsignedData = false;  // the file holds this sample unsigned, whatever the song's format says (IT)
  uint8_t itPacking = 0;      // IT block compression: 0 none, 1 IT 2.14, 2 IT 2.15 (decoded when loaded)
  bool keepsChannelPan = false;  // a note of this sample leaves its channel's pan as it is (IT)
  // Conventional: far pointer (FarAddress); EMS: page frame segment : sub-block offset; XMS: linear.
  uint32_t address = 0;
  // Conventional and EMS: offsets within the sample's segment; XMS: linear addresses.
  uint32_t endAddress = 0;
  uint32_t loopAddress = 0;
  FarPtr emsBlock{};          // EMS: the sample's sub-block record
  uint8_t emsPages[2] = {};   // EMS: first and last 16 KB page of the handle the sample occupies
  uint16_t emsHandle = 0;     // EMS: handle holding the sample
  char name[kItSampleNameChars] = {};  // XM and XI (22 chars), IT; the other formats name their samples as instruments

  // IT: the sample's DOS file name, and its auto-vibrato.
  char fileName[kSampleFileNameChars] = {};
  AutoVibrato vibrato;
  // IT's volumes.
  uint8_t itGlobalVolume = 64;  // 0..64

  // IT: the file holds a right channel after the left (mixed down to mono when loaded).
  bool stereo = false;
};

constexpr uint8_t kItNoPan = 0xFF;  // an IT instrument without default pan

struct Instrument {
  uint8_t used = 0;                 // a pattern cell names this instrument
  uint8_t firstSample = kNoSample;  // 2 x sample number of the first sample
  FarPtr sampleMap = kNoSampleMap;  // 96 bytes: 2 x sample number per note 0..95
  uint16_t fadeout = 0;
  FarPtr volumeEnvelope{};          // 48 bytes, only when volumeFlags bit 0
  uint8_t volumeFlags = 0;          // bit 0 on, bit 1 sustain, bit 2 loop
  uint8_t volumePoints = 0;
  uint8_t volumeSustain = 0;
  uint8_t volumeLoopStart = 0;
  uint8_t volumeLoopEnd = 0;
  FarPtr panningEnvelope{};
  uint8_t panningFlags = 0;
  uint8_t panningPoints = 0;
  uint8_t panningSustain = 0;
  uint8_t panningLoopStart = 0;
  uint8_t panningLoopEnd = 0;
  // IT: what a new note does to this instrument's sounding note, and the duplicate check.
  uint8_t newNoteAction = 0;    // 0 cut, 1 continue, 2 note off, 3 note fade
  uint8_t duplicateCheck = 0;   // 0 off, 1 note, 2 sample, 3 instrument
  uint8_t duplicateAction = 0;  // 0 cut, 1 note off, 2 note fade
  // IT: the filter its notes start with (kNoFilterDefault: the channel's stays as it is), and the
  // third envelope, of pitch or, flagged kEnvelopeFilter, of the filter's cutoff, with its sustain
  // loop (pitchSustain to pitchSustainEnd).
  uint8_t filterCutoff = 0xFF, filterResonance = 0xFF;
  FarPtr pitchEnvelope{};
  uint8_t pitchFlags = 0;
  uint8_t pitchPoints = 0;
  uint8_t pitchSustain = 0, pitchSustainEnd = 0;
  uint8_t pitchLoopStart = 0;
  uint8_t pitchLoopEnd = 0;
  // IT's volumes and pans of a note: global volume 0..128, default pan 0..64 (kItNoPan: none),
  // pitch-pan separation -32..32 around a centre note, random variations (volume in percent,
  // pan in pan steps).
  uint8_t itGlobalVolume = 128;
  uint8_t itDefaultPan = kItNoPan;
  int8_t itPitchPanSeparation = 0;
  uint8_t itPitchPanCentre = 60;
  uint8_t itRandomVolume = 0, itRandomPan = 0;
  // IT: where the volume and pan envelopes' sustain loops end (they start at volumeSustain and
  // panningSustain).
  uint8_t volumeSustainEnd = 0, panningSustainEnd = 0;
};

constexpr uint8_t kEnvelopeOn = 1;
constexpr uint8_t kEnvelopeSustain = 2;
constexpr uint8_t kEnvelopeLoop = 4;
constexpr uint8_t kEnvelopeCarry = 8;    // IT: a new note goes on from where the last one was
constexpr uint8_t kEnvelopeFilter = 16;  // IT: the third envelope moves the filter, not the pitch
constexpr uint8_t kNoFilterDefault = 0xFF;

// A length-prefixed text of up to 20 characters.
struct FormatTag {
  uint8_t length = 0;
  char chars[20] = {};
  std::string_view view() const { return {chars, length}; }
};

// The kind of file a song came from, which the loader records.
// ModTracks: the 4-channel MOD whose orders name one 64-row track per channel.
enum class ModuleKind : uint8_t { S3m, Mtm, Xm, Xi, Mod, ModTracks, Six69, Wav, It, Unknown };


// The replayer's rules where the formats differ, which the loaders set.
struct PlayRules {
  Tracker tracker = Tracker::None;
  bool noteGlobalVolume = false;  // a note is scaled by the global volume it started with (S3M)
  bool c4SpeedPeriods = false;    // pitch from periods scaled by the sample's C4 speed (S3M)
  // S3M's ways with effects: D, tremolo and sample offset take their own parameter memories, J
  // arpeggiates from memory, a retrigger stops on a silent voice, a pattern loop starts at the
  // pattern's top, tremolo is half as deep.
  bool s3mEffects = false;
  bool orderSpeeds = false;       // each order sets the speed at its first row and has a break row (669)
  // Slides go on from row to row until a note ends them and turn round at their target (669).
  bool continuousSlides = false;
  bool delayOnceMore = false;     // EEy holds its row y + 1 times (every tracker)
  bool firstDelayWins = false;    // the first non-zero SEy of a row is its delay, not the last EEy (ST3)
  bool channelLoops = false;      // each channel keeps its own pattern loop through breaks and pattern ends (FT2, ProTracker)
  // One loop for the song, its start back at the top in each new pattern and on the row after a
  // finished loop (ST3).
  bool songLoop = false;
  // After a loop jump the next pattern starts at the loop's start row, unless a break or jump came
  // first (FT2).
  bool loopStartCarries = false;
  bool delaySkipsTarget = false;  // a break or jump on a row with a delay lands a row past its target (ProTracker)
  bool pingPongLoops = false;    // a ping-pong loop plays back and forth (FT2)
  bool interpolateAll = false;   // interpolation reads between a voice's samples whatever its speed
  bool breakToTop = false;        // Dxy breaks to row 0 of the next pattern (Soundtracker 2.0)
  bool dSlidesVolume = false;     // Dxy slides the volume as Axy does (the other Soundtrackers)
  bool loopOnly = false;          // a looped sample plays its loop alone, from the loop's start (Soundtracker)
  // The trackers' own ways with effects (all false under the faithful rules).
  bool ownSlideMemories = false;  // FT2: 1xx, 2xx, E1x, E2x, EAx, EBx, X1x, X2x each remember their own parameter
  bool noSlideMemory = false;     // ProTracker: 1xx, 2xx, Axy, EAx, EBx with a zero parameter do nothing
  bool keyOffKeepsVoice = false;  // FT2: a key-off without volume envelope mutes the voice, which runs on and fades
  bool instrumentZeroIsNone = false;  // FT2: a cell's instrument 0 names none, and the cell's note stays
  // FT2: only a note with an instrument restarts the envelopes and the fade-out and ends a key-off.
  bool instrumentRestartsEnvelopes = false;
  bool keyOffPlaysOn = false;     // IT: a key-off without volume envelope lets the note play on, fading by the fade-out
  bool ft2Fadeout = false;        // FT2: the fade-out counts down from 32768, and first on the tick it is heard
  bool clampSlides = false;       // ProTracker, ST3: a slide stops at the pitch limit and the note sounds on
  bool protrackerPeriods = false; // ProTracker: periods within notes 36..71 (113..856)
  bool st3Memory = false;         // ST3: one memory for D E F I J K L Q R S (O sets it too), H/U and O recall their own
  bool fastVolumeSlides = false;  // ST3 (header flag 0x40 or ST3.00): volume slides act on a row's first tick too
  bool topPitchCuts = false;      // ST3: a slide past the top pitch cuts the note (the Amiga limits hold it)
  bool st3AmigaTop = false;       // ST3: the Amiga limits stop at period 113 itself
  // ST3: vibrato also acts on the row's first tick, at its position before it moves on, and ends
  // at once on a row that does not repeat it.
  bool st3Vibrato = false;
  bool effectsOpenChannels = false;  // ST3: a channel with any event is played, not only one with notes
  // Ticks of floor(2.5 × rate / tempo) frames each, the first row read on tick 0 (every tracker).
  bool frameTicks = false;
  // A speed command sets the tempo back to 125 and a tempo command the speed back to 6 (MultiTracker,
  // in files that have both kinds, never on one row).
  bool speedTempoResets = false;
  // Fxx of 0x20 and more sets the speed too: the song was timed by the vertical blank (FLTx MODs,
  // and M.K. MODs that play far too long otherwise).
  bool vblankSpeeds = false;
  uint8_t highestSpeed = 255;  // the most ticks a row can be set to (Startrekker's FLTx: 31)
  // IT's ways with effects: the commands' memories at play time, the volume column as written,
  // tremor and tremolo over the channel's volume; the header's old-effects and compatible-Gxx modes.
  bool itEffects = false;
  bool itOldEffects = false;
  bool itCompatibleGxx = false;
};

struct Song {
  char name[kNameChars] = {};  // blank-padded
  FormatTag formatTag;
  uint16_t formatVersion = 0;  // XM: the header's version word (0x0104)
  uint8_t lastOrder = 0;
  uint8_t orders[kMaxOrders] = {};
  uint16_t extraPatterns = 0;
  uint8_t instrumentCount = 0;
  uint8_t sampleCount = 0;
  uint8_t globalVolume = 64;
  FarPtr instrumentNames{};  // 128 x 28 chars, blank-filled
  int32_t patternCount = 0;
  int32_t sampleBytes = 0;
  int32_t patternMemory = 0;
  int32_t fileSize = 0;
  int32_t fileEnd = 0;
  uint16_t maxPatternSize = 0;
  int32_t maxStoredLength = 0;
  uint8_t initialSpeed = 6;
  uint8_t initialTempo = 125;
  uint16_t usedInstrumentCount = 0;
  uint16_t loadedPatternCount = 0;
  uint16_t sampleSlotCount = 0;
  bool samplesTruncated = false;
  uint16_t lastChannel = 0;
  int32_t channelPan[kMaxVoices] = {};  // per voice: a background voice keeps the pan its channel had
  bool linearFrequencies = false;
  bool amigaLimits = false;
  bool patternsDamaged = false;
  uint8_t s3mChannelsEnabled = 0;
  bool signedSamples = false;
  bool deltaSamples = false;
  bool all16Bit = false;

  ModuleKind format = ModuleKind::Unknown;
  bool isSampleFile = false;    // WAV, XI: no patterns, no order list
  bool hasInstruments = false;  // XM, XI: envelopes and note-to-sample maps, and XM's effect rules
  PlayRules rules;

  uint8_t patternLastRow[kMaxPatterns] = {};  // rows - 1 (669: speed per order position)
  uint8_t orderLastRow[kMaxOrders] = {};      // rows - 1 per order position (669: break row)
  // PackedPattern played at order o: a far pointer (FarAddress) in conventional memory, a linear
  // address when the patterns were moved to XMS, kNoPattern for entries 254 and 255.
  uint32_t orderPattern[kMaxOrders] = {};

  // Heap tables that exist only during a load (accessors in song_heap.h).
  FarPtr patternState{};       // 256 words
  FarPtr patternSize{};        // 256 words
  FarPtr patternData{};        // 256 far pointers
  FarPtr patternFileOffset{};  // 256 dwords
  FarPtr fileOffset{};         // 128 dwords, per sample

  SampleHeader samples[kMaxStoredSamples];
  Instrument instruments[kMaxInstruments];

  FarPtr tablesMark{};  // the heap after the instrument names

  // IT: the oldest tracker version that reads the file (formatVersion is the one that saved it).
  uint16_t compatibleVersion = 0;
  ItMacros itMacros = DefaultItMacros();  // what IT's Zxx do
  // IT's mixing volume (0..128), the channels' start volumes (0..64) and those that start in
  // surround (bit c: channel c).
  uint8_t itMixingVolume = 128;
  uint64_t itSurroundChannels = 0;
  uint8_t itChannelVolume[kMaxItChannels] = {};
};

inline constexpr platform::InPlayer<Song, LoadStates, [](auto& s) -> auto& { return s.song; }> song{};

// How far the headers reach past the file's end, in the 32-bit arithmetic of its offsets: a
// declared end past 2 GiB has wrapped in fileEnd, and the difference wraps back with it.
inline int32_t BytesPastFileEnd() { return int32_t(uint32_t(song->fileEnd) - uint32_t(song->fileSize)); }

// The song's format and the replayer's rules that come with it, as a loader sets them (from the
// format table, player/load/formats.h).
void SetFormat(ModuleKind kind);

// A pan of 0..15 as the trackers' 4-bit pan commands set it: 0 far left, 7 centre, 15 far right.
inline int32_t Pan4Bit(uint8_t p) { return p == 0 ? -64 : 8 * (p + 1) - 64; }

// Channels 0..lastChannel panned −pan, +pan, +pan, −pan, −pan, ... as an Amiga's left and right.
void SetAlternatingPans(int32_t pan);

// Where the samples of the loaded song live; at most one flag is set.
struct SampleStore {
  bool conventional = false;
  bool ems = false;
  bool xms = false;
};
inline constexpr platform::InPlayer<SampleStore, LoadStates, [](auto& s) -> auto& { return s.sampleStore; }> sampleStore{};

// Pitch tables filled at load time and read by the replayer.
struct PitchTables {
  // The pitch of each note before any sample correction: 64 x note with linear frequencies,
  // 27392 - periodTable[note] otherwise (not filled for S3M).
  uint16_t noteTable[kNoteCount] = {};
  // A song heap block of 768 dwords, entry i = Trunc(8363 x 2^((4608 - i) / 768)); {0, 0} unless
  // the song uses linear frequencies.
  FarPtr linearTable{};
};
inline constexpr platform::InPlayer<PitchTables, LoadStates, [](auto& s) -> auto& { return s.pitchTables; }> pitchTables{};
constexpr int kLinearTableEntries = 768;

// Linear frequencies (XM flag bit 0): builds pitchTables->linearTable on the song heap, fills pitchTables->noteTable with
// 64 x note and sets song->linearFrequencies.
void SetUpLinearFrequencies();
// Amiga periods: pitchTables->noteTable[i] = 27392 - periodTable[i].
void SetUpAmigaNoteTable();

}  // namespace zrv
