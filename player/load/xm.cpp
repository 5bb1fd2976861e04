#include "player/load/xm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/samples.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/load/xm_instrument.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kHeaderBytes = 336;  // the fields and a whole order table, read as one block
constexpr uint32_t kHeaderSizeAt = 60;  // the header size counts from its own field on
constexpr uint16_t kPatternHeaderBytes = 9;
constexpr uint16_t kInstrumentHeadBytes = 29;
constexpr uint32_t kUsualInstrumentHeaderBytes = 263;  // what FT2 writes
constexpr uint16_t kInstrumentRestBytes = 1084;  // what of the rest of an instrument header is kept
constexpr uint16_t kInstrumentBodyAt = 33;  // the note map, envelopes and fadeout
constexpr uint16_t kSampleHeaderBytes = kXmSampleHeaderBytes;
constexpr uint16_t kWorkBytes = kInstrumentRestBytes;
constexpr uint8_t kMinVersion = 4;
// FT2's earlier files: instruments before the patterns and every sample's data after them; in
// 1.02 a pattern header holds its rows - 1 in a byte and is a byte shorter.
constexpr uint8_t kMinOldVersion = 2;
constexpr uint8_t kByteRowsVersion = 2;
constexpr uint16_t kByteRowsPatternHeaderBytes = 8;
constexpr uint8_t kAdpcmMark = 0xAD;
// Header fields (the ID text at 0).
constexpr uint16_t kNameAt = 17;              // 20 chars
constexpr uint16_t kVersionAt = 58;           // word: minor in the low byte, major in the high
constexpr uint16_t kSongLengthAt = 64;        // word: number of orders
constexpr uint16_t kChannelCountAt = 68;      // word
constexpr uint16_t kPatternCountAt = 70;      // word
constexpr uint16_t kInstrumentCountAt = 72;   // word
constexpr uint16_t kFlagsAt = 74;             // word: bit 0 for linear frequencies
constexpr uint16_t kSpeedAt = 76;             // word
constexpr uint16_t kTempoAt = 78;             // word
constexpr uint16_t kOrderTableAt = 80;        // 256 bytes
// Pattern header fields.
constexpr uint16_t kPatternHeaderSizeAt = 0;  // dword
constexpr uint16_t kPatternRowsAt = 5;        // word
constexpr uint16_t kPatternDataSizeAt = 7;    // word
constexpr uint16_t kByteRowsDataSizeAt = 6;   // word, in 1.02 (its rows - 1 are one byte at 5)
// Instrument header fields.
constexpr uint16_t kInstrumentSizeAt = 0;     // dword
constexpr uint16_t kInstrumentNameAt = 4;     // 22 chars
constexpr uint16_t kInstrumentSamplesAt = 27;  // word
constexpr uint16_t kSampleHeaderSizeAt = 29;  // dword

struct XmReader {
  PlayerFile file;
  FarPtr work;
  uint32_t pos = 0;  // the running file position (a dword; the instruments' sums wrap as the format's do)
  int samplesStored = 0;
  uint8_t version = kMinVersion;  // the minor version byte
  // Files before 1.04 count sample data from the end of the patterns, known only after them.
  uint32_t dataPos = 0;
  uint32_t& DataCursor() { return version < kMinVersion ? dataPos : pos; }
};

// Reads count bytes at position into to; past the end of the file there is nothing to seek to.
void ReadAt(XmReader& x, uint32_t position, uint8_t* to, uint16_t count) {
  if (position >= uint32_t(song->fileSize)) {
    std::memset(to, 0, count);
    return;
  }
  FileSeek(x.file, position);
  if (PlayerError) return;
  FileReadThrough(x.file, x.work, to, count);
}

struct Header {
  uint8_t songLength;
  uint32_t patternHeadersAt;
};

// Adds a size field of the file to a position; a size that runs past any file stops at the largest.
uint32_t Advanced(uint32_t position, uint32_t bytes) {
  return uint32_t(std::min<uint64_t>(uint64_t(position) + bytes, INT32_MAX));
}

