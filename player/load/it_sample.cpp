#include "player/load/it_sample.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/load/states.h"

namespace zrv {

namespace {

constexpr size_t kFileNameAt = 4;   // 12 chars
constexpr size_t kNameAt = 20;      // 26 chars
constexpr size_t kVibratoAt = 0x4C;  // speed, depth, rate, waveform: after the data offset
constexpr uint8_t kDeepest = 64;
constexpr uint8_t kWaveforms = 4;

void ReadText(char* to, const ByteReader& h, size_t at, int chars) {
  for (int i = 0; i < chars; ++i) to[i] = char(h.U8(at + size_t(i)));
}

}  // namespace

void ReadItSampleExtras(SampleHeader& s, const ByteReader& h) {
  ReadText(s.name, h, kNameAt, kItSampleNameChars);
  ReadText(s.fileName, h, kFileNameAt, kSampleFileNameChars);
  // Impulse Tracker offers depths up to 64 and four waveforms; other values are taken as the nearest.
  s.vibrato = {h.U8(kVibratoAt), std::min(h.U8(kVibratoAt + 1), kDeepest), h.U8(kVibratoAt + 2),
               uint8_t(std::min<int>(h.U8(kVibratoAt + 3), kWaveforms - 1))};
}

}  // namespace zrv
