/*
 * Ties each kind of file to one table row of functions and facts, so that other code looks a
 * format up instead of switching on it. The tests in kSteps run in order over the probe; the kind
 * they give indexes kFormats, whose row supplies the header loader and, for pattern formats, the
 * reader, converter and buffer size. Small adapters give converters of differing signatures one
 * type. They take sizes, row counts and channel counts from the song and the shared load state, so
 * the header loader has to run before them.
 */
#include "player/load/formats.h"

#include <cstdio>
#include <iterator>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "player/load/669.h"
#include "player/load/it.h"
#include "player/load/load_state.h"
#include "player/load/mod.h"
#include "player/load/mod_tags.h"
#include "player/load/mod_tracks.h"
#include "player/load/mtm.h"
#include "player/load/patterns.h"
#include "player/load/s3m.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/load/tracker_rules.h"
#include "player/load/wav.h"
#include "player/load/xi.h"
#include "player/load/xm.h"
#include "player/mem/errors.h"

namespace zrv {

namespace {

// Names. A MOD's tracker shows in its tag.
const char* ModTracker(std::string_view tag) {
  if (tag == "M.K." || tag == "M!K!") return "ProTracker MOD ";
  if (tag.starts_with("FLT") || tag.starts_with("EXO")) return "StarTrekker MOD ";
  // The first test takes one leading character, as in 8CHN, the second takes two, as in 16CH. Both
  // need a tag of at least two characters, because substr throws when its start lies past the end.
  if (tag.substr(1) == "CHN" || tag.substr(2) == "CH") return "FastTracker MOD ";
  if (tag.starts_with("TDZ")) return "TakeTracker MOD ";
  return "MOD ";
}

std::string ModName(const Song& s) {
  const std::string_view tag = s.formatTag.view();
  // This has to come before ModTracker, which cannot take an empty tag.
  if (tag.empty()) return "15-sample MOD";
  return ModTracker(tag) + platform::Cp437Text(tag.data(), tag.size()) + ", " + std::to_string(s.lastChannel + 1) +
         " channels";
}

std::string XmName(const Song& s) {
  char text[32];
  // The high byte prints in decimal and the low byte in hex: 0x0104 gives 1.04.
  std::snprintf(text, sizeof text, "FastTracker 2 XM %d.%02x", s.formatVersion >> 8, s.formatVersion & 0xFF);
  return text;
}

std::string ModTracksName(const Song& s) {
  return s.formatTag.view() == "IT10" ? "Ice Tracker MOD IT10" : "SoundTracker 2.6 MOD MTN";
}

// The version that saved the file, and the oldest that reads it.
std::string ItName(const Song& s) {
  char text[64];
  // Both bytes of each version print in hex, so 0x0214 reads as 2.14.
  std::snprintf(text, sizeof text, "Impulse Tracker IT %x.%02x (compatible %x.%02x)", s.formatVersion >> 8,
                s.formatVersion & 0xFF, s.compatibleVersion >> 8, s.compatibleVersion & 0xFF);
  return text;
}

std::string S3mName(const Song&) { return "Scream Tracker 3 S3M"; }
std::string MtmName(const Song&) { return "MultiTracker MTM"; }
std::string Six69Name(const Song&) { return "Composer 669"; }
std::string WavName(const Song&) { return "WAV sample"; }
std::string XiName(const Song&) { return "FastTracker 2 XI instrument"; }
std::string UnknownName(const Song&) { return "unknown"; }

// Unknown has a loader like the other kinds, so a caller can run any row's load and then look at
// PlayerError.
void RefuseUnknown() { PlayerError = kErrorUnknownFileType; }

// Pattern converters.
uint32_t S3mPattern(int p, uint8_t* read, uint8_t*) { return PackS3mPattern(p, read); }
uint32_t ModPattern(int, uint8_t* read, uint8_t* pack) { return ConvertModPattern(read, pack, loadState->fileChannels); }
uint32_t Six69Pattern(int, uint8_t* read, uint8_t* pack) { return Convert669Pattern(read, pack); }
// The pattern's state doubles as the size of its packed data: the IT header loader stores the size
// there for patterns that have data, and the converter needs it to know where the source ends.
uint32_t ItPattern(int p, uint8_t* read, uint8_t* pack) {
  return ConvertItPattern(read, PatternState(p), pack, song->patternLastRow[p] + 1);
}
uint32_t XmPattern(int p, uint8_t* read, uint8_t* pack) {
  return ConvertXmPattern(read, PatternState(p), pack, song->patternLastRow[p] + 1, loadState->fileChannels);
}

// The S3M converter sizes its buffer as the XM one does.
uint32_t XmPackRoom() { return XmPackedBytes(kMaxRows, loadState->fileChannels); }
uint32_t ModPackRoom() { return CellPackedBytes(loadState->fileChannels); }
uint32_t Six69PackRoom() { return k669PackedBytes; }
// A fixed bound will do here, since ConvertItPattern leaves out cells that would go past it.
uint32_t ItPackRoom() { return kMaxItPatternBytes; }

constexpr PlayRules kS3mRules{.noteGlobalVolume = true, .c4SpeedPeriods = true, .s3mEffects = true};
constexpr PlayRules kSix69Rules{.orderSpeeds = true, .continuousSlides = true};

// In the order of ModuleKind.
constexpr FormatRow kFormats[] = {
    {.kind = ModuleKind::S3m, .name = S3mName, .probeName = "Scream Tracker 3 S3M", .load = LoadS3m,
     .loadPatterns = LoadEachPattern, .convert = S3mPattern, .convertsInPlace = true, .packBytes = XmPackRoom,
     .rules = kS3mRules, .s3mChannels = true, .loadsTinySamples = true},
    {.kind = ModuleKind::Mtm, .name = MtmName, .probeName = "MultiTracker MTM", .load = LoadMtm,
     .loadPatterns = LoadMtmPatterns},
    {.kind = ModuleKind::Xm, .name = XmName, .probeName = "FastTracker 2 XM", .load = LoadXm,
     .loadPatterns = LoadEachPattern, .convert = XmPattern, .packBytes = XmPackRoom, .ownSamples = true,
     .emptyPatternRowsFromOrders = true},
    {.kind = ModuleKind::Xi, .name = XiName, .probeName = "FastTracker 2 XI instrument", .load = LoadXi,
     .ownSamples = true},
    {.kind = ModuleKind::Mod, .name = ModName, .probeName = "MOD", .load = LoadMod, .loadPatterns = LoadEachPattern,
     .convert = ModPattern, .packBytes = ModPackRoom, .keepsLongSamples = true},
    {.kind = ModuleKind::ModTracks, .name = ModTracksName, .probeName = "MOD", .load = LoadModTracks,
     .loadPatterns = LoadModTrackPatterns, .keepsLongSamples = true},
    {.kind = ModuleKind::Six69, .name = Six69Name, .probeName = "Composer 669", .load = Load669,
     .loadPatterns = LoadEachPattern, .convert = Six69Pattern, .packBytes = Six69PackRoom, .rules = kSix69Rules,
     .refusalFallsThrough = true},
    {.kind = ModuleKind::Wav, .name = WavName, .probeName = "WAV sample", .load = LoadWav, .bareSample = true},
    {.kind = ModuleKind::It, .name = ItName, .probeName = "Impulse Tracker IT", .load = LoadIt,
     .loadPatterns = LoadEachPattern, .convert = ItPattern, .packBytes = ItPackRoom, .ownSamples = true},
    {.kind = ModuleKind::Unknown, .name = UnknownName, .probeName = "", .load = RefuseUnknown},
};

// Proves at compile time that row i describes kind i, which FormatOf relies on when it indexes
// without a search. The final size test catches a kind that was added to the enum before Unknown
// without a row of its own.
constexpr bool RowsInKindOrder() {
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    if (size_t(kFormats[i].kind) != i) return false;
  }
  return std::size(kFormats) == size_t(ModuleKind::Unknown) + 1;
}
static_assert(RowsInKindOrder());

// Detection tests.
bool IsS3m(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 44, "SCRM"); }
bool IsMtm(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 0, "MTM"); }
bool IsXm(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 0, "Extended Module:"); }
bool IsXi(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 0, "Extended Instrument:"); }
// Two letters are a weak test that ordinary text can pass, so this step stands after the MOD tags,
// and a file the 669 loader refuses goes on to the later steps.
bool Is669(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 0, "if"); }
bool IsWav(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 0, "RIFF") && ProbeHas(p, 8, "WAVE"); }
bool IsIt(const HeaderProbe& p, std::string_view) { return ProbeHas(p, 0, "IMPM"); }