Header ReadHeader(XmReader& x) {
  std::array<uint8_t, kHeaderBytes> bytes;
  FileReadThrough(x.file, x.work, bytes.data(), kHeaderBytes);
  if (PlayerError) return {};
  ByteReader h{bytes.data(), bytes.size()};

  x.version = h.U8(kVersionAt);
  const bool trackerRules = song->rules.tracker != Tracker::None;
  if (x.version < (trackerRules ? kMinOldVersion : kMinVersion)) {
    PlayerError = kErrorXmVersion;
    return {};
  }
  std::memcpy(song->name, &bytes[kNameAt], 20);
  uint8_t songLength = h.U8(kSongLengthAt);  // only the low byte: 256 is not representable
  if (songLength == 0) {
    PlayerError = kErrorPatternCount;
    return {};
  }
  if (h.U16(kInstrumentCountAt) > kMaxInstruments) {
    PlayerError = kErrorInstrumentCount;
    return {};
  }
  if (h.U16(kPatternCountAt) > kMaxPatterns) {
    PlayerError = kErrorTooManyPatterns;
    return {};
  }
  song->instrumentCount = h.U8(kInstrumentCountAt);
  song->patternCount = h.U16(kPatternCountAt);
  song->formatTag.length = 16;
  std::memcpy(song->formatTag.chars, bytes.data(), 16);
  song->formatVersion = h.U16(kVersionAt);
  song->globalVolume = 64;
  song->initialSpeed = h.U8(kSpeedAt);
  song->initialTempo = h.U8(kTempoAt);

  uint8_t channels = h.U8(kChannelCountAt);
  uint16_t lastChannel = uint16_t(channels - 1);  // 0 channels wraps to 65535 and is refused
  if (lastChannel >= kMaxChannels) {
    PlayerError = kErrorChannelCount;
    return {};
  }
  loadState->fileChannels = channels;
  song->lastChannel = std::max<uint16_t>(lastChannel, 1);  // one channel is mixed as two
  if (h.U8(kFlagsAt) & 1) SetUpLinearFrequencies();
  if (PlayerError) return {};
  for (int c = 0; c <= song->lastChannel; ++c) song->channelPan[c] = 0;

  // Writers that keep the header as short as the song's order table give a header size below 276.
  // The order table is taken as the file has it, also where such a header lets it run into the
  // pattern headers: its entries past the song length are never played.
  std::memcpy(song->orders, &bytes[kOrderTableAt], kMaxOrders);
  return {songLength, Advanced(kHeaderSizeAt, h.U32(kHeaderSizeAt))};
}

void ReadPatternHeaders(XmReader& x, uint32_t firstHeader) {
  x.pos = firstHeader;
  for (int p = 0; p < song->patternCount; ++p) {
    std::array<uint8_t, kPatternHeaderBytes> bytes;
    ReadAt(x, x.pos, bytes.data(), kPatternHeaderBytes);
    if (PlayerError) return;
    ByteReader h{bytes.data(), bytes.size()};
    const bool byteRows = x.version == kByteRowsVersion;
    const uint32_t headerBytes = byteRows ? kByteRowsPatternHeaderBytes : kPatternHeaderBytes;
    // The header's own length leads to the packed data; no header is shorter than its fields.
    x.pos = Advanced(x.pos, std::max<uint32_t>(h.U32(kPatternHeaderSizeAt), headerBytes));
    SetPatternFileOffset(p, x.pos);
    song->patternLastRow[p] = byteRows ? h.U8(kPatternRowsAt) : uint8_t(h.U16(kPatternRowsAt) - 1);
    uint16_t size = h.U16(byteRows ? kByteRowsDataSizeAt : kPatternDataSizeAt);
    x.pos = Advanced(x.pos, size);
    // A used pattern too large for any real XM keeps the state "no data" and plays empty.
    if (PatternState(p) == kPatternNamed && size <= kMaxXmPatternBytes) {
      if (size != 0) SetPatternState(p, size);
      SetPatternSize(p, size);
      song->maxPatternSize = std::max(song->maxPatternSize, size);
    }
  }
}

// ModPlug marks an 8-bit mono sample packed as 4-bit ADPCM in the header's reserved byte; the
// decoded bytes are the sample itself, not deltas. An empty sample has no table to skip.
bool IsAdpcm(const ByteReader& h) {
  return h.U8(kXmSampleReservedAt) == kAdpcmMark && (h.U8(kXmSampleTypeAt) & (kXmSample16BitType | kXmSampleStereoType)) == 0 &&
         h.U32(kXmSampleLengthAt) != 0;
}

void StoreSample(XmReader& x, const ByteReader& h) {
  SampleHeader& s = song->samples[x.samplesStored];
  ReadSampleHeader(s, h, song->linearFrequencies);
  s.adpcm = IsAdpcm(h);
  SetSampleFileOffset(x.samplesStored, x.DataCursor());
}

