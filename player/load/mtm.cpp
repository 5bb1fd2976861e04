/*
 * Reads the fixed header, then the sample headers with the order table, and works out from their
 * counts where the tracks, sequence table and sample data start. LoadMtm sets the defaults and
 * runs ReadMtm through ReadModuleFile. The two reads must stay in this order with no seek between
 * them, since the second continues where the first stopped. StoreSample advances a shared file
 * position from sample to sample, and mtmLayout carries the track and sequence offsets to pattern
 * loading.
 */
#include "player/load/mtm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kHeaderBytes = 66;
constexpr uint16_t kSampleHeaderBytes = 37;
constexpr uint16_t kOrderTableBytes = 128;
// Room for the larger of the two reads: the headers of kMaxSamples samples plus the order table.
constexpr uint16_t kWorkBytes = kMaxSamples * kSampleHeaderBytes + kOrderTableBytes;  // 4864
constexpr uint16_t kNameBytes = 20;
constexpr uint16_t kSampleNameBytes = 22;
// Header fields.
constexpr uint16_t kNameAt = 4;
constexpr uint16_t kTrackCountAt = 24;    // word
constexpr uint16_t kLastPatternAt = 26;   // byte
constexpr uint16_t kLastOrderAt = 27;     // byte
constexpr uint16_t kCommentBytesAt = 28;  // word
constexpr uint16_t kSampleCountAt = 30;   // byte
constexpr uint16_t kChannelCountAt = 33;  // byte
constexpr uint16_t kPanSettingsAt = 34;   // 32 bytes, one per channel
// Sample header fields, after the name.
constexpr uint16_t kSampleLengthAt = 22;     // dword
constexpr uint16_t kSampleLoopStartAt = 26;  // dword
constexpr uint16_t kSampleLoopEndAt = 30;    // dword
constexpr uint16_t kSampleFinetuneAt = 34;   // byte
constexpr uint16_t kSampleVolumeAt = 35;     // byte
constexpr uint16_t kSampleAttributesAt = 36;  // byte: bit 0 set for 16-bit data
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kLeftPanSetting = 7;  // pan settings up to 7 are left of centre
constexpr int32_t kSidePan = 32;

struct MtmReader {
  PlayerFile file;
  FarPtr work;
};

// On entry position is where this sample's data starts; on return it is where the next one's does,
// so samples must be stored in file order.
void StoreSample(int i, const ByteReader& h, uint32_t& position) {
  SampleHeader& s = song->samples[i];
  s.bits = (h.U8(kSampleAttributesAt) & 1) ? 16 : 8;
  const uint8_t finetune = h.U8(kSampleFinetuneAt);
  // A finetune above 15 would index past the 16 MOD speeds, so it counts as 0.
  s.c4Speed = modC4SpeedTable[finetune <= 15 ? finetune : 0];
  uint8_t* name = platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars)));
  std::memcpy(name, h.data, kSampleNameBytes);
  const uint32_t length = h.U32(kSampleLengthAt);
  s.length = int32_t(length);
  SetSampleFileOffset(i, position);
  // The length is in bytes for 16-bit samples too, so it is added unscaled.
  position += length;
  // The loop end is exclusive: start 1000 and end 3000 give a loop length of 2000.
  const uint32_t loopStart = h.U32(kSampleLoopStartAt), loopEnd = h.U32(kSampleLoopEndAt);
  s.loopStart = int32_t(loopStart);
  // A loop end before its start would wrap to a huge length: such a loop does not exist.
  s.loopLength = loopEnd > loopStart ? int32_t(loopEnd - loopStart) : 0;
  s.volume = std::min(h.U8(kSampleVolumeAt), kMaxVolume);
}

