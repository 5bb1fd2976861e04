// Pattern loading of the track-based MOD: each pattern's four tracks are read into the columns of
// a 4-channel MOD pattern, which the MOD cell normaliser and the cell packer turn into a packed
// pattern like any other; Fxx is then always a speed.
#include <cstring>

#include "platform/machine.h"
#include "player/load/mod_tracks.h"
#include "player/load/pattern_work.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

namespace {

constexpr int kRows = 64;
constexpr uint32_t kCellBytes = 4;

struct TrackBuffers {
  WorkBuffer track, cells, pack;
};

// Track t into channel c's column of the cells; a track the file does not have is empty.
bool PlaceTrack(PlayerFile& file, const TrackBuffers& b, uint8_t t, int c) {
  if (t >= modTrackLayout->tracks) {
    std::memset(b.track.data(), 0, kModTrackBytes);
  } else if (!ReadExactly(file, kModTracksAt + t * kModTrackBytes, b.track, kModTrackBytes)) {
    return false;
  }
  for (int row = 0; row < kRows; ++row) {
    std::memcpy(b.cells.data() + (row * kModTrackChannels + c) * kCellBytes, b.track.data() + row * kCellBytes,
                kCellBytes);
  }
  return true;
}

// Fxx sets the speed whatever its value; two non-zero nibbles alternate the two speeds row by row
// (equal ones give a steady speed of one nibble, as the trackers play them).
void MakeSpeedsOnly(uint8_t* cells) {
  for (int k = 0; k < kRows * kModTrackChannels; ++k) {
    uint8_t* cell = cells + k * kCellBytes;
    if (cell[2] != kFxSpeedTempo) continue;
    const uint8_t x = cell[3] >> 4, y = cell[3] & 0x0F;
    cell[2] = x != 0 && y != 0 ? kFxAlternateSpeeds : kFxSetSpeed;
  }
}

bool LoadTrackPattern(PlayerFile& file, const TrackBuffers& b, int p) {
  ++song->loadedPatternCount;
  for (int c = 0; c < kModTrackChannels; ++c) {
    if (!PlaceTrack(file, b, modTrackLayout->patternTracks[size_t(p)][size_t(c)], c)) return false;
  }
  NormaliseModCells(b.cells.data(), kModTrackChannels);
  MakeSpeedsOnly(b.cells.data());
  return StorePackedPattern(p, b.pack.block, PackCells(b.cells.data(), b.pack.data(), kModTrackChannels));
}

void LoadEveryPattern(PlayerFile& file, TrackBuffers& b) {
  if (!TakeWorkBuffer(b.track, kModTrackBytes) || !TakeWorkBuffer(b.cells, kModTrackChannels * kModTrackBytes) ||
      !TakeWorkBuffer(b.pack, CellPackedBytes(kModTrackChannels))) {
    return;
  }
  song->patternMemory = 0;
  song->loadedPatternCount = 0;
  for (int p = 0; p < song->patternCount; ++p) {
    if (!LoadTrackPattern(file, b, p)) return;
  }
  for (int o = 0; o <= song->lastOrder; ++o) song->orderPattern[o] = PatternData(song->orders[o]);
}

}  // namespace

void LoadModTrackPatterns(PlayerFile& file) {
  TrackBuffers b;
  LoadEveryPattern(file, b);
  GiveWorkBuffer(b.pack);
  GiveWorkBuffer(b.cells);
  GiveWorkBuffer(b.track);
}

}  // namespace zrv