void ReadInstruments(XmReader& x) {
  song->sampleBytes = 0;
  for (Instrument& ins : song->instruments) ins.firstSample = kNoSample;
  x.samplesStored = 0;
  std::array<uint8_t, kInstrumentHeadBytes + kInstrumentRestBytes> bytes;
  for (int i = 0; i < song->instrumentCount; ++i) {
    if (x.samplesStored == kMaxSamples) {
      PlayerError = kErrorSampleCount;
      return;
    }
    // A file that ends before its last instrument is not damaged: the rest have no samples.
    if (x.pos >= uint32_t(song->fileSize)) return;
    const uint32_t start = x.pos;
    bytes.fill(0);
    ReadAt(x, start, bytes.data(), kInstrumentHeadBytes);
    if (PlayerError) return;
    ByteReader h{bytes.data(), bytes.size()};
    uint8_t* name = platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars)));
    std::memcpy(name, &bytes[kInstrumentNameAt], 22);
    // A size of 0 cannot be a header's, which holds at least its own size: writers that leave the
    // field 0 write the header FT2 writes (other players read such files so).
    const uint32_t headerSize = h.U32(kInstrumentSizeAt) != 0 ? h.U32(kInstrumentSizeAt) : kUsualInstrumentHeaderBytes;
    x.pos += headerSize;
    const int samples = h.U8(kInstrumentSamplesAt);
    if (samples == 0) continue;

    Instrument& ins = song->instruments[i];
    ins.firstSample = uint8_t(2 * x.samplesStored);
    if (headerSize > kInstrumentHeadBytes) {
      uint16_t rest = uint16_t(std::min<uint32_t>(headerSize - kInstrumentHeadBytes, kInstrumentRestBytes));
      ReadAt(x, start + kInstrumentHeadBytes, &bytes[kInstrumentHeadBytes], rest);
      if (PlayerError) return;
    }
    // The same for sample headers: a size of 0 stands for the 40 bytes FT2 writes.
    const uint32_t sampleHeaderSize = h.U32(kSampleHeaderSizeAt) != 0 ? h.U32(kSampleHeaderSizeAt) : kSampleHeaderBytes;
    const ByteReader body{bytes.data() + kInstrumentBodyAt, bytes.size() - kInstrumentBodyAt};
    int highest = ReadInstrumentBody(ins, body, samples, x.samplesStored);
    if (PlayerError) return;
    const uint32_t firstHeader = x.pos;
    x.pos += uint32_t(samples) * sampleHeaderSize;

    const uint32_t posBefore = x.DataCursor();
    const int storedBefore = x.samplesStored;
    for (int k = 0; k < samples; ++k) {
      std::array<uint8_t, kSampleHeaderBytes> sample;
      // A short sample header leaves its missing fields at zero.
      uint16_t take = uint16_t(std::min<uint32_t>(sampleHeaderSize, kSampleHeaderBytes));
      sample.fill(0);
      ReadAt(x, firstHeader + uint32_t(k) * sampleHeaderSize, sample.data(), take);
      if (PlayerError) return;
      ByteReader sh{sample.data(), take};
      uint32_t length = sh.U32(kXmSampleLengthAt);
      if (k <= highest) {
        if (x.samplesStored == kMaxSamples) {
          PlayerError = kErrorSampleCount;
          return;
        }
        StoreSample(x, sh);
        ++x.samplesStored;
      }
      x.DataCursor() += IsAdpcm(sh) ? Adpcm4Bytes(length) : length;
      AddSampleBytes(length);
    }
    if (x.DataCursor() == posBefore) {  // only empty samples: the instrument has none, its slots are reused
      x.samplesStored = storedBefore;
      ins.firstSample = kNoSample;
    }
  }
}

void ReadXm(XmReader& x) {
  song->fileSize = int32_t(FileSizeOf(x.file));
  if (PlayerError) return;
  const Header header = ReadHeader(x);
  if (PlayerError) return;
  const uint8_t songLength = header.songLength;
  int highest = 0;
  for (int o = 0; o < songLength; ++o) {
    SetPatternState(song->orders[o], kPatternNamed);
    highest = std::max<int>(highest, song->orders[o]);
  }
  if (x.version < kMinVersion) {
    x.pos = header.patternHeadersAt;
    ReadInstruments(x);
    if (PlayerError) return;
    ReadPatternHeaders(x, x.pos);
    if (PlayerError) return;
    for (int j = 0; j < x.samplesStored; ++j) SetSampleFileOffset(j, Advanced(x.pos, SampleFileOffset(j)));
    x.pos = Advanced(x.pos, x.dataPos);
  } else {
    ReadPatternHeaders(x, header.patternHeadersAt);
    if (PlayerError) return;
    ReadInstruments(x);
    if (PlayerError) return;
  }

  song->sampleCount = uint8_t(x.samplesStored);
  for (int o = 0; o < songLength; ++o) {
    uint8_t p = song->orders[o];
    song->orderLastRow[o] = p < song->patternCount ? song->patternLastRow[p] : 63;
  }
  song->lastOrder = uint8_t(songLength - 1);
  song->patternCount = highest + 1;
  song->fileEnd = int32_t(x.pos);
}

}  // namespace

void LoadXm() {
  SetFormat(ModuleKind::Xm);
  song->hasInstruments = true;
  song->deltaSamples = true;
  song->signedSamples = false;
  XmReader x;
  ReadModuleFile(x, kWorkBytes, ReadXm);
}

}  // namespace zrv
