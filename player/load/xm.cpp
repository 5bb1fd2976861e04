#include "player/load/xm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/memory.h"
#include "player/load/bytes.h"
#include "player/load/errors.h"
#include "player/load/loader.h"
#include "player/load/song.h"
#include "player/load/song_heap.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kHeaderBytes = 336;  // pattern headers always start here
constexpr uint16_t kPatternHeaderBytes = 9;
constexpr uint16_t kInstrumentHeadBytes = 29;
constexpr uint16_t kInstrumentRestBytes = 1084;  // what of the rest of an instrument header is kept
constexpr uint16_t kSampleHeaderBytes = 40;
constexpr uint16_t kWorkBytes = kInstrumentRestBytes;
constexpr uint8_t kMinVersion = 4;
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kEnvelopeLastPoint = kEnvelopePoints - 1;

struct XmReader {
  PlayerFile file;
  FarPtr work;
  uint32_t pos = 0;  // the running file position (a dword, wrapping as the format's sums do)
  int j = 0;         // samples stored so far
};

// Reads count bytes at position into to; past the end of the file there is nothing to seek to.
void ReadAt(XmReader& x, uint32_t position, uint8_t* to, uint16_t count) {
  if (position >= uint32_t(song.fileSize)) {
    std::memset(to, 0, count);
    return;
  }
  FileSeek(x.file, position);
  if (PlayerError) return;
  FileReadThrough(x.file, x.work, to, count);
}

void AddSampleBytes(uint32_t length) {
  song.sampleBytes = int32_t(std::min<uint64_t>(uint64_t(uint32_t(song.sampleBytes)) + length, INT32_MAX));
}

uint8_t ReadHeader(XmReader& x) {
  std::array<uint8_t, kHeaderBytes> bytes;
  FileReadThrough(x.file, x.work, bytes.data(), kHeaderBytes);
  if (PlayerError) return 0;
  ByteReader h{bytes.data(), bytes.size()};

  if (h.U8(58) < kMinVersion) {
    PlayerError = kErrorXmVersion;
    return 0;
  }
  std::memcpy(song.name, &bytes[17], 20);
  uint8_t songLength = h.U8(64);  // only the low byte: 256 is not representable
  if (songLength == 0) {
    PlayerError = kErrorPatternCount;
    return 0;
  }
  if (h.U16(72) > kMaxInstruments) {
    PlayerError = kErrorInstrumentCount;
    return 0;
  }
  if (h.U16(70) > kMaxPatterns) {
    PlayerError = kErrorTooManyPatterns;
    return 0;
  }
  song.instrumentCount = h.U8(72);
  song.patternCount = h.U16(70);
  song.formatTag.length = 16;
  std::memcpy(song.formatTag.chars, bytes.data(), 16);
  song.globalVolume = 64;
  song.initialSpeed = h.U8(76);
  song.initialTempo = h.U8(78);

  uint8_t channels = h.U8(68);
  uint16_t lastChannel = uint16_t(channels - 1);  // 0 channels wraps to 65535 and is refused
  if (lastChannel >= kMaxChannels) {
    PlayerError = kErrorChannelCount;
    return 0;
  }
  loadState.fileChannels = channels;
  song.lastChannel = std::max<uint16_t>(lastChannel, 1);  // one channel is mixed as two
  song.lastChannel2 = uint16_t(song.lastChannel * 2);
  song.lastChannel4 = uint16_t(song.lastChannel * 4);
  if (h.U8(74) & 1) SetUpLinearFrequencies();
  if (PlayerError) return 0;
  for (int c = 0; c <= song.lastChannel; ++c) song.channelPan[c] = 0;

  std::memcpy(song.orders, &bytes[80], kMaxOrders);
  return songLength;
}

