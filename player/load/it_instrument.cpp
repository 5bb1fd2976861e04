#include "player/load/it_instrument.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kNameAt = 32;  // 26 chars
constexpr int kInstrumentNameChars = 26;
constexpr uint16_t kNoteMapAt = 64;  // 120 pairs of note and sample
constexpr uint8_t kMiddleNote = 60;
// The new form: fade-out 0..256 from 1024 a tick; envelopes of 25 nodes of (value byte, tick word).
constexpr uint16_t kFadeoutAt = 20;
// Pitch-pan separation (signed) and centre note, global volume 0..128, default pan (bit 7: none),
// random volume (percent) and pan variations.
constexpr uint16_t kPitchPanSeparationAt = 22;
constexpr uint16_t kPitchPanCentreAt = 23;
constexpr uint16_t kGlobalVolumeAt = 24;
constexpr uint16_t kDefaultPanAt = 25;
constexpr uint16_t kRandomVolumeAt = 26;
constexpr uint16_t kRandomPanAt = 27;
constexpr uint8_t kNoDefaultPan = 0x80;
constexpr uint8_t kMaxGlobalVolume = 128, kMaxPan = 64, kMaxRandomVolume = 100, kHighestNote = 119;
constexpr int kMaxPitchPanSeparation = 32;
constexpr uint16_t kVolumeEnvelopeAt = 304;
constexpr uint16_t kPanEnvelopeAt = 386;
constexpr uint16_t kPitchEnvelopeAt = 468;
constexpr uint16_t kFilterCutoffAt = 58, kFilterResonanceAt = 59;  // bit 7: the instrument sets it
constexpr uint8_t kFilterDefaultUsed = 0x80;
constexpr uint16_t kEnvelopeNodesAt = 6;
constexpr uint16_t kNodeBytes = 3;
constexpr int kNodes = 25;
constexpr uint8_t kItEnvelopeOn = 1, kItEnvelopeLoop = 2, kItEnvelopeSustain = 4, kItEnvelopeCarry = 8;
constexpr uint8_t kItEnvelopeFilter = 0x80;
constexpr int32_t kPanCentre = 32;  // pan and pitch nodes are -32..32, the song's 0..64
constexpr uint32_t kNewFadeoutScale = 64;
// The old form: fade-out 0..64 from 512 a tick; one volume envelope of (tick, value) byte pairs
// that a tick of 255 ends.
constexpr uint16_t kOldFlagsAt = 17;
constexpr uint16_t kOldLoopAt = 18;  // loop start, loop end, sustain start, sustain end
constexpr uint16_t kOldFadeoutAt = 24;
constexpr uint16_t kOldNodesAt = 504;
constexpr uint8_t kOldEndTick = 0xFF;
constexpr uint32_t kOldFadeoutScale = 128;
// New note action, duplicate check type and action; the old form has the action and a duplicate
// note check (on: a duplicate note is cut).
constexpr uint16_t kNewNoteActionAt = 17, kDuplicateCheckAt = 18, kDuplicateActionAt = 19;
constexpr uint16_t kOldNewNoteActionAt = 26, kOldDuplicateNoteAt = 27;
constexpr uint8_t kLastNewNoteAction = 3, kLastDuplicateCheck = 3, kLastDuplicateAction = 2;
constexpr uint8_t kDuplicateNote = 1;

struct Node {
  uint16_t tick;
  uint8_t value;
};

struct Envelope {
  uint8_t flags = 0;  // the song's kEnvelope* bits
  uint8_t points = 0, sustain = 0, sustainEnd = 0, loopStart = 0, loopEnd = 0;
  Node nodes[kEnvelopePoints] = {};
};

uint8_t SongFlags(uint8_t itFlags) {
  return uint8_t(((itFlags & kItEnvelopeOn) ? kEnvelopeOn : 0) | ((itFlags & kItEnvelopeLoop) ? kEnvelopeLoop : 0) |
                 ((itFlags & kItEnvelopeSustain) ? kEnvelopeSustain : 0) |
                 ((itFlags & kItEnvelopeCarry) ? kEnvelopeCarry : 0) | ((itFlags & kItEnvelopeFilter) ? kEnvelopeFilter : 0));
}

// Point numbers stay inside the points the song keeps.
uint8_t PointIndex(uint8_t n) { return std::min<uint8_t>(n, kEnvelopePoints - 1); }

