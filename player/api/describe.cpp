// The facts of a loaded song, read from the song model, and its duration, found by running the
// tick clock alone on a copy of the player as it started.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/cp437.h"
#include "platform/memory.h"
#include "player/api/instance.h"
#include "player/control/cycle.h"

namespace zrv {

namespace {

// A file may end a few bytes before its last sample does, as some trackers wrote them.
constexpr int32_t kTruncationSlackBytes = 8;

// A text of the file, which is code page 437, in UTF-8: a NUL ends it, control bytes are blanks, and
// the blanks at its end go.
std::string ModuleText(const char* chars, size_t n) {
  constexpr uint8_t kFirstPrintable = 0x20, kDelete = 0x7F;
  std::string text;
  size_t kept = 0;
  for (size_t i = 0; i < n && chars[i] != '\0'; ++i) {
    const uint8_t b = uint8_t(chars[i]);
    if (b < kFirstPrintable || b == kDelete) {
      text += ' ';
      continue;
    }
    platform::AppendUtf8(text, platform::Cp437Glyph(b));
    if (b != ' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string InstrumentName(int i) {
  const auto* bytes = reinterpret_cast<const char*>(
      platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars))));
  return ModuleText(bytes, kNameChars);
}

// Which tracker wrote a MOD, by its tag.
const char* ModTracker(std::string_view tag) {
  if (tag == "M.K." || tag == "M!K!") return "ProTracker MOD ";
  if (tag.starts_with("FLT") || tag.starts_with("EXO")) return "StarTrekker MOD ";
  if (tag.substr(1) == "CHN" || tag.substr(2) == "CH") return "FastTracker MOD ";
  if (tag.starts_with("TDZ")) return "TakeTracker MOD ";
  return "MOD ";
}

std::string FormatName() {
  std::string_view tag = song->formatTag.view();
  int channels = song->lastChannel + 1;
  char text[64];
  switch (song->format) {
    case ModuleKind::Xm:
      std::snprintf(text, sizeof text, "FastTracker 2 XM %d.%02x", song->formatVersion >> 8,
                    song->formatVersion & 0xFF);
      return text;
    case ModuleKind::Mod:
      if (tag.empty()) return "15-sample MOD";
      std::snprintf(text, sizeof text, "%s%s, %d channels", ModTracker(tag), ModuleText(tag.data(), tag.size()).c_str(),
                    channels);
      return text;
    case ModuleKind::ModTracks: return tag == "IT10" ? "Ice Tracker MOD IT10" : "SoundTracker 2.6 MOD MTN";
    case ModuleKind::S3m: return "Scream Tracker 3 S3M";
    case ModuleKind::Mtm: return "MultiTracker MTM";
    case ModuleKind::Six69: return "Composer 669";
    case ModuleKind::Wav: return "WAV sample";
    case ModuleKind::Xi: return "FastTracker 2 XI instrument";
    case ModuleKind::Unknown: break;
  }
  return "unknown";
}

}  // namespace

Info DescribeSong() {
  Info info{};
  info.format = FormatName();
  info.title = song->isSampleFile ? "" : ModuleText(song->name, kNameChars);
  info.channels = song->isSampleFile ? 1 : song->lastChannel + 1;
  info.orders = song->isSampleFile ? 0 : song->lastOrder + 1;
  info.patterns = song->isSampleFile ? 0 : int(song->patternCount);
  // The others name their samples as instruments.
  const bool namedSamples = song->format == ModuleKind::Xm || song->format == ModuleKind::Xi;
  if (song->format != ModuleKind::Wav) {
    for (int i = 0; i < song->instrumentCount; ++i) info.instruments.push_back(InstrumentName(i));
  }
  const int samples = namedSamples ? song->sampleCount : song->format == ModuleKind::Wav ? 1 : song->instrumentCount;
  for (int i = 0; i < samples && i < kMaxSamples; ++i) {
    const SampleHeader& h = song->samples[i];
    std::string name = namedSamples                       ? ModuleText(h.name, kSampleNameChars)
                       : song->format == ModuleKind::Wav ? ""
                                                         : info.instruments[size_t(i)];
    info.samples.push_back({name, uint32_t(std::max(h.length, 0)), uint32_t(h.loopStart), uint32_t(h.loopLength),
                            h.bits, h.c4Speed, h.volume});
  }
  info.sampleStore = sampleStore->xms ? "XMS" : sampleStore->ems ? "EMS" : "conventional memory";
  info.fileTruncated = BytesPastFileEnd() > kTruncationSlackBytes;
  info.samplesTruncated = song->samplesTruncated;
  info.patternsDamaged = song->patternsDamaged;
  return info;
}

double SongSeconds(Instance& in) {
  const Settings& s = in.settings;
  const bool sampleFile = in.atStart->song.isSampleFile;
  // Repeats for ever, or a replayer that restarts: only a song with nothing to play ends.
  const bool endless = (s.songEnd == 0 && s.repeat == -1) || s.songEnd == 2;
  if (endless && !sampleFile && !in.atStart->replay.nothingToPlay) return std::numeric_limits<double>::infinity();
  // A sample file's key is never let go: a sample that loops sounds for ever.
  const Voice& struck = in.atStart->mix.voice[0];
  const bool loops = struck.sampleIndex < kMaxSamples && struck.loopMode == 1 &&
                     in.atStart->song.samples[struck.sampleIndex].loopLength != 0;
  if (sampleFile && struck.active && loops) return std::numeric_limits<double>::infinity();
  auto player = std::make_unique<PlayerContext>(*in.atStart);
  // A sample file ends with its voice, so its voices are mixed; samples in EMS are mixed through
  // the page frame, whose mapping the player's own mixing relies on: on a machine of their own.
  const bool ownMachine = sampleFile && in.atStart->sampleStore.ems;
  std::unique_ptr<platform::Machine> machine;
  if (ownMachine) machine = std::make_unique<platform::Machine>(in.machine);
  platform::Binding binding(BoundTo(ownMachine ? *machine : in.machine, *player));
  RunTickClock(TickClockFrames(s.longestSongSeconds), sampleFile);
  if (timeline->songEnd == kNoSongEnd) return std::numeric_limits<double>::infinity();
  return double(timeline->songEnd) / in.rate;
}

}  // namespace zrv
