#include "player/load/xi.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/memory.h"
#include "player/load/bytes.h"
#include "player/load/errors.h"
#include "player/load/loader.h"
#include "player/load/sample_file.h"
#include "player/load/song.h"
#include "player/load/song_heap.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

// Offsets in the file; from the note map on the fields are those of an XM instrument header, 33
// bytes further on.
constexpr uint16_t kHeaderBytes = 298;  // up to the first sample header
constexpr uint16_t kTagChars = 19;      // "Extended Instrument" without its colon
constexpr uint16_t kNameAt = 21;
constexpr uint16_t kNameChars = 21;
constexpr uint16_t kNoteMapAt = 66;
constexpr uint16_t kVolumeEnvelopeAt = 162;
constexpr uint16_t kPanningEnvelopeAt = 210;
constexpr uint16_t kVolumePointsAt = 258;
constexpr uint16_t kPanningPointsAt = 259;
constexpr uint16_t kVolumeSustainAt = 260;  // then loop start and loop end
constexpr uint16_t kPanningSustainAt = 263;
constexpr uint16_t kVolumeTypeAt = 266;
constexpr uint16_t kPanningTypeAt = 267;
constexpr uint16_t kFadeoutAt = 272;
constexpr uint16_t kSampleCountAt = 296;
constexpr uint16_t kSampleHeaderBytes = 40;
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kEnvelopeLastPoint = kEnvelopePoints - 1;

struct XiReader {
  PlayerFile file;
  FarPtr work{};
  uint32_t pos = 0;  // file position of the next sample's data
  int j = 0;         // samples stored so far
};

FarPtr CopyEnvelope(const ByteReader& h, uint16_t at) {
  FarPtr block = SongTryGetMem(kEnvelopeBytes);
  if (PlayerError) return block;
  for (uint16_t i = 0; i < kEnvelopeBytes; ++i) platform::PokeB(platform::Offset(block, i), h.U8(at + i));
  return block;
}

// Point numbers are kept inside the 12 points of the envelope block.
uint8_t PointCount(uint8_t n) { return std::min<uint8_t>(n, kEnvelopePoints); }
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

// Returns the highest sample the note map names.
int ReadNoteMap(Instrument& ins, const ByteReader& h, int samples) {
  ins.sampleMap = kNoSampleMap;
  if (samples == 1) return 0;
  FarPtr map = SongTryGetMem(kSampleMapNotes);
  if (PlayerError) return 0;
  int highest = 0;
  for (uint16_t note = 0; note < kSampleMapNotes; ++note) {
    int e = h.U8(kNoteMapAt + note);
    if (e >= samples) e = 0;
    highest = std::max(highest, e);
    platform::PokeB(platform::Offset(map, note), uint8_t(2 * e));
  }
  if (highest == 0) {
    SongFreeMem(map, kSampleMapNotes);  // every note plays the first sample
  } else {
    ins.sampleMap = map;
  }
  return highest;
}

void StoreSample(XiReader& x, const ByteReader& h) {
  SampleHeader& s = song.samples[x.j];
  uint8_t type = h.U8(14);
  s.length = int32_t(h.U32(0));
  s.bits = (type & 0x10) ? 16 : 8;
  SetSampleFileOffset(x.j, x.pos);
  s.loopStart = int32_t(h.U32(4));
  s.loopLength = (type & 3) ? int32_t(h.U32(8)) : 0;  // ping-pong loops play forward
  s.volume = std::min(h.U8(12), kMaxVolume);
  s.finetune = h.S8(13);
  s.panning = h.U8(15);
  s.relativeNote = h.S8(16);
  s.c4Speed = XmC4Speed(s.finetune, false);  // an instrument file has no linear frequency flag
}

void AddSampleBytes(uint32_t length) {
  song.sampleBytes = int32_t(std::min<uint64_t>(uint64_t(uint32_t(song.sampleBytes)) + length, INT32_MAX));
}

// The sample headers follow the instrument; samples above the highest map entry are never played
// and only skipped.
void ReadSamples(XiReader& x, int samples, int highest) {
  Instrument& ins = song.instruments[0];
  ins.firstSample = 0;
  x.pos = kHeaderBytes + uint32_t(samples) * kSampleHeaderBytes;
  const uint32_t dataStart = x.pos;
  for (int k = 0; k < samples; ++k) {
    std::array<uint8_t, kSampleHeaderBytes> header;
    FileReadThrough(x.file, x.work, header.data(), kSampleHeaderBytes);
    if (PlayerError) return;
    ByteReader h{header.data(), header.size()};
    const uint32_t length = h.U32(0);
    if (k <= highest) {
      StoreSample(x, h);
      ++x.j;
    }
    x.pos += length;  // a dword, wrapping as the file's sums do
    AddSampleBytes(length);
  }
  if (x.pos == dataStart) {  // only empty samples: the instrument has none
    x.j = 0;
    ins.firstSample = kNoSample;
  }
}

void ReadXi(XiReader& x) {
  song.fileSize = int32_t(FileSizeOf(x.file));
  if (PlayerError) return;
  std::array<uint8_t, kHeaderBytes> bytes;
  uint16_t got = FileReadThrough(x.file, x.work, bytes.data(), kHeaderBytes);
  if (PlayerError) return;
  if (got < kHeaderBytes) {
    PlayerError = kErrorTruncatedFile;  // the instrument header is cut short
    return;
  }
  const ByteReader h{bytes.data(), bytes.size()};
  song.formatTag.length = kTagChars;
  std::memcpy(song.formatTag.chars, bytes.data(), kTagChars);
  std::memcpy(platform::RealPtr(song.instrumentNames), &bytes[kNameAt], kNameChars);
  for (Instrument& ins : song.instruments) ins.firstSample = kNoSample;
  song.sampleBytes = 0;
  x.pos = kHeaderBytes;
  const int samples = h.U8(kSampleCountAt);
  if (samples > kMaxSamples) {
    PlayerError = kErrorSampleCount;
    return;
  }
  if (samples == 0) return;
  Instrument& ins = song.instruments[0];
  ReadEnvelopes(ins, h);
  if (PlayerError) return;
  const int highest = ReadNoteMap(ins, h, samples);
  if (PlayerError) return;
  ReadSamples(x, samples, highest);
}

}  // namespace

void LoadXi() {
  song.isXi = true;
  song.hasInstruments = true;
  song.deltaSamples = true;
  song.signedSamples = false;
  SetUpSampleFileSong();
  XiReader x;
  FileOpen(x.file, loadState.moduleFileName);
  if (PlayerError) return;
  x.work = SongTryGetMem(kHeaderBytes);
  if (!PlayerError) ReadXi(x);
  if (x.work != FarPtr{}) SongFreeMem(x.work, kHeaderBytes);
  FileClose(x.file);
  if (PlayerError) return;
  song.sampleCount = uint8_t(x.j);
  song.fileEnd = int32_t(x.pos);
  FinishSampleFileSong();
}

}  // namespace zrv