Envelope NewEnvelope(const ByteReader& h, uint16_t at, int32_t offset) {
  Envelope e;
  e.flags = SongFlags(h.U8(at));
  e.points = uint8_t(std::min<int>(h.U8(at + 1u), kEnvelopePoints));
  e.loopStart = PointIndex(h.U8(at + 2u));
  e.loopEnd = PointIndex(h.U8(at + 3u));
  e.sustain = PointIndex(h.U8(at + 4u));
  e.sustainEnd = PointIndex(h.U8(at + 5u));
  for (int n = 0; n < e.points; ++n) {
    const size_t node = at + kEnvelopeNodesAt + size_t(n) * kNodeBytes;
    e.nodes[n] = {h.U16(node + 1), uint8_t(std::clamp<int32_t>(h.S8(node) + offset, 0, 64))};
  }
  return e;
}

Envelope OldEnvelope(const ByteReader& h) {
  Envelope e;
  e.flags = SongFlags(h.U8(kOldFlagsAt));
  e.loopStart = PointIndex(h.U8(kOldLoopAt));
  e.loopEnd = PointIndex(h.U8(kOldLoopAt + 1));
  e.sustain = PointIndex(h.U8(kOldLoopAt + 2));
  e.sustainEnd = PointIndex(h.U8(kOldLoopAt + 3));
  for (int n = 0; n < kNodes && e.points < kEnvelopePoints; ++n) {
    const uint8_t tick = h.U8(kOldNodesAt + 2u * size_t(n));
    if (tick == kOldEndTick) break;
    e.nodes[e.points++] = {tick, h.U8(kOldNodesAt + 2u * size_t(n) + 1)};
  }
  return e;
}

// The song's 12-point block of (tick word, value word); none for an envelope without points. One
// that is off is kept too: a command may switch it on.
FarPtr StoreEnvelope(const Envelope& e) {
  if (e.points == 0) return {};
  FarPtr block = SongTryGetMem(kEnvelopeBytes);
  if (PlayerError) return block;
  for (int n = 0; n < kEnvelopePoints; ++n) {
    platform::PokeW(platform::Offset(block, uint16_t(4 * n)), e.nodes[n].tick);
    platform::PokeW(platform::Offset(block, uint16_t(4 * n + 2)), e.nodes[n].value);
  }
  return block;
}

// An instrument's envelope fields, which the model keeps side by side for each envelope.
struct EnvelopeFields {
  FarPtr& points;
  uint8_t &flags, &count, &sustain, &sustainEnd, &loopStart, &loopEnd;
};

void SetEnvelope(EnvelopeFields f, const Envelope& e) {
  f.points = StoreEnvelope(e);
  f.flags = f.points == FarPtr{} ? 0 : e.flags;
  f.count = e.points;
  f.sustain = e.sustain;
  f.sustainEnd = e.sustainEnd;
  f.loopStart = e.loopStart;
  f.loopEnd = e.loopEnd;
}

void SetVolumeEnvelope(Instrument& ins, const Envelope& e) {
  SetEnvelope({ins.volumeEnvelope, ins.volumeFlags, ins.volumePoints, ins.volumeSustain, ins.volumeSustainEnd,
               ins.volumeLoopStart, ins.volumeLoopEnd},
              e);
}

void SetPanEnvelope(Instrument& ins, const Envelope& e) {
  SetEnvelope({ins.panningEnvelope, ins.panningFlags, ins.panningPoints, ins.panningSustain, ins.panningSustainEnd,
               ins.panningLoopStart, ins.panningLoopEnd},
              e);
}

void SetPitchEnvelope(Instrument& ins, const Envelope& e) {
  SetEnvelope({ins.pitchEnvelope, ins.pitchFlags, ins.pitchPoints, ins.pitchSustain, ins.pitchSustainEnd,
               ins.pitchLoopStart, ins.pitchLoopEnd},
              e);
}

void ReadFilterDefaults(Instrument& ins, const ByteReader& h) {
  const uint8_t cutoff = h.U8(kFilterCutoffAt), resonance = h.U8(kFilterResonanceAt);
  if (cutoff & kFilterDefaultUsed) ins.filterCutoff = cutoff & ~kFilterDefaultUsed;
  if (resonance & kFilterDefaultUsed) ins.filterResonance = resonance & ~kFilterDefaultUsed;
}

// The song's map entry of a file sample number (from 1; 0 and samples the song lacks play none).
uint8_t MapEntry(uint8_t sample) {
  return sample >= 1 && sample <= song->sampleCount && song->samples[sample - 1].length > 0 ? uint8_t(2 * (sample - 1))
                                                                                             : kNoSample;
}