void ReadPatternHeaders(XmReader& x) {
  x.pos = kHeaderBytes;
  for (int p = 0; p < song.patternCount; ++p) {
    std::array<uint8_t, kPatternHeaderBytes> bytes;
    ReadAt(x, x.pos, bytes.data(), kPatternHeaderBytes);
    if (PlayerError) return;
    ByteReader h{bytes.data(), bytes.size()};
    x.pos += kPatternHeaderBytes;
    SetPatternFileOffset(p, x.pos);
    song.patternLastRow[p] = uint8_t(h.U16(5) - 1);
    uint16_t size = h.U16(7);
    x.pos += size;
    // A used pattern too large for any real XM keeps the state "no data" and plays empty.
    if (PatternState(p) == kPatternNamed && size <= kMaxXmPatternBytes) {
      if (size != 0) SetPatternState(p, size);
      SetPatternSize(p, size);
      song.maxPatternSize = std::max(song.maxPatternSize, size);
    }
  }
}

FarPtr CopyEnvelope(const ByteReader& h, size_t at) {
  FarPtr block = SongTryGetMem(kEnvelopeBytes);
  if (PlayerError) return block;
  for (uint16_t i = 0; i < kEnvelopeBytes; ++i) platform::PokeB(platform::Offset(block, i), h.U8(at + i));
  return block;
}

// Point numbers are kept inside the 12 points of the envelope block.
uint8_t PointCount(uint8_t n) { return std::min<uint8_t>(n, kEnvelopePoints); }
uint8_t PointIndex(uint8_t n) { return std::min(n, kEnvelopeLastPoint); }

// h holds the instrument header from its start; returns the highest sample the note map names.
int ReadInstrumentHeader(Instrument& ins, const ByteReader& h, int samples, int j) {
  ins.volumeFlags = h.U8(233);
  if (ins.volumeFlags & kEnvelopeOn) {
    ins.volumeEnvelope = CopyEnvelope(h, 129);
    ins.volumePoints = PointCount(h.U8(225));
    ins.volumeSustain = PointIndex(h.U8(227));
    ins.volumeLoopStart = PointIndex(h.U8(228));
    ins.volumeLoopEnd = PointIndex(h.U8(229));
  }
  ins.fadeout = h.U16(239);
  ins.panningFlags = h.U8(234);
  if (ins.panningFlags & kEnvelopeOn) {
    ins.panningEnvelope = CopyEnvelope(h, 177);
    ins.panningPoints = PointCount(h.U8(226));
    ins.panningSustain = PointIndex(h.U8(230));
    ins.panningLoopStart = PointIndex(h.U8(231));
    ins.panningLoopEnd = PointIndex(h.U8(232));
  }
  if (samples == 1) {
    ins.sampleMap = kNoSampleMap;
    return 0;
  }
  FarPtr map = SongTryGetMem(kSampleMapNotes);
  if (PlayerError) return 0;
  int highest = 0;
  for (uint16_t note = 0; note < kSampleMapNotes; ++note) {
    int e = h.U8(33 + note);
    if (e >= samples) e = 0;
    highest = std::max(highest, e);
    platform::PokeB(platform::Offset(map, note), uint8_t(2 * (e + j)));
  }
  if (highest == 0) {
    SongFreeMem(map, kSampleMapNotes);
    ins.sampleMap = kNoSampleMap;
  } else {
    ins.sampleMap = map;
  }
  return highest;
}

void StoreSample(XmReader& x, const ByteReader& h) {
  SampleHeader& s = song.samples[x.j];
  uint8_t type = h.U8(14);
  s.length = int32_t(h.U32(0));
  s.bits = (type & 0x10) ? 16 : 8;
  SetSampleFileOffset(x.j, x.pos);
  s.loopStart = int32_t(h.U32(4));
  s.loopLength = (type & 3) ? int32_t(h.U32(8)) : 0;  // ping-pong loops play forward
  s.volume = std::min(h.U8(12), kMaxVolume);
  s.relativeNote = h.S8(16);
  s.finetune = h.S8(13);
  s.c4Speed = XmC4Speed(s.finetune, song.linearFrequencies);
  s.panning = h.U8(15);
}

