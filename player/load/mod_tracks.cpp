/*
 * Fills the Song from a MOD whose orders list tracks instead of patterns. LoadModTracks sets the
 * playback defaults, clears modTrackLayout and passes ReadTrackMod to ReadModuleFile; ReadTrackMod
 * reads the 1468 bytes before the tracks in one go and parses them from memory. ReadOrders gives
 * each order a pattern number and leaves the tracks behind it in modTrackLayout. Track and sample
 * data are located here but not read.
 */
#include "player/load/mod_tracks.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/mod.h"
#include "player/load/mod_tags.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

namespace {

constexpr uint16_t kSongNameChars = 20;
constexpr uint8_t kSamples = 31;
constexpr uint16_t kSongLengthAt = 950;
constexpr uint16_t kTrackCountAt = 951;
// 128 entries of four bytes fill offsets 952 to 1463, right up to the tag.
constexpr uint16_t kOrdersAt = 952;
constexpr uint8_t kOrderEntries = 128;
constexpr int32_t kDefaultPan = 32;

struct TrackReader {
  PlayerFile file;
  platform::FarPtr work;
};

// Each order's four tracks name a pattern; orders with the same four share it.
void ReadOrders(const ByteReader& h, uint8_t songLength) {
  // Orders 1 2 3 4, 5 6 7 8 and 1 2 3 4 become patterns 0, 1 and 0. The caller caps songLength at
  // 128, so sets cannot overflow.
  auto& sets = modTrackLayout->patternTracks;
  int patterns = 0;
  for (int o = 0; o < songLength; ++o) {
    std::array<uint8_t, kModTrackChannels> tracks;
    for (int c = 0; c < kModTrackChannels; ++c) tracks[size_t(c)] = h.U8(kOrdersAt + size_t(kModTrackChannels * o + c));
    const auto known = std::find(sets.begin(), sets.begin() + patterns, tracks);
    if (known == sets.begin() + patterns) sets[size_t(patterns++)] = tracks;
    song->orders[o] = uint8_t(known - sets.begin());
  }
  song->patternCount = patterns;
}

void ReadTrackMod(TrackReader& x) {
  song->fileSize = int32_t(FileSizeOf(x.file));
  if (PlayerError) return;
  std::array<uint8_t, kModTracksAt> bytes{};
  FileReadThrough(x.file, x.work, bytes.data(), uint16_t(bytes.size()));
  if (PlayerError) return;
  const ByteReader h{bytes.data(), bytes.size()};
  std::memcpy(song->name, bytes.data(), kSongNameChars);
  const char* tag = reinterpret_cast<const char*>(&bytes[kTrackModTagAt]);
  // The zero byte ends "MTN\0" at length 3; "IT10" has no zero and gives 4.
  song->formatTag.length = uint8_t(strnlen(tag, 4));
  std::memcpy(song->formatTag.chars, tag, song->formatTag.length);

  // Must come first: ReadModSampleHeaders reads instrumentCount headers, and the offsets below
  // need the lengths it stores.
  song->instrumentCount = kSamples;
  ReadModSampleHeaders(h);
  const uint8_t songLength = h.U8(kSongLengthAt);
  if (songLength == 0 || songLength > kOrderEntries) {
    PlayerError = kErrorPatternCount;
    return;
  }
  song->lastOrder = uint8_t(songLength - 1);
  ReadOrders(h, songLength);
  song->lastChannel = kModTrackChannels - 1;
  loadState->fileChannels = kModTrackChannels;
  SetAlternatingPans(kDefaultPan);

  modTrackLayout->tracks = h.U8(kTrackCountAt);
  const uint32_t tracksEnd = kModTracksAt + modTrackLayout->tracks * kModTrackBytes;
  uint32_t offset = tracksEnd;
  for (int i = 0; i < kSamples; ++i) {
    SetSampleFileOffset(i, offset);
    offset += uint32_t(song->samples[i].length);
  }
  song->fileEnd = int32_t(offset);
  // Missing track data is an error; a file that ends inside the sample data passes this check.
  if (uint32_t(song->fileSize) < tracksEnd) {
    PlayerError = kErrorTruncatedFile;
    return;
  }
  song->sampleCount = kSamples;
}

}  // namespace

void LoadModTracks() {
  SetFormat(ModuleKind::ModTracks);
  song->globalVolume = 64;
  song->initialSpeed = 6;
  song->initialTempo = 125;
  song->signedSamples = true;
  song->deltaSamples = false;
  *modTrackLayout = ModTrackLayout{};
  TrackReader x;
  ReadModuleFile(x, kModTracksAt, ReadTrackMod);
}

}  // namespace zrv
