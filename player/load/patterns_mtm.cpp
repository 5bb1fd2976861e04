// MTM pattern loading: every pattern the order list names is put together from the 64-row tracks its
// sequence entry names (tracks are shared between patterns and channels, track 0 is empty), then
// normalised, packed and stored like the patterns of the other formats.
#include <cstring>

#include "platform/machine.h"
#include "player/load/load_state.h"
#include "player/load/mtm.h"
#include "player/load/pattern_work.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/load/tracker_rules.h"
#include "player/mem/errors.h"

namespace zrv {

namespace {

constexpr uint16_t kEmptyTrack = 0;
constexpr uint8_t kMaxVolume = 0x40;

struct MtmBuffers {
  WorkBuffer sequence, track, cells, pack;
  uint16_t trackHeld = kEmptyTrack;  // the track the track buffer holds from the file; 0 = none
};

// Brings track t into the track buffer; the empty track is zeros and leaves no track held.
bool FetchTrack(PlayerFile& file, MtmBuffers& b, uint16_t t) {
  if (t == kEmptyTrack) {
    std::memset(b.track.data(), 0, kMtmTrackBytes);
    b.trackHeld = kEmptyTrack;
    return true;
  }
  if (t == b.trackHeld) return true;
  b.trackHeld = kEmptyTrack;
  if (!ReadExactly(file, mtmLayout->trackOffset + (uint32_t(t) - 1) * kMtmTrackBytes, b.track, kMtmTrackBytes)) {
    return false;
  }
  b.trackHeld = t;
  return true;
}

// The track's 64 rows of 3 bytes become the 4-byte cells of one channel.
void SpreadTrack(const uint8_t* track, uint8_t* cells, int channel, int channels) {
  for (int row = 0; row < kEmptyPatternRows; ++row) {
    const uint8_t* t = track + 3 * row;
    uint8_t* cell = cells + (row * channels + channel) * kMtmCellBytes;
    cell[0] = t[0] >> 2;
    cell[1] = uint8_t((t[0] & 3) << 4 | t[1] >> 4);
    cell[2] = t[1] & 0x0F;
    cell[3] = t[2];
  }
}

// Builds pattern p from its tracks into the packing buffer; returns the packed size.
uint32_t BuildPattern(PlayerFile& file, MtmBuffers& b, int p) {
  const int channels = song->lastChannel + 1;
  const uint8_t* sequence = b.sequence.data() + uint32_t(p) * kMtmSequenceBytes;
  for (int c = 0; c < channels; ++c) {
    const uint16_t t = uint16_t(sequence[2 * c] | sequence[2 * c + 1] << 8);
    if (!FetchTrack(file, b, t)) return 0;
    SpreadTrack(b.track.data(), b.cells.data(), c, channels);
  }
  NormaliseMtmCells(b.cells.data(), channels);
  if (song->rules.tracker == Tracker::MultiTracker) NoteSpeedTempo(b.cells.data(), channels);
  return PackCells(b.cells.data(), b.pack.data(), channels);
}

bool LoadMtmPattern(PlayerFile& file, MtmBuffers& b, int p) {
  ++song->loadedPatternCount;
  uint32_t packed;
  if (p >= song->patternCount) {  // beyond the sequence table: an empty pattern
    packed = kEmptyPatternRows;
    std::memset(b.pack.data(), 0, packed);
  } else {
    packed = BuildPattern(file, b, p);
    if (PlayerError) return false;
  }
  return StorePackedPattern(p, b.pack.block, packed);
}

void LoadEveryPattern(PlayerFile& file, MtmBuffers& b) {
  const int channels = song->lastChannel + 1;
  const uint32_t sequenceBytes = uint32_t(song->patternCount) * kMtmSequenceBytes;
  if (!TakeWorkBuffer(b.sequence, sequenceBytes) || !TakeWorkBuffer(b.track, kMtmTrackBytes) ||
      !TakeWorkBuffer(b.cells, kEmptyPatternRows * kMtmCellBytes * uint32_t(channels)) ||
      !TakeWorkBuffer(b.pack, CellPackedBytes(channels))) {
    return;
  }
  if (!ReadExactly(file, mtmLayout->sequenceOffset, b.sequence, uint16_t(sequenceBytes))) return;
  song->patternMemory = 0;
  song->loadedPatternCount = 0;
  const int slots = PatternSlotsVisited();
  for (int p = 0; p < slots; ++p) {
    if (PatternState(p) != kPatternNotNamed && !LoadMtmPattern(file, b, p)) return;
  }
  // Every byte of the order list names a pattern: 254 and 255 are no skip or end entries here.
  for (int o = 0; o <= song->lastOrder; ++o) song->orderPattern[o] = PatternData(song->orders[o]);
}

}  // namespace

void NormaliseMtmCells(uint8_t* cells, int channels) {
  for (int k = 0; k < kEmptyPatternRows * channels; ++k) {
    uint8_t* cell = cells + k * kMtmCellBytes;
    const uint8_t note = cell[0], i = cell[1];
    uint8_t& effect = cell[2];
    uint8_t& parameter = cell[3];
    cell[0] = note == 0 ? kNoNote : uint8_t(2 * (note + 24));
    if (i == 0 || i > song->instrumentCount) {
      cell[1] = kNoInstrument;
    } else {
      song->instruments[i - 1].used = 1;
      cell[1] = song->samples[i - 1].length == 0 ? kNoInstrument : uint8_t(2 * (i - 1));
    }
    if (effect == kFxSetVolume && parameter > kMaxVolume) parameter = kMaxVolume;
    if (effect == kFxSpeedTempo && parameter == 0) effect = 0;
    if ((effect == kFxPortaUp || effect == kFxPortaDown) && parameter == 0) effect = 0;
  }
}

void LoadMtmPatterns(PlayerFile& file) {
  MtmBuffers b;
  LoadEveryPattern(file, b);
  const SpeedTempoSeen& seen = loadState->speedTempo;
  song->rules.speedTempoResets = seen.speed && seen.tempo && !seen.bothOnOneRow;
  GiveWorkBuffer(b.pack);
  GiveWorkBuffer(b.cells);
  GiveWorkBuffer(b.track);
  GiveWorkBuffer(b.sequence);
}

}  // namespace zrv
