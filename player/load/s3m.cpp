// The S3M loader: header, order list, sample headers and pattern lengths of a Scream Tracker 3
// module go into the Song; pattern rows and sample data stay in the file for the later phases.
// Only sampled instruments are supported.
#include "player/load/s3m.h"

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
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kHeaderBytes = 96;
constexpr uint16_t kInstrumentBytes = 80;
constexpr uint16_t kWorkBytes = 1084;  // the order list and parapointers pass through it
constexpr uint32_t kParagraph = 16;    // a parapointer is a file offset / 16
constexpr uint16_t kLengthWordBytes = 2;
constexpr uint8_t kChannelOff = 255;
constexpr uint8_t kLeftChannels = 7;  // settings 0..7 are left channels, the rest (255 too) right
constexpr int32_t kS3mPan = 32;
constexpr uint8_t kAmigaLimitsFlag = 0x10;
constexpr uint8_t kFastSlidesFlag = 0x40;
constexpr uint16_t kSt3v300 = 0x1300;         // the tracker word of files saved by ST3.00
constexpr uint8_t kSignedFormat = 1;
constexpr uint8_t kTypeEmpty = 0;
constexpr uint8_t kTypeSample = 1;  // above: an Adlib instrument
constexpr uint8_t kLoopFlag = 1, kStereoFlag = 2, k16BitFlag = 4;
constexpr uint8_t kPackAdpcm4 = 4;  // pack byte: 4-bit ADPCM, decoded when the sample is loaded
constexpr uint8_t kMaxVolume = 64;
// Header fields (the song name at 0).
constexpr uint16_t kOrderCountAt = 32;       // word
constexpr uint16_t kInstrumentCountAt = 34;  // word, of which the low byte is read
constexpr uint16_t kPatternCountAt = 36;     // word, of which the low byte is read
constexpr uint16_t kFlagsAt = 38;            // word
constexpr uint16_t kTrackerWordAt = 40;      // word: the tracker and version that saved the file
constexpr uint16_t kSampleFormatAt = 42;     // word: 1 signed, 2 unsigned
constexpr uint16_t kTagAt = 44;              // "SCRM"
constexpr uint16_t kGlobalVolumeAt = 48;     // byte
constexpr uint16_t kSpeedAt = 49;            // byte
constexpr uint16_t kTempoAt = 50;            // byte
constexpr uint16_t kPanTableAt = 53;         // byte: kPanTableMark when the pan table is there
constexpr uint16_t kChannelSettingsAt = 64;  // 32 bytes
// Instrument fields.
constexpr uint16_t kTypeAt = 0;
constexpr uint16_t kDataParapointerAt = 14;  // its low word
constexpr uint16_t kLengthAt = 16;           // dword, in frames
constexpr uint16_t kLoopStartAt = 20;        // dword, in frames
constexpr uint16_t kLoopEndAt = 24;          // dword, in frames
constexpr uint16_t kVolumeAt = 28;           // byte
constexpr uint16_t kPackAt = 30;             // byte
constexpr uint16_t kSampleFlagsAt = 31;      // byte
constexpr uint16_t kC2SpeedAt = 32;          // dword
constexpr uint16_t kInstrumentNameAt = 48;
constexpr size_t kParapointerBytes = 2 * kMaxInstruments + 2 * 255;  // a byte counts the patterns
constexpr uint8_t kPanTableMark = 0xFC;  // the channel pans follow the parapointers
constexpr uint8_t kPanGiven = 0x20;      // a pan table entry that sets its channel's pan

struct S3mReader {
  PlayerFile file;
  FarPtr work;
};

// Reads count bytes at position into to; what lies past the end of the file reads as zeros.
void ReadAt(S3mReader& r, uint32_t position, uint8_t* to, uint16_t count) {
  ReadAtOrZeros(r.file, r.work, uint32_t(song->fileSize), position, to, count);
}

// Sums of file dwords stop at the largest dword instead of wrapping.
int32_t AddSaturated(int32_t sum, uint64_t add) {
  return int32_t(std::min<uint64_t>(uint64_t(uint32_t(sum)) + add, INT32_MAX));
}

struct Header {
  uint16_t orderCount;
  uint8_t patternCount;
  bool panTable;
};

bool TrackerRules() { return song->rules.tracker != Tracker::None; }

