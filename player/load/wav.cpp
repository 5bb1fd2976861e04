/*
 * Finds the format and data chunks near the start of a WAV file and makes the file a song with one
 * sample. LoadWav sets up the song, reads the probe and closes the file before it looks at the
 * contents. ParseWav then works on those bytes and the file size alone and returns a status, which
 * LoadWav turns into a PlayerError or accepts. Of the sample data, only the position and length
 * are recorded by these two.
 */
#include "player/load/wav.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/sample_file.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

namespace {

constexpr uint32_t kFirstChunk = 12;
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kFormatBytes = 16;      // the part of "fmt " that is read
constexpr uint32_t kExtensibleBytes = 40;  // WAVE_FORMAT_EXTENSIBLE carries its sub-format at 24
constexpr uint32_t kRiffSizeAt = 4;  // dword: the file's size less 8
constexpr uint32_t kChunkSizeAt = 4;  // dword, in a chunk header
// "fmt " fields.
constexpr uint32_t kFormatTagAt = 0;      // word
constexpr uint32_t kChannelsAt = 2;       // word
constexpr uint32_t kRateAt = 4;           // dword
constexpr uint32_t kBitsAt = 14;          // word
constexpr uint32_t kSubFormatAt = 24;     // word: the extensible format's own format tag
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint8_t kSampleVolume = 64;
constexpr std::string_view kWavTag = "RIFF WAVE";

bool Tag(const ByteReader& r, uint32_t at, std::string_view tag) {
  for (size_t i = 0; i < tag.size(); ++i) {
    if (r.U8(at + i) != uint8_t(tag[i])) return false;
  }
  return true;
}

bool SupportedFormat(const ByteReader& r, uint32_t at, uint32_t size) {
  uint16_t format = r.U16(at + kFormatTagAt);
  // An extensible format passes only if its chunk has the full 40 bytes and its sub-format is PCM.
  bool pcm =
      format == kFormatPcm || (format == kFormatExtensible && size >= kExtensibleBytes && r.U16(at + kSubFormatAt) == kFormatPcm);
  uint16_t channels = r.U16(at + kChannelsAt), bits = r.U16(at + kBitsAt);
  uint32_t rate = r.U32(at + kRateAt);
  // The C4 speed that plays the file's rate is a word.
  return size >= kFormatBytes && pcm && channels >= 1 && channels <= 2 && (bits == 8 || bits == 16) && rate >= 1 &&
         rate <= 0xFFFF;
}

}  // namespace

WavFormat ParseWav(const uint8_t* probe, uint16_t count, uint32_t fileSize) {
  WavFormat f;
  const ByteReader r{probe, count};
  if (count < kWavProbeBytes || !Tag(r, 0, "RIFF") || !Tag(r, 8, "WAVE")) {
    f.status = kWavNotWave;
    return f;
  }
  uint32_t formatAt = 0, formatSize = 0;
  bool haveData = false;
  // A formatAt of 0 means not found yet, as the first chunk's body starts at 20. With a 16-byte
  // format chunk at 12, the next header is at 12 + 8 + 16 = 36 and its body at 44.
  for (uint32_t at = kFirstChunk; at + kChunkHeaderBytes <= kWavProbeBytes && (formatAt == 0 || !haveData);) {
    const uint32_t size = r.U32(at + kChunkSizeAt);
    // 64 bits keep a huge size from wrapping: 0xFFFFFFFF at 12 would come to 19 and send the walk
    // back to the start.
    const uint64_t end = uint64_t(at) + kChunkHeaderBytes + size;
    // The whole format chunk must lie in the probe, while for the data chunk its header is enough.
    if (formatAt == 0 && Tag(r, at, "fmt ") && end <= kWavProbeBytes) {
      formatAt = at + kChunkHeaderBytes;
      formatSize = size;
    } else if (!haveData && Tag(r, at, "data")) {
      haveData = true;
      f.dataPosition = at + kChunkHeaderBytes;
      f.dataLength = size;
    }
    // Chunks are word aligned: an odd size is followed by a pad byte.
    const uint64_t next = end + (size & 1);
    // A data chunk that runs past the probe ends the search, so a format chunk behind it is not
    // found.
    if (next > kWavProbeBytes) break;
    at = uint32_t(next);
  }
  if (formatAt == 0 || !haveData) {
    f.status = kWavChunksMissing;
    return f;
  }
  if (!SupportedFormat(r, formatAt, formatSize)) {
    f.status = kWavUnsupported;
    return f;
  }
  f.channels = r.U16(formatAt + kChannelsAt);
  // A dword in the file, but SupportedFormat has held it to 65535, so the low word is all of it.
  f.rate = r.U16(formatAt + kRateAt);
  f.bits = r.U16(formatAt + kBitsAt);
  const uint32_t available = fileSize > f.dataPosition ? fileSize - f.dataPosition : 0;
  // The RIFF size leaves out its own 8-byte header: a file of 1044 bytes holds 1036 here.
  if (uint64_t(r.U32(kRiffSizeAt)) + kChunkHeaderBytes != fileSize) {
    // A writer that never went back to fill in the sizes: the data is what follows the header.
    f.status = kWavSizeMismatch;
    // Rounded down to a multiple of 4, so 1003 bytes left give 1000.
    f.dataLength = available & ~3u;
  }
  f.dataLength = std::min(f.dataLength, available);
  return f;
}

void LoadWav() {
  SetFormat(ModuleKind::Wav);
  song->signedSamples = song->deltaSamples = false;
  SetUpSampleFileSong();
  PlayerFile file;
  FileOpen(file, loadState->moduleFileName);
  if (PlayerError) return;
  song->fileSize = int32_t(FileSizeOf(file));
  uint8_t bytes[kWavProbeBytes];
  uint16_t got = 0;
  // Errors from here on fall through to FileClose, so an opened file is closed on each path.
  if (!PlayerError) {
    FarPtr probe = SongTryGetMem(kWavProbeBytes);
    if (!PlayerError) {
      got = FileReadThrough(file, probe, bytes, kWavProbeBytes);
      SongFreeMem(probe, kWavProbeBytes);
    }
  }
  FileClose(file);
  if (PlayerError) return;

  const WavFormat f = ParseWav(bytes, got, uint32_t(song->fileSize));
  switch (f.status) {
    case kWavNotWave:
    case kWavChunksMissing: PlayerError = kErrorTruncatedFile; return;
    case kWavUnsupported: PlayerError = kErrorUnknownFileType; return;
    // kWavSizeMismatch goes on like kWavGood, with the length ParseWav took from the file size.
    default: break;
  }
  // ParseWav accepts two channels, so stereo gets an error of its own here.
  if (f.channels == 2) {
    PlayerError = kErrorStereoSamples;
    return;
  }
  SampleHeader& s = song->samples[0];
  s.c4Speed = f.rate;
  s.bits = uint8_t(f.bits);
  SetSampleFileOffset(0, f.dataPosition);
  s.length = int32_t(f.dataLength);
  song->sampleBytes = s.length;
  song->signedSamples = f.bits == 16;  // 8-bit WAV data is unsigned
  song->formatTag.length = uint8_t(kWavTag.size());
  std::memcpy(song->formatTag.chars, kWavTag.data(), kWavTag.size());
  s.loopStart = s.loopLength = 0;
  s.volume = kSampleVolume;
  song->fileEnd = song->fileSize;
  song->sampleCount = 1;
  FinishSampleFileSong();
}

}  // namespace zrv
