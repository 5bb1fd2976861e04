/*
 * Takes the song's per-load tables from its heap, clears them and gives them back, and reads and
 * writes their entries through the far pointers kept in song. SetUpSongTables must run before an
 * accessor is used, and the accessors have no table left after FreeSongTables, which drops the
 * pointers. The instrument names are taken here as well but are not among the blocks freed.
 */
#include "player/load/song_tables.h"

#include <algorithm>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint32_t kInstrumentNamesBytes = kMaxInstruments * kNameChars;  // 3584
constexpr uint32_t kSampleOffsetsBytes = 4 * kMaxSamples;                 // 512
constexpr uint32_t kPatternWordsBytes = 2 * kMaxPatterns;                 // 512
constexpr uint32_t kPatternDwordsBytes = 4 * kMaxPatterns;                // 1024

// The index is not checked, so callers keep it within the table. The largest pattern offset, 255 *
// 4 = 1020, fits the word.
FarPtr Entry(FarPtr table, int index, uint16_t width) {
  return platform::Offset(table, uint16_t(index * width));
}

}  // namespace

void SetUpSongTables() {
  song->instrumentNames = SongGetMem(kInstrumentNamesBytes);
  std::fill_n(platform::RealPtr(song->instrumentNames), kInstrumentNamesBytes, uint8_t(' '));
  // Taken between the names, which outlive the tables, and the five blocks that FreeSongTables
  // gives back.
  song->tablesMark = platform::Mark();
  song->fileOffset = SongGetMem(kSampleOffsetsBytes);
  song->patternState = SongGetMem(kPatternWordsBytes);
  song->patternSize = SongGetMem(kPatternWordsBytes);
  song->patternData = SongGetMem(kPatternDwordsBytes);
  song->patternFileOffset = SongGetMem(kPatternDwordsBytes);
  // The sample offsets are cleared with the size of the pattern words, which holds while both come
  // to 512 bytes. Zero is kPatternNotNamed, so no pattern counts as named yet.
  for (FarPtr t : {song->fileOffset, song->patternState, song->patternSize}) {
    std::fill_n(platform::RealPtr(t), kPatternWordsBytes, uint8_t(0));
  }
  for (FarPtr t : {song->patternData, song->patternFileOffset}) {
    std::fill_n(platform::RealPtr(t), kPatternDwordsBytes, uint8_t(0));
  }
}

void FreeSongTables() {
  // Each size must be the one the block was taken with in SetUpSongTables.
  SongFreeMem(song->fileOffset, kSampleOffsetsBytes);
  SongFreeMem(song->patternState, kPatternWordsBytes);
  SongFreeMem(song->patternSize, kPatternWordsBytes);
  SongFreeMem(song->patternData, kPatternDwordsBytes);
  SongFreeMem(song->patternFileOffset, kPatternDwordsBytes);
  song->fileOffset = song->patternState = song->patternSize = song->patternData = song->patternFileOffset = {};
}

uint16_t PatternState(int p) { return platform::PeekW(Entry(song->patternState, p, 2)); }
void SetPatternState(int p, uint16_t state) { platform::PokeW(Entry(song->patternState, p, 2), state); }
uint16_t PatternSize(int p) { return platform::PeekW(Entry(song->patternSize, p, 2)); }
void SetPatternSize(int p, uint16_t size) { platform::PokeW(Entry(song->patternSize, p, 2), size); }
uint32_t PatternData(int p) { return platform::PeekD(Entry(song->patternData, p, 4)); }
void SetPatternData(int p, uint32_t address) { platform::PokeD(Entry(song->patternData, p, 4), address); }
uint32_t PatternFileOffset(int p) { return platform::PeekD(Entry(song->patternFileOffset, p, 4)); }
void SetPatternFileOffset(int p, uint32_t offset) {
  platform::PokeD(Entry(song->patternFileOffset, p, 4), offset);
}
uint32_t SampleFileOffset(int s) { return platform::PeekD(Entry(song->fileOffset, s, 4)); }
void SetSampleFileOffset(int s, uint32_t offset) { platform::PokeD(Entry(song->fileOffset, s, 4), offset); }

}  // namespace zrv
