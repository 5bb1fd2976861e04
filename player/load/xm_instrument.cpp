/*
 * Decodes the fixed-offset bytes of an instrument body and of a sample header into Instrument and
 * SampleHeader fields, bounding envelope point numbers, sample numbers and the volume on the way.
 * ReadInstrumentBody copies the envelopes first and then builds the note map. Both take heap
 * blocks through SongTryGetMem, and a shortage is passed on through PlayerError rather than the
 * return value. ReadSampleHeader works on its own, and AddSampleBytes keeps a running total in the
 * shared song.
 */
#include "player/load/xm_instrument.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

using platform::FarPtr;

namespace {

// Offsets within the body, from the note map on.
constexpr uint16_t kVolumeEnvelopeAt = 96;
constexpr uint16_t kPanningEnvelopeAt = 144;
constexpr uint16_t kVolumePointsAt = 192;
constexpr uint16_t kPanningPointsAt = 193;
constexpr uint16_t kVolumeSustainAt = 194;  // then loop start and loop end
constexpr uint16_t kPanningSustainAt = 197;
constexpr uint16_t kVolumeTypeAt = 200;
constexpr uint16_t kPanningTypeAt = 201;
constexpr uint16_t kFadeoutAt = 206;
static_assert(kFadeoutAt + 2 == kXmInstrumentBodyBytes);
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kEnvelopeLastPoint = kEnvelopePoints - 1;

// On a shortage the block comes back unfilled and ReadEnvelopes still carries on;
// ReadInstrumentBody tests PlayerError afterwards.
FarPtr CopyEnvelope(const ByteReader& h, uint16_t at) {
  FarPtr block = SongTryGetMem(kEnvelopeBytes);
  if (PlayerError) return block;
  for (uint16_t i = 0; i < kEnvelopeBytes; ++i) platform::PokeB(platform::Offset(block, i), h.U8(at + i));
  return block;
}

// Point numbers are kept inside the 12 points of the envelope block.
uint8_t PointCount(uint8_t n) { return std::min<uint8_t>(n, kEnvelopePoints); }
// An index stops one below the count: a file byte of 200 becomes 12 as a count but 11 as an index.
uint8_t PointIndex(uint8_t n) { return std::min(n, kEnvelopeLastPoint); }

void ReadEnvelopes(Instrument& ins, const ByteReader& h) {
  ins.volumeFlags = h.U8(kVolumeTypeAt);
  if (ins.volumeFlags & kEnvelopeOn) {
    ins.volumeEnvelope = CopyEnvelope(h, kVolumeEnvelopeAt);
    ins.volumePoints = PointCount(h.U8(kVolumePointsAt));
    ins.volumeSustain = PointIndex(h.U8(kVolumeSustainAt));
    ins.volumeLoopStart = PointIndex(h.U8(kVolumeSustainAt + 1));
    ins.volumeLoopEnd = PointIndex(h.U8(kVolumeSustainAt + 2));
  }
  ins.fadeout = h.U16(kFadeoutAt);
  ins.panningFlags = h.U8(kPanningTypeAt);
  if (ins.panningFlags & kEnvelopeOn) {
    ins.panningEnvelope = CopyEnvelope(h, kPanningEnvelopeAt);
    ins.panningPoints = PointCount(h.U8(kPanningPointsAt));
    ins.panningSustain = PointIndex(h.U8(kPanningSustainAt));
    ins.panningLoopStart = PointIndex(h.U8(kPanningSustainAt + 1));
    ins.panningLoopEnd = PointIndex(h.U8(kPanningSustainAt + 2));
  }
}

}  // namespace

int ReadInstrumentBody(Instrument& ins, const ByteReader& body, int samples, int firstSample) {
  ReadEnvelopes(ins, body);
  ins.sampleMap = kNoSampleMap;
  // A single sample needs no map, since every note can only play that one.
  if (PlayerError || samples == 1) return 0;
  FarPtr map = SongTryGetMem(kSampleMapNotes);
  if (PlayerError) return 0;
  int highest = 0;
  for (uint16_t note = 0; note < kSampleMapNotes; ++note) {
    int e = body.U8(note);
    // An entry past the last sample falls back to the first. With samples = 3 and firstSample = 5,
    // entry 2 is stored as 2 * 7 = 14, while entry 3 becomes 0 and is stored as 10.
    if (e >= samples) e = 0;
    highest = std::max(highest, e);
    platform::PokeB(platform::Offset(map, note), uint8_t(2 * (e + firstSample)));
  }
  if (highest == 0) {
    SongFreeMem(map, kSampleMapNotes);  // every note plays the first sample
  } else {
    ins.sampleMap = map;
  }
  return highest;
}

void ReadSampleHeader(SampleHeader& s, const ByteReader& h, bool linearFrequencies) {
  uint8_t type = h.U8(kXmSampleTypeAt);
  s.length = int32_t(h.U32(kXmSampleLengthAt));
  s.bits = (type & kXmSample16BitType) ? 16 : 8;
  s.loopStart = int32_t(h.U32(kXmSampleLoopStartAt));
  // Loop bits of 0 mean no loop, so the length in the file is ignored; kind 3 keeps its length but
  // is not ping-pong.
  s.loopLength = (type & 3) ? int32_t(h.U32(kXmSampleLoopLengthAt)) : 0;
  s.pingPong = (type & 3) == 2;  // played forwards but under the trackers' rules
  s.volume = std::min(h.U8(kXmSampleVolumeAt), kMaxVolume);
  s.finetune = h.S8(kXmSampleFinetuneAt);
  s.panning = h.U8(kXmSamplePanningAt);
  s.relativeNote = h.S8(kXmSampleRelativeNoteAt);
  // Uses the finetune just stored, so it must follow that assignment.
  s.c4Speed = XmC4Speed(s.finetune, linearFrequencies);
  for (int i = 0; i < kSampleNameChars; ++i) s.name[i] = char(h.U8(kXmSampleNameAt + size_t(i)));
}

void AddSampleBytes(uint32_t length) {
  // The sum is taken in 64 bits and capped: 2,000,000,000 + 500,000,000 is stored as
  // 2,147,483,647.
  song->sampleBytes = int32_t(std::min<uint64_t>(uint64_t(uint32_t(song->sampleBytes)) + length, INT32_MAX));
}

}  // namespace zrv