// Returns at the first PlayerError, which leaves the Song partly filled.
void ReadMtm(MtmReader& x) {
  song->fileSize = int32_t(FileSizeOf(x.file));
  if (PlayerError) return;
  std::array<uint8_t, kHeaderBytes> bytes;
  FileReadThrough(x.file, x.work, bytes.data(), kHeaderBytes);
  if (PlayerError) return;
  ByteReader h{bytes.data(), bytes.size()};
  song->formatTag.length = 3;
  std::memcpy(song->formatTag.chars, bytes.data(), 3);
  std::memcpy(song->name, &bytes[kNameAt], kNameBytes);

  mtmLayout->tracks = h.U16(kTrackCountAt);
  // Kept wider than a byte: a last pattern index of 255 means 256 patterns.
  song->patternCount = h.U8(kLastPatternAt) + 1;
  const uint8_t songLength = uint8_t(h.U8(kLastOrderAt) + 1);  // 8 bits: a last order index of 255 gives 0
  const uint16_t commentBytes = h.U16(kCommentBytesAt);
  const uint8_t channels = h.U8(kChannelCountAt);
  if (channels == 0 || channels > kMaxChannels) {
    PlayerError = kErrorChannelCount;
    return;
  }
  song->lastChannel = uint16_t(channels - 1);
  // 64 rows of 4-byte cells: 8 channels take 2048 bytes.
  const uint16_t patternBytes = uint16_t(kEmptyPatternRows * kMtmCellBytes * channels);
  if (songLength == 0) {
    PlayerError = kErrorPatternCount;
    return;
  }
  // Checked before the second read, because this count sets how many bytes go into rest.
  if (h.U8(kSampleCountAt) > kMaxSamples) {
    PlayerError = kErrorInstrumentCount;
    return;
  }
  song->instrumentCount = h.U8(kSampleCountAt);
  // Pan settings collapse to two positions: 0 to 7 become -32, higher ones +32.
  for (int c = 0; c < kMaxChannels; ++c) {
    song->channelPan[c] = h.U8(kPanSettingsAt + c) > kLeftPanSetting ? kSidePan : -kSidePan;
  }

  std::array<uint8_t, kWorkBytes> rest;
  const uint16_t sampleHeaderBytes = uint16_t(song->instrumentCount * kSampleHeaderBytes);
  FileReadThrough(x.file, x.work, rest.data(), uint16_t(sampleHeaderBytes + kOrderTableBytes));
  if (PlayerError) return;

  // With 10 samples, 100 tracks, 5 patterns and a 100-byte comment: tracks at 66 + 128 + 370 =
  // 564, sequences at 564 + 19200 = 19764, sample data at 19764 + 320 + 100 = 20184.
  const uint32_t trackOffset = kHeaderBytes + kOrderTableBytes + sampleHeaderBytes;
  const uint32_t sequenceOffset = trackOffset + kMtmTrackBytes * mtmLayout->tracks;
  const uint32_t dataStart = sequenceOffset + kMtmSequenceBytes * uint32_t(song->patternCount) + commentBytes;
  uint32_t position = dataStart;
  // Summed in 64 bits so that large lengths cannot wrap, then capped to fit the signed field.
  uint64_t sampleBytes = 0;
  for (int i = 0; i < song->instrumentCount; ++i) {
    StoreSample(i, ByteReader{&rest[size_t(i) * kSampleHeaderBytes], kSampleHeaderBytes}, position);
    sampleBytes += uint32_t(song->samples[i].length);
  }
  song->sampleBytes = int32_t(std::min<uint64_t>(sampleBytes, INT32_MAX));

  // The order table follows the last header present, so its place in rest depends on the sample
  // count.
  std::memcpy(song->orders, &rest[sampleHeaderBytes], kOrderTableBytes);
  // The whole table is copied, but the entries within the song length are what mark patterns as
  // named for pattern loading.
  for (int o = 0; o < songLength; ++o) SetPatternState(song->orders[o], kPatternNamed);
  song->maxPatternSize = patternBytes;
  mtmLayout->trackOffset = trackOffset;
  mtmLayout->sequenceOffset = sequenceOffset;
  song->fileEnd = int32_t(dataStart + uint32_t(song->sampleBytes));
  song->lastOrder = uint8_t(songLength - 1);
  song->sampleCount = song->instrumentCount;
}

}  // namespace

// ReadMtm takes none of these defaults from the file. Clearing the layout keeps an earlier song's
// offsets from surviving a failed load.
void LoadMtm() {
  SetFormat(ModuleKind::Mtm);
  song->globalVolume = 64;
  song->initialSpeed = 6;
  song->initialTempo = 125;
  song->signedSamples = false;
  song->deltaSamples = false;
  *mtmLayout = MtmLayout{};
  MtmReader x;
  ReadModuleFile(x, kWorkBytes, ReadMtm);
}

}  // namespace zrv
