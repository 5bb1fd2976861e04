#include "player/load/xi.h"

#include <array>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/sample_file.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/load/xm_instrument.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

// Offsets in the file; from the note map on, the fields are an XM instrument's body.
constexpr uint16_t kHeaderBytes = 298;  // up to the first sample header
constexpr uint16_t kTagChars = 19;      // "Extended Instrument" without its colon
constexpr uint16_t kNameAt = 21;
constexpr uint16_t kNameChars = 21;
constexpr uint16_t kNoteMapAt = 66;
constexpr uint16_t kSampleCountAt = 296;
constexpr uint16_t kSampleHeaderBytes = kXmSampleHeaderBytes;
static_assert(kNoteMapAt + kXmInstrumentBodyBytes <= kSampleCountAt);

struct XiReader {
  PlayerFile file;
  FarPtr work{};
  uint32_t pos = 0;  // file position of the next sample's data
  int j = 0;         // samples stored so far
};

void StoreSample(XiReader& x, const ByteReader& h) {
  ReadSampleHeader(song->samples[x.j], h, false);  // an instrument file has no linear frequency flag
  SetSampleFileOffset(x.j, x.pos);
}

// The sample headers follow the instrument; samples above the highest map entry are never played
// and only skipped.
void ReadSamples(XiReader& x, int samples, int highest) {
  Instrument& ins = song->instruments[0];
  ins.firstSample = 0;
  x.pos = kHeaderBytes + uint32_t(samples) * kSampleHeaderBytes;
  const uint32_t dataStart = x.pos;
  for (int k = 0; k < samples; ++k) {
    std::array<uint8_t, kSampleHeaderBytes> header;
    FileReadThrough(x.file, x.work, header.data(), kSampleHeaderBytes);
    if (PlayerError) return;
    ByteReader h{header.data(), header.size()};
    const uint32_t length = h.U32(kXmSampleLengthAt);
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
  song->fileSize = int32_t(FileSizeOf(x.file));
  if (PlayerError) return;
  std::array<uint8_t, kHeaderBytes> bytes;
  uint16_t got = FileReadThrough(x.file, x.work, bytes.data(), kHeaderBytes);
  if (PlayerError) return;
  if (got < kHeaderBytes) {
    PlayerError = kErrorTruncatedFile;  // the instrument header is cut short
    return;
  }
  const ByteReader h{bytes.data(), bytes.size()};
  song->formatTag.length = kTagChars;
  std::memcpy(song->formatTag.chars, bytes.data(), kTagChars);
  std::memcpy(platform::RealPtr(song->instrumentNames), &bytes[kNameAt], kNameChars);
  for (Instrument& ins : song->instruments) ins.firstSample = kNoSample;
  song->sampleBytes = 0;
  x.pos = kHeaderBytes;
  const int samples = h.U8(kSampleCountAt);
  if (samples > kMaxSamples) {
    PlayerError = kErrorSampleCount;
    return;
  }
  if (samples == 0) return;
  const ByteReader body{bytes.data() + kNoteMapAt, bytes.size() - kNoteMapAt};
  const int highest = ReadInstrumentBody(song->instruments[0], body, samples, 0);
  if (PlayerError) return;
  ReadSamples(x, samples, highest);
}

}  // namespace

void LoadXi() {
  SetFormat(ModuleKind::Xi);
  song->hasInstruments = true;
  song->deltaSamples = true;
  song->signedSamples = false;
  SetUpSampleFileSong();
  XiReader x;
  ReadModuleFile(x, kHeaderBytes, ReadXi);
  if (PlayerError) return;
  song->sampleCount = uint8_t(x.j);
  song->fileEnd = int32_t(x.pos);
  FinishSampleFileSong();
}

}  // namespace zrv
