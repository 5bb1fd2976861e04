#include "player/load/669.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kHeaderBytes = 497;
constexpr uint16_t kSampleHeaderBytes = 25;
constexpr uint16_t kWorkBytes = 2294;  // the sample headers' work buffer
constexpr uint8_t kMaxSampleHeaders = kWorkBytes / kSampleHeaderBytes;  // 91
constexpr uint16_t kSampleCountAt = 110;   // byte
constexpr uint16_t kPatternCountAt = 111;  // byte
constexpr uint16_t kOrderTable = 113;
constexpr uint16_t kSpeedTable = 241;
constexpr uint16_t kBreakTable = 369;
constexpr uint16_t kOrderEntries = 128;
constexpr uint16_t kNameBytes = 24;  // of the song message
constexpr uint16_t kSampleNameBytes = 13;
// Sample header fields, after the name.
constexpr uint16_t kSampleLengthAt = 13;     // dword
constexpr uint16_t kSampleLoopStartAt = 17;  // dword
constexpr uint16_t kSampleLoopEndAt = 21;    // dword
constexpr uint8_t kEndOfOrders = 255;
constexpr uint16_t kNoLoop = 0xFFFF;  // loop-end word
constexpr uint8_t k669Tempo = 75;
constexpr uint8_t k669TrackerTempo = 78;  // Composer 669's own tick rate, as a tempo
constexpr uint8_t kDefaultPan = 32;

struct Reader {
  PlayerFile file;
  FarPtr work;
};

void StoreSample(int i, const ByteReader& h, uint32_t& position) {
  SampleHeader& s = song->samples[i];
  s.bits = 8;
  uint8_t* name = platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars)));
  std::memcpy(name, h.data, kSampleNameBytes);
  const uint32_t length = h.U32(kSampleLengthAt);
  s.length = int32_t(length);
  SetSampleFileOffset(i, position);
  position += length;
  // Only the low words of the loop dwords count.
  const uint16_t loopStart = h.U16(kSampleLoopStartAt), loopEnd = h.U16(kSampleLoopEndAt);
  s.loopStart = loopStart;
  s.loopLength = loopEnd == kNoLoop || loopEnd <= loopStart ? 0 : loopEnd - loopStart;
  s.volume = 64;
  s.c4Speed = k669C4Speed;
}

// Everything is checked before the Song is touched: a refused file leaves nothing behind for the
// loader that detection tries next.
void Read669(Reader& x) {
  const uint32_t fileSize = FileSizeOf(x.file);
  if (PlayerError) return;
  std::array<uint8_t, kHeaderBytes> bytes;
  FileReadThrough(x.file, x.work, bytes.data(), kHeaderBytes);
  if (PlayerError) return;
  const ByteReader h{bytes.data(), bytes.size()};
  const uint8_t samples = h.U8(kSampleCountAt);
  const uint8_t patterns = h.U8(kPatternCountAt);
  int songLength = 0;
  while (songLength < kOrderEntries && h.U8(kOrderTable + songLength) != kEndOfOrders) ++songLength;
  if (songLength == 0) {
    PlayerError = kErrorPatternCount;
    return;
  }
  if (samples > kMaxSampleHeaders) {
    PlayerError = kErrorInstrumentCount;
    return;
  }
  const uint32_t patternStart = kHeaderBytes + uint32_t(samples) * kSampleHeaderBytes;
  const uint32_t patternsEnd = patternStart + k669PatternBytes * patterns;
  if (fileSize < patternsEnd) {
    PlayerError = kErrorTruncatedFile;
    return;
  }
  std::array<uint8_t, kWorkBytes> headers;
  FileReadThrough(x.file, x.work, headers.data(), uint16_t(samples * kSampleHeaderBytes));
  if (PlayerError) return;

  song->fileSize = int32_t(fileSize);
  song->formatTag.length = 2;
  std::memcpy(song->formatTag.chars, "fi", 2);
  std::memcpy(song->name, &bytes[2], kNameBytes);  // the song message's first line, after "if"
  song->instrumentCount = samples;
  song->patternCount = patterns;
  std::memcpy(song->orders, &bytes[kOrderTable], kOrderEntries);
  // Pattern numbers are bytes: the speed and break lookups of a number beyond the 128 patterns of
  // the tables read on through the header (nothing past its end).
  song->initialSpeed = h.U8(kSpeedTable + song->orders[0]);
  song->lastChannel = k669Channels - 1;
  SetAlternatingPans(kDefaultPan);

  uint32_t position = patternsEnd;
  uint64_t sampleBytes = 0;
  for (int i = 0; i < samples; ++i) {
    StoreSample(i, ByteReader{&headers[size_t(i) * kSampleHeaderBytes], kSampleHeaderBytes}, position);
    sampleBytes += uint32_t(song->samples[i].length);
  }
  song->sampleBytes = int32_t(std::min<uint64_t>(sampleBytes, INT32_MAX));

  // Speed and break row per order position, in the tables the replayer reads for 669.
  for (int o = 0; o < songLength; ++o) {
    const uint8_t n = song->orders[o];
    // A pattern the file does not have plays empty.
    SetPatternState(n, n < patterns ? uint16_t(k669PatternBytes) : kPatternNamed);
    song->orderLastRow[o] = h.U8(kBreakTable + n);
    song->patternLastRow[o] = h.U8(kSpeedTable + n);
  }
  song->maxPatternSize = k669PatternBytes;
  for (int p = 0; p < patterns; ++p) SetPatternFileOffset(p, patternStart + k669PatternBytes * uint32_t(p));
  song->fileEnd = int32_t(patternsEnd + uint32_t(song->sampleBytes));
  song->lastOrder = uint8_t(songLength - 1);
  song->sampleCount = samples;
}

}  // namespace

void Load669() {
  Reader x;
  ReadModuleFile(x, kWorkBytes, Read669);
  if (PlayerError) return;
  SetFormat(ModuleKind::Six69);
  song->globalVolume = 64;
  song->initialTempo = song->rules.tracker == Tracker::Composer669 ? k669TrackerTempo : k669Tempo;
  song->signedSamples = false;
  song->deltaSamples = false;
}

}  // namespace zrv
