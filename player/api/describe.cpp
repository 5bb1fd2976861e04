// The facts of a loaded song, read from the song model, and its duration, found by running the
// tick clock alone on a copy of the player as it started.
#include <cmath>
#include <limits>

#include "platform/cp437.h"
#include "platform/memory.h"
#include "player/api/instance.h"
#include "player/control/cycle.h"
#include "player/load/formats.h"
#include "player/load/tracker_rules.h"

namespace zrv {

namespace {

// A file may end a few bytes before its last sample does, as some trackers wrote them.
constexpr int32_t kTruncationSlackBytes = 8;

std::string InstrumentName(int i) {
  const auto* bytes = reinterpret_cast<const char*>(
      platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars))));
  return platform::Cp437Text(bytes, kNameChars);
}

}  // namespace

Info DescribeSong() {
  Info info{};
  const FormatRow& format = SongFormat();
  info.format = format.name(*song);
  info.rules = TrackerName(song->rules.tracker);
  info.title = song->isSampleFile ? "" : platform::Cp437Text(song->name, kNameChars);
  info.channels = song->isSampleFile ? 1 : song->lastChannel + 1;
  info.orders = song->isSampleFile ? 0 : song->lastOrder + 1;
  info.patterns = song->isSampleFile ? 0 : int(song->patternCount);
  if (!format.bareSample) {
    for (int i = 0; i < song->instrumentCount; ++i) info.instruments.push_back(InstrumentName(i));
  }
  const int samples = format.ownSamples ? song->sampleCount : format.bareSample ? 1 : song->instrumentCount;
  const bool it = song->format == ModuleKind::It;
  for (int i = 0; i < samples && i < kMaxSamples; ++i) {
    const SampleHeader& h = song->samples[i];
    std::string name = format.ownSamples   ? platform::Cp437Text(h.name, it ? kItSampleNameChars : kSampleNameChars)
                       : format.bareSample ? ""
                                           : info.instruments[size_t(i)];
    const uint32_t frameBytes = h.bits == 16 ? 2 : 1;
    info.samples.push_back({name, uint32_t(std::max(h.length, 0)) / frameBytes, uint32_t(h.loopStart) / frameBytes,
                            uint32_t(h.loopLength) / frameBytes, h.bits, h.c4Speed, h.volume,
                            it ? platform::Cp437Text(h.fileName, kSampleFileNameChars) : ""});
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
  const bool endless = (s.songEnd == SongEnd::AtRepeat && s.repeat == -1) || s.songEnd == SongEnd::Never;
  if (endless && !sampleFile && !in.atStart->replay.nothingToPlay) return std::numeric_limits<double>::infinity();
  // A sample file's key is never let go: a sample that loops sounds for ever.
  const Voice& struck = in.atStart->mix.voice[0];
  const bool loops = struck.sampleIndex < kMaxSamples && struck.loopMode == 1 &&
                     in.atStart->song.samples[struck.sampleIndex].loopLength != 0;
  if (sampleFile && struck.active && loops) return std::numeric_limits<double>::infinity();
  auto context = std::make_unique<PlayerContext>(*in.atStart);
  // A sample file ends with its voice, so its voices are mixed; samples in EMS are mixed through
  // the page frame, whose mapping the player's own mixing relies on: on a machine of their own.
  const bool ownMachine = sampleFile && in.atStart->sampleStore.ems;
  std::unique_ptr<platform::Machine> machine;
  if (ownMachine) machine = std::make_unique<platform::Machine>(in.machine);
  platform::Binding binding(BoundTo(ownMachine ? *machine : in.machine, *context));
  RunTickClock(TickClockFrames(s.longestSongSeconds), sampleFile);
  if (timeline->songEnd == kNoSongEnd) return std::numeric_limits<double>::infinity();
  return double(timeline->songEnd) / in.rate;
}

}  // namespace zrv