// The note a note plays; a byte past the notes plays the note itself.
uint8_t PlayedNote(const ByteReader& h, int note) {
  const uint8_t played = h.U8(kNoteMapAt + 2u * size_t(note));
  return played <= kHighestNote ? played : uint8_t(note);
}

// The first sample, the one of middle C or else the first the map names, and the map of every
// note's sample and the note it plays where they are not all the first sample's and the notes.
void ReadNoteMap(Instrument& ins, const ByteReader& h) {
  auto entryOf = [&](int note) { return MapEntry(h.U8(kNoteMapAt + 2u * size_t(note) + 1)); };
  ins.firstSample = entryOf(kMiddleNote);
  bool varies = false;
  for (int note = 0; note < kNoteCount; ++note) {
    const uint8_t e = entryOf(note);
    if (ins.firstSample == kNoSample) ins.firstSample = e;
    if (e != ins.firstSample || PlayedNote(h, note) != note) varies = true;
  }
  ins.sampleMap = kNoSampleMap;
  if (!varies || ins.firstSample == kNoSample) return;
  FarPtr map = SongTryGetMem(kItMapBytes);
  if (PlayerError) return;
  for (int note = 0; note < kNoteCount; ++note) {
    platform::PokeB(platform::Offset(map, uint16_t(note)), entryOf(note));
    platform::PokeB(platform::Offset(map, uint16_t(kNoteCount + note)), PlayedNote(h, note));
  }
  ins.sampleMap = map;
}

// A byte past the values a field knows reads as its first value.
uint8_t KnownOr0(uint8_t value, uint8_t last) { return value <= last ? value : 0; }
void ReadVolumesAndPans(Instrument& ins, const ByteReader& h) {
  ins.itGlobalVolume = std::min(h.U8(kGlobalVolumeAt), kMaxGlobalVolume);
  const uint8_t pan = h.U8(kDefaultPanAt);
  ins.itDefaultPan = (pan & kNoDefaultPan) ? kItNoPan : std::min(pan, kMaxPan);
  ins.itPitchPanSeparation = int8_t(std::clamp<int>(h.S8(kPitchPanSeparationAt), -kMaxPitchPanSeparation, kMaxPitchPanSeparation));
  ins.itPitchPanCentre = std::min(h.U8(kPitchPanCentreAt), kHighestNote);
  ins.itRandomVolume = std::min(h.U8(kRandomVolumeAt), kMaxRandomVolume);
  ins.itRandomPan = std::min(h.U8(kRandomPanAt), kMaxPan);
}

}  // namespace

void ReadItInstrument(Instrument& ins, uint8_t* name, const ByteReader& h, bool oldFormat) {
  ins = Instrument{};
  std::memset(name, ' ', kNameChars);
  for (int i = 0; i < kInstrumentNameChars; ++i) name[i] = h.U8(kNameAt + size_t(i));
  ReadNoteMap(ins, h);
  if (PlayerError) return;
  if (oldFormat) {
    ins.newNoteAction = KnownOr0(h.U8(kOldNewNoteActionAt), kLastNewNoteAction);
    ins.duplicateCheck = h.U8(kOldDuplicateNoteAt) == 1 ? kDuplicateNote : 0;
    ins.fadeout = uint16_t(std::min<uint32_t>(h.U16(kOldFadeoutAt) * kOldFadeoutScale, UINT16_MAX));
    SetVolumeEnvelope(ins, OldEnvelope(h));
    return;
  }
  ins.newNoteAction = KnownOr0(h.U8(kNewNoteActionAt), kLastNewNoteAction);
  ins.duplicateCheck = KnownOr0(h.U8(kDuplicateCheckAt), kLastDuplicateCheck);
  ins.duplicateAction = KnownOr0(h.U8(kDuplicateActionAt), kLastDuplicateAction);
  ins.fadeout = uint16_t(std::min<uint32_t>(h.U16(kFadeoutAt) * kNewFadeoutScale, UINT16_MAX));
  ReadVolumesAndPans(ins, h);
  SetVolumeEnvelope(ins, NewEnvelope(h, kVolumeEnvelopeAt, 0));
  if (PlayerError) return;
  SetPanEnvelope(ins, NewEnvelope(h, kPanEnvelopeAt, kPanCentre));
  if (PlayerError) return;
  SetPitchEnvelope(ins, NewEnvelope(h, kPitchEnvelopeAt, kPanCentre));
  ReadFilterDefaults(ins, h);
}

}  // namespace zrv