bool HasModTag(const HeaderProbe& p, std::string_view) {
  constexpr uint16_t kTagAt = 1080;
  for (const ModTag& tag : kModTags) {
    if (ProbeHas(p, kTagAt, tag.text)) return true;
  }
  for (auto prefix : kDigitModTagPrefixes) {
    if (ProbeHas(p, kTagAt, prefix)) return true;
  }
  // The characters before the letters are not checked, so these two tests also take tags that the
  // tables above do not list, such as 6CHN or 12CH.
  return ProbeHas(p, kTagAt + 1, "CHN") || ProbeHas(p, kTagAt + 2, "CH");
}

bool HasTrackModTag(const HeaderProbe& p, std::string_view) {
  for (auto tag : kTrackModTags) {
    if (ProbeHas(p, kTrackModTagAt, tag)) return true;
  }
  return false;
}

bool HasModName(const HeaderProbe&, std::string_view upperName) {
  return upperName.find(".MOD") != std::string_view::npos || upperName.find(".NST") != std::string_view::npos;
}

// The order decides between tests that can both match. Mod appears twice: at step 5 by its tag,
// and at step 8 by name alone for files without one. Moving or inserting a row shifts the step
// numbers, so kStepAfter669 has to follow; Six69 is step 6, element 5.
constexpr DetectionStep kSteps[] = {
    {ModuleKind::S3m, IsS3m},         {ModuleKind::Mtm, IsMtm},          {ModuleKind::Xm, IsXm},
    {ModuleKind::Xi, IsXi},           {ModuleKind::Mod, HasModTag},      {ModuleKind::Six69, Is669},
    {ModuleKind::ModTracks, HasTrackModTag}, {ModuleKind::Mod, HasModName}, {ModuleKind::Wav, IsWav},
    {ModuleKind::It, IsIt},
};
// A refused 669 goes on with the step after its own.
static_assert(kSteps[kStepAfter669 - 2].kind == ModuleKind::Six69);

}  // namespace

const FormatRow& FormatOf(ModuleKind kind) { return kFormats[size_t(kind)]; }

std::span<const DetectionStep> DetectionSteps() { return kSteps; }

// Replaces the song's rules as a whole, so a loader has to call it before it sets rules of its own
// from the file's header. The tracker's rules go on top, and only when the load state asks for
// them.
void SetFormat(ModuleKind kind) {
  song->format = kind;
  song->rules = FormatOf(kind).rules;
  if (loadState->trackerRules) SetTrackerRules(song->rules, kind);
}

}  // namespace zrv
