// The state of one load that the format loaders share with the load driver: the module's file
// name, which every phase reopens, and the file's channels per pattern row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bound.h"
#include "platform/memory.h"
#include "player/load/tracker.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"
#include "player/mem/song_heap.h"

namespace zrv {

struct LoadStates;  // the block this layer's states live in

// The speed (F01..F1F) and tempo (F20..FFF) commands a loader met in its patterns.
struct SpeedTempoSeen {
  bool speed = false, tempo = false, bothOnOneRow = false;
};

struct LoadState {
  std::string moduleFileName;  // ModuleFileName: every phase reopens the file by it
  bool songLoaded = false;
  uint8_t fileChannels = 0;      // channels per pattern row in the file (XM: from the header)
  bool trackerRules = false;     // the song is to play by its tracker's rules (SetFormat sets them)
  // Tracker rules, MOD: the tracker its tag points to, and whether a note of its patterns lies
  // outside ProTracker's three octaves.
  Tracker modTracker = Tracker::ProTracker;
  bool noteOutsideAmiga = false;
  SpeedTempoSeen speedTempo;  // tracker rules, MOD and MTM
  uint64_t mutedChannels = 0;    // IT: channels the header disables, whose cells are left out
  platform::FarPtr mixWorkBlock{};     // the mixer's 256-byte work block
  platform::FarPtr volumeTableBlock{};  // room of the 65 x 256 volume table
};
inline constexpr platform::InPlayer<LoadState, LoadStates, [](auto& s) -> auto& { return s.loadState; }> loadState{};

// A format loader's body: read runs with the module's file open and a work block of workBytes on
// the song's heap in reader.file and reader.work, and both are given back after, whatever happened.
template <typename Reader>
void ReadModuleFile(Reader& reader, uint32_t workBytes, void (*read)(Reader&)) {
  FileOpen(reader.file, loadState->moduleFileName);
  if (PlayerError) return;
  reader.work = SongTryGetMem(workBytes);
  if (!PlayerError) read(reader);
  if (reader.work != platform::FarPtr{}) SongFreeMem(reader.work, workBytes);
  FileClose(reader.file);
}

// Reads count bytes at position of a file of fileSize bytes into to, through work; what lies past
// the end of the file reads as zeros.
void ReadAtOrZeros(PlayerFile& file, platform::FarPtr work, uint32_t fileSize, uint32_t position, uint8_t* to, uint16_t count);

}  // namespace zrv
