#include "player/load/patterns.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/formats.h"
#include "player/load/load_state.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/load/tracker_rules.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint32_t kReadSlackBytes = 64;
constexpr uint32_t kBlockHeaderBytes = 4;  // what the heap spends on each packed block

struct PatternBuffers {
  FarPtr read;
  uint32_t readBytes;
  FarPtr pack;
  uint32_t packBytes;
};

int HighestOrderPattern() {
  int highest = -1;
  for (int o = 0; o <= song->lastOrder; ++o) highest = std::max<int>(highest, song->orders[o]);
  return highest;
}

// Rows of an empty pattern: 64, or as many as an order entry naming it plays.
int EmptyPatternRows(int p) {
  int rows = kEmptyPatternRows;
  if (SongFormat().emptyPatternRowsFromOrders) {
    song->patternLastRow[p] = kEmptyPatternRows - 1;
    for (int o = 0; o <= song->lastOrder; ++o) {
      if (song->orders[o] == p) rows = std::max(rows, song->orderLastRow[o] + 1);
    }
  }
  return rows;
}

// Converts the pattern's file data in the read buffer; the result ends up in the read buffer.
uint32_t ConvertPattern(int p, const PatternBuffers& b) {
  const FormatRow& format = SongFormat();
  uint8_t* read = platform::RealPtr(b.read);
  uint8_t* pack = platform::RealPtr(b.pack);
  const uint32_t packed = format.convert(p, read, pack);
  if (!format.convertsInPlace) std::memcpy(read, pack, packed);
  return packed;
}

// Reads, converts and stores one pattern slot; false with PlayerError set on failure.
bool LoadPattern(PlayerFile& file, int p, const PatternBuffers& b) {
  ++song->loadedPatternCount;
  uint32_t packed;
  if (PatternState(p) == kPatternNamed) {
    packed = uint32_t(EmptyPatternRows(p));
    std::memset(platform::RealPtr(b.read), 0, packed);
  } else {
    FileSeek(file, PatternFileOffset(p));
    uint16_t want = PatternState(p);
    uint16_t got = PlayerError ? 0 : FileRead(file, b.read, want);
    if (PlayerError) return false;
    if (got < want) {
      PlayerError = kErrorReadingPattern;
      return false;
    }
    packed = ConvertPattern(p, b);
  }
  return StorePackedPattern(p, b.read, packed);
}

}  // namespace

void LoadEachPattern(PlayerFile& file) {
  PatternBuffers b{};
  b.packBytes = SongFormat().packBytes();
  b.readBytes = std::max(uint32_t(song->maxPatternSize) + kReadSlackBytes, b.packBytes);
  if (platform::MaxAvail() < b.readBytes + b.packBytes + 2 * kBlockHeaderBytes) {
    PlayerError = kErrorPatternMemory;
    return;
  }
  b.read = SongGetMem(b.readBytes);
  b.pack = SongGetMem(b.packBytes);
  song->patternMemory = 0;
  song->loadedPatternCount = 0;
  const int slots = PatternSlotsVisited();
  for (int p = 0; p < slots && !PlayerError; ++p) {
    if (PatternState(p) != kPatternNotNamed) LoadPattern(file, p, b);
  }
  SongFreeMem(b.pack, b.packBytes);
  SongFreeMem(b.read, b.readBytes);
  if (PlayerError) return;
  // Notes beyond ProTracker's octaves: the MOD was made for another tracker.
  if (song->rules.tracker == Tracker::ProTracker && loadState->noteOutsideAmiga) SetModTracker(Tracker::FastTracker2);
  for (int o = 0; o <= song->lastOrder; ++o) {
    uint8_t p = song->orders[o];
    song->orderPattern[o] = p == kSkipOrder || p == kEndOrder ? kNoPattern : PatternData(p);
  }
}

bool StorePackedPattern(int p, FarPtr result, uint32_t packed) {
  if (platform::MaxAvail() < packed + kBlockHeaderBytes) {
    PlayerError = kErrorPatternMemory;
    return false;
  }
  FarPtr block = SongGetMem(packed);
  std::memcpy(platform::RealPtr(block), platform::RealPtr(result), packed);
  SetPatternData(p, FarAddress(block));
  SetPatternSize(p, uint16_t(packed));
  song->patternMemory += int32_t(packed + kBlockHeaderBytes);
  return true;
}

int PatternSlotsVisited() {
  int slots = std::max(song->patternCount + song->extraPatterns, HighestOrderPattern() + 1);
  return std::min(slots, kMaxPatterns);
}

void LoadPatterns() {
  PlayerFile file;
  FileOpen(file, loadState->moduleFileName);
  if (PlayerError) return;
  const FormatRow& format = SongFormat();
  // Periods scaled by the sample's C4 speed need no Amiga note table.
  if (!song->linearFrequencies && !format.rules.c4SpeedPeriods) SetUpAmigaNoteTable();
  for (Instrument& ins : song->instruments) ins.used = 0;
  if (format.s3mChannels) song->lastChannel = 0;  // the converter raises it to the channels in use
  format.loadPatterns(file);
  if (format.s3mChannels && song->s3mChannelsEnabled < song->lastChannel) {
    song->lastChannel = song->s3mChannelsEnabled;
  }
  FileClose(file);
}

}  // namespace zrv