void ReadInstruments(XmReader& x) {
  song.sampleBytes = 0;
  for (Instrument& ins : song.instruments) ins.firstSample = kNoSample;
  x.j = 0;
  std::array<uint8_t, kInstrumentHeadBytes + kInstrumentRestBytes> bytes;
  for (int i = 0; i < song.instrumentCount; ++i) {
    if (x.j == kMaxSamples) {
      PlayerError = kErrorSampleCount;
      return;
    }
    // A file that ends before its last instrument is not damaged: the rest have no samples.
    if (x.pos >= uint32_t(song.fileSize)) return;
    const uint32_t start = x.pos;
    bytes.fill(0);
    ReadAt(x, start, bytes.data(), kInstrumentHeadBytes);
    if (PlayerError) return;
    ByteReader h{bytes.data(), bytes.size()};
    uint8_t* name = platform::RealPtr(platform::Offset(song.instrumentNames, uint16_t(i * kNameChars)));
    std::memcpy(name, &bytes[4], 22);
    const uint32_t headerSize = h.U32(0);
    x.pos += headerSize;
    const int samples = h.U8(27);
    if (samples == 0) continue;

    Instrument& ins = song.instruments[i];
    ins.firstSample = uint8_t(2 * x.j);
    if (headerSize > kInstrumentHeadBytes) {
      uint16_t rest = uint16_t(std::min<uint32_t>(headerSize - kInstrumentHeadBytes, kInstrumentRestBytes));
      ReadAt(x, start + kInstrumentHeadBytes, &bytes[kInstrumentHeadBytes], rest);
      if (PlayerError) return;
    }
    const uint32_t sampleHeaderSize = h.U32(29);
    int highest = ReadInstrumentHeader(ins, h, samples, x.j);
    if (PlayerError) return;
    const uint32_t firstHeader = x.pos;
    x.pos += uint32_t(samples) * sampleHeaderSize;

    const uint32_t posBefore = x.pos;
    const int jBefore = x.j;
    for (int k = 0; k < samples; ++k) {
      std::array<uint8_t, kSampleHeaderBytes> sample;
      // A short sample header leaves its missing fields at zero.
      uint16_t take = uint16_t(std::min<uint32_t>(sampleHeaderSize, kSampleHeaderBytes));
      sample.fill(0);
      ReadAt(x, firstHeader + uint32_t(k) * sampleHeaderSize, sample.data(), take);
      if (PlayerError) return;
      ByteReader sh{sample.data(), take};
      uint32_t length = sh.U32(0);
      if (k <= highest) {
        if (x.j == kMaxSamples) {
          PlayerError = kErrorSampleCount;
          return;
        }
        StoreSample(x, sh);
        ++x.j;
      }
      x.pos += length;
      AddSampleBytes(length);
    }
    if (x.pos == posBefore) {  // only empty samples: the instrument has none, its slots are reused
      x.j = jBefore;
      ins.firstSample = kNoSample;
    }
  }
}

void ReadXm(XmReader& x) {
  song.fileSize = int32_t(FileSizeOf(x.file));
  if (PlayerError) return;
  uint8_t songLength = ReadHeader(x);
  if (PlayerError) return;
  int highest = 0;
  for (int o = 0; o < songLength; ++o) {
    SetPatternState(song.orders[o], kPatternNamed);
    highest = std::max<int>(highest, song.orders[o]);
  }
  ReadPatternHeaders(x);
  if (PlayerError) return;
  ReadInstruments(x);
  if (PlayerError) return;

  song.sampleCount = uint8_t(x.j);
  for (int o = 0; o < songLength; ++o) {
    uint8_t p = song.orders[o];
    song.orderLastRow[o] = p < song.patternCount ? song.patternLastRow[p] : 63;
  }
  song.lastOrder = uint8_t(songLength - 1);
  song.patternCount = highest + 1;
  song.fileEnd = int32_t(x.pos);
}

}  // namespace

void LoadXm() {
  song.isXm = true;
  song.hasInstruments = true;
  song.deltaSamples = true;
  song.signedSamples = false;
  XmReader x;
  FileOpen(x.file, loadState.moduleFileName);
  if (PlayerError) return;
  x.work = SongTryGetMem(kWorkBytes);
  if (!PlayerError) ReadXm(x);
  if (x.work != FarPtr{}) SongFreeMem(x.work, kWorkBytes);
  FileClose(x.file);
}

}  // namespace zrv
