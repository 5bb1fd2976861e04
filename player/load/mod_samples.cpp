#include "player/load/mod_samples.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/machine.h"
#include "player/load/load_state.h"
#include "player/load/samples.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"

namespace zrv {

using platform::FarPtr;

namespace {

// ModPlug marks a packed sample by these bytes in front of its table and nibbles.
constexpr std::string_view kAdpcmMark = "ADPCM";
constexpr uint16_t kMarkBytes = uint16_t(kAdpcmMark.size());

struct SampleWalk {
  PlayerFile file;
  FarPtr work;
  uint32_t at = 0;  // where the next sample's data starts
};

// A mark cut by the end of the file marks nothing: the bytes are plain sample data.
bool HasAdpcmMark(SampleWalk& w) {
  if (uint64_t(w.at) + kMarkBytes > uint32_t(song->fileSize)) return false;
  FileSeek(w.file, w.at);
  std::array<uint8_t, kMarkBytes> bytes{};
  if (!PlayerError) FileReadThrough(w.file, w.work, bytes.data(), kMarkBytes);
  return !PlayerError && std::memcmp(bytes.data(), kAdpcmMark.data(), kMarkBytes) == 0;
}

void WalkSamples(SampleWalk& w) {
  for (int i = 0; i < song->instrumentCount && !PlayerError; ++i) {
    SampleHeader& s = song->samples[i];
    const uint32_t length = uint32_t(s.length);
    s.adpcm = length != 0 && HasAdpcmMark(w);
    if (s.adpcm) w.at += kMarkBytes;
    SetSampleFileOffset(i, w.at);
    w.at += s.adpcm ? Adpcm4Bytes(length) : length;
  }
}

}  // namespace

uint32_t LocateModSamples(uint32_t firstAt) {
  SampleWalk w;
  w.at = firstAt;
  ReadModuleFile(w, kMarkBytes, WalkSamples);
  return w.at;
}

}  // namespace zrv