Header ReadHeader(S3mReader& r) {
  std::array<uint8_t, kHeaderBytes> bytes;
  ReadAt(r, 0, bytes.data(), kHeaderBytes);
  if (PlayerError) return {};
  ByteReader h{bytes.data(), bytes.size()};
  std::memcpy(song->name, bytes.data(), kNameChars);
  const Header header{h.U16(kOrderCountAt), h.U8(kPatternCountAt), TrackerRules() && h.U8(kPanTableAt) == kPanTableMark};
  if (header.orderCount == 0) {
    PlayerError = kErrorPatternCount;
    return {};
  }
  if (h.U8(kInstrumentCountAt) > kMaxInstruments) {
    PlayerError = kErrorInstrumentCount;
    return {};
  }
  song->instrumentCount = h.U8(kInstrumentCountAt);
  song->patternCount = header.patternCount;
  song->amigaLimits = (h.U8(kFlagsAt) & kAmigaLimitsFlag) != 0;
  if (song->rules.tracker == Tracker::ScreamTracker3) {
    song->rules.fastVolumeSlides = (h.U8(kFlagsAt) & kFastSlidesFlag) != 0 || h.U16(kTrackerWordAt) == kSt3v300;
  }
  song->signedSamples = h.U8(kSampleFormatAt) == kSignedFormat;
  song->formatTag.length = 4;
  std::memcpy(song->formatTag.chars, &bytes[kTagAt], 4);
  // The player's volume chain works on 0..64; a larger header value plays as 64.
  song->globalVolume = std::min(h.U8(kGlobalVolumeAt), kMaxVolume);
  song->initialSpeed = h.U8(kSpeedAt);
  song->initialTempo = h.U8(kTempoAt);

  int enabled = 0;
  for (int c = 0; c < kMaxChannels; ++c) {
    uint8_t setting = h.U8(size_t(kChannelSettingsAt + c));
    song->channelPan[c] = setting > kLeftChannels ? kS3mPan : -kS3mPan;
    if (setting != kChannelOff) ++enabled;
  }
  song->s3mChannelsEnabled = uint8_t(enabled - 1);  // no channel enabled wraps to 255
  return header;
}

void ReadInstrument(S3mReader& r, int i, uint16_t parapointer) {
  std::array<uint8_t, kInstrumentBytes> bytes;
  ReadAt(r, parapointer * kParagraph, bytes.data(), kInstrumentBytes);
  if (PlayerError) return;
  ByteReader h{bytes.data(), bytes.size()};
  // The high byte of the data parapointer (offset 13) is not read.
  const uint32_t fileOffset = h.U16(kDataParapointerAt) * kParagraph;
  SetSampleFileOffset(i, fileOffset);
  const uint8_t type = h.U8(kTypeAt);
  const uint8_t flags = h.U8(kSampleFlagsAt);
  std::memcpy(platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars))), &bytes[kInstrumentNameAt],
              kNameChars);
  if (type > kTypeSample && TrackerRules()) {  // no FM synthesis here: its notes stay silent
    song->samples[i].length = -1;
    return;
  }
  if (type > kTypeSample) {
    PlayerError = kErrorAdlibInstruments;
    return;
  }
  if (flags & kStereoFlag) {
    PlayerError = kErrorStereoSamples;
    return;
  }
  SampleHeader& s = song->samples[i];
  s.bits = (flags & k16BitFlag) ? 16 : 8;
  s.adpcm = h.U8(kPackAt) == kPackAdpcm4 && s.bits == 8;
  s.c4Speed = h.U16(kC2SpeedAt);  // its low word
  // Lengths and loop points count sample frames; the song keeps bytes, two per frame at 16 bits.
  const uint64_t frameBytes = s.bits / 8;
  const uint64_t length = h.U32(kLengthAt) * frameBytes;
  const uint64_t loopStart = h.U32(kLoopStartAt) * frameBytes, loopEnd = h.U32(kLoopEndAt) * frameBytes;
  s.length = type == kTypeEmpty ? -1 : int32_t(std::min<uint64_t>(length, INT32_MAX));
  song->sampleBytes = AddSaturated(song->sampleBytes, length);
  s.loopStart = int32_t(std::min<uint64_t>(loopStart, INT32_MAX));
  const bool loops = (flags & kLoopFlag) && loopEnd > loopStart;
  s.loopLength = loops ? int32_t(std::min<uint64_t>(loopEnd - loopStart, INT32_MAX)) : 0;
  s.volume = std::min(h.U8(kVolumeAt), kMaxVolume);
  if (s.length > 0) {
    const uint32_t fileBytes = s.adpcm ? Adpcm4Bytes(uint32_t(s.length)) : uint32_t(s.length);
    song->fileEnd = std::max(song->fileEnd, AddSaturated(int32_t(fileOffset), fileBytes));
  }
}

