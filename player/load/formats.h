// The format table: one row per kind of file, holding everything the player does differently by
// format (its readable name, its loader, how its patterns are read and converted, the replayer's
// rules, and the facts the describer and the status report). Detection's order is listed beside
// it, as a table of steps. Code outside the loaders asks the song's row, not its kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "player/load/detect.h"
#include "player/load/song.h"
#include "player/mem/files.h"

namespace zrv {

// A pattern converter turns the file data of pattern p at read into packed rows, at pack or (when
// the row's convertsInPlace is set) over read itself; it returns the packed size.
using PatternConverter = uint32_t (*)(int p, uint8_t* read, uint8_t* pack);

struct FormatRow {
  ModuleKind kind;
  std::string (*name)(const Song& song);  // the --info "format" line
  const char* probeName;                   // the format's name as its bytes alone tell it (Probe)
  void (*load)();                          // the header loader; PlayerError set on failure
  // Reads and stores every pattern: the shared pattern-by-pattern reader, which uses convert and
  // packBytes, or a track-based format's own; none for a sample file.
  void (*loadPatterns)(PlayerFile& file) = nullptr;
  PatternConverter convert = nullptr;
  bool convertsInPlace = false;
  uint32_t (*packBytes)() = nullptr;  // room for the packed output of the format's largest pattern
  PlayRules rules{};
  // A file its loader refuses may still be of a later detection step (a MOD whose song name
  // starts as a 669 does).
  bool refusalFallsThrough = false;
  // Samples are records of their own, apart from the instruments (XM, XI): they are counted and
  // named by themselves; the others name their samples as instruments.
  bool ownSamples = false;
  // A bare sample (WAV): no instrument names, one sample without a name, and outside XMS only its
  // first 64000 bytes are kept.
  bool bareSample = false;
  // S3M's channel layout: the converter raises lastChannel to the channels in use, the header's
  // enabled channels cap it, and the status says so.
  bool s3mChannels = false;
  // An empty pattern plays as many rows as the order entries naming it give (XM), not 64.
  bool emptyPatternRowsFromOrders = false;
  // Samples of 4 bytes or fewer are loaded too (S3M); the other formats without instruments skip them.
  bool loadsTinySamples = false;
  // Samples longer than 64000 bytes stay whole outside XMS (MODs); the other formats' are cut.
  bool keepsLongSamples = false;
};

// The row of a kind (Unknown has one too: it names "unknown" and its loader refuses the file).
const FormatRow& FormatOf(ModuleKind kind);
// The row of the song's format.
inline const FormatRow& SongFormat() { return FormatOf(song->format); }

// The detection table: step n is element n - 1; the first step whose test matches gives the kind.
struct DetectionStep {
  ModuleKind kind;
  bool (*matches)(const HeaderProbe& probe, std::string_view upperName);
};
std::span<const DetectionStep> DetectionSteps();

}  // namespace zrv