void ReadPatternLength(S3mReader& r, int p, uint16_t parapointer) {
  // A pattern stored without data has no parapointer; it plays as an empty pattern.
  if (parapointer == 0) return;
  const uint32_t at = parapointer * kParagraph;
  SetPatternFileOffset(p, at + kLengthWordBytes);
  std::array<uint8_t, kLengthWordBytes> word;
  ReadAt(r, at, word.data(), kLengthWordBytes);
  if (PlayerError) return;
  // The length word counts itself; 0 and 1 wrap to sizes no pattern can have.
  const uint16_t size = uint16_t(ByteReader{word.data(), word.size()}.U16(0) - kLengthWordBytes);
  if (size > kMaxS3mPatternBytes) {
    song->patternsDamaged = true;
    return;
  }
  // Two bytes more are read where the file has them, for writers whose length leaves itself out.
  uint16_t read = size;
  if (at + kLengthWordBytes + size + kLengthWordBytes <= uint32_t(song->fileSize)) read += kLengthWordBytes;
  if (size != 0) SetPatternState(p, read);
  SetPatternSize(p, size);
  song->maxPatternSize = std::max(song->maxPatternSize, read);
}

// Scream Tracker's own pans, 0..15 in the low nibble, for the channels whose entry has them.
void ReadPanTable(S3mReader& r, uint32_t at) {
  std::array<uint8_t, kMaxChannels> pans;
  ReadAt(r, at, pans.data(), kMaxChannels);
  for (int c = 0; c < kMaxChannels; ++c) {
    if (pans[size_t(c)] & kPanGiven) song->channelPan[c] = Pan4Bit(pans[size_t(c)] & 0x0F);
  }
}

void ReadS3m(S3mReader& r) {
  song->fileSize = int32_t(FileSizeOf(r.file));
  if (PlayerError) return;
  const Header header = ReadHeader(r);
  if (PlayerError) return;

  // Only 256 order entries can be kept; the parapointers stand after all of them.
  std::array<uint8_t, kMaxOrders> orders;
  const int kept = std::min<int>(header.orderCount, kMaxOrders);
  ReadAt(r, kHeaderBytes, orders.data(), uint16_t(kept));
  std::array<uint8_t, kParapointerBytes> pointers;
  const uint16_t pointerBytes = uint16_t(2 * song->instrumentCount + 2 * header.patternCount);
  ReadAt(r, kHeaderBytes + uint32_t(header.orderCount), pointers.data(), pointerBytes);
  if (PlayerError) return;
  ByteReader para{pointers.data(), pointerBytes};
  if (header.panTable) ReadPanTable(r, kHeaderBytes + uint32_t(header.orderCount) + pointerBytes);

  for (int p = 0; p < kMaxPatterns; ++p) SetPatternState(p, kPatternNotNamed);
  ReadS3mOrders(orders.data(), kept);
  if (PlayerError) return;
  for (int i = 0; i < song->instrumentCount && !PlayerError; ++i) {
    ReadInstrument(r, i, para.U16(size_t(2 * i)));
  }
  if (PlayerError) return;
  song->maxPatternSize = 0;
  for (int p = 0; p < song->patternCount && !PlayerError; ++p) {
    if (PatternState(p) == kPatternNamed) {
      ReadPatternLength(r, p, para.U16(size_t(2 * song->instrumentCount + 2 * p)));
    }
  }
  song->sampleCount = song->instrumentCount;
}

}  // namespace

void ReadS3mOrders(const uint8_t* entries, int count) {
  int lastPattern = -1;
  bool skipSeen = false;
  for (int i = 0; i < count && entries[i] != kEndOrder; ++i) {
    const uint8_t entry = entries[i];
    song->orders[i] = entry;
    if (entry == kSkipOrder) {
      skipSeen = true;
      continue;
    }
    SetPatternState(entry, kPatternNamed);
    if (entry >= song->patternCount) ++song->extraPatterns;
    lastPattern = i;
  }
  if (lastPattern < 0 && !skipSeen) {
    PlayerError = kErrorEmptyOrderList;
    return;
  }
  song->lastOrder = uint8_t(std::max(lastPattern, 0));
}

void LoadS3m() {
  SetFormat(ModuleKind::S3m);
  song->deltaSamples = false;
  S3mReader r;
  ReadModuleFile(r, kWorkBytes, ReadS3m);
}

}  // namespace zrv
