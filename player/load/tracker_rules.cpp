#include "player/load/tracker_rules.h"

#include "platform/machine.h"
#include "player/load/states.h"

namespace zrv {

namespace {

Tracker TrackerOf(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::Xm:
    case ModuleKind::Xi:
    case ModuleKind::Wav: return Tracker::FastTracker2;
    case ModuleKind::Mod:
    case ModuleKind::ModTracks: return Tracker::ProTracker;
    case ModuleKind::S3m: return Tracker::ScreamTracker3;
    case ModuleKind::Mtm: return Tracker::MultiTracker;
    case ModuleKind::Six69: return Tracker::Composer669;
    case ModuleKind::It: return Tracker::ImpulseTracker;
    case ModuleKind::Unknown: break;
  }
  return Tracker::None;
}

// How each tracker moves through its song: delays, loops and breaks.
void SetSequencingRules(PlayRules& rules) {
  const Tracker t = rules.tracker;
  const bool ft2 = t == Tracker::FastTracker2, pt = t == Tracker::ProTracker, st3 = t == Tracker::ScreamTracker3;
  rules.delayOnceMore = t != Tracker::None;
  rules.firstDelayWins = st3;
  rules.channelLoops = ft2 || pt || t == Tracker::ImpulseTracker;
  rules.songLoop = st3;
  rules.loopStartCarries = ft2;
  rules.delaySkipsTarget = pt;
}

}  // namespace

void SetTrackerRules(PlayRules& rules, ModuleKind kind) {
  rules.tracker = TrackerOf(kind);
  SetSequencingRules(rules);
  rules.pingPongLoops = true;
  rules.interpolateAll = true;
  SetTrackerFlags(rules);
}

void SetTrackerFlags(PlayRules& rules) {
  const Tracker t = rules.tracker;
  rules.ownSlideMemories = rules.keyOffKeepsVoice = rules.ft2Fadeout = t == Tracker::FastTracker2;
  rules.noSlideMemory = rules.protrackerPeriods = t == Tracker::ProTracker;
  rules.clampSlides = t == Tracker::ProTracker || t == Tracker::ScreamTracker3;
  rules.st3Memory = rules.effectsOpenChannels = rules.topPitchCuts = t == Tracker::ScreamTracker3;
  rules.st3AmigaTop = rules.st3Vibrato = t == Tracker::ScreamTracker3;
  rules.keyOffPlaysOn = t == Tracker::ImpulseTracker;
}

void SetSoundtrackerD(PlayRules& rules, bool breaksToTop) {
  rules.tracker = Tracker::Soundtracker;
  rules.breakToTop = breaksToTop;
  rules.dSlidesVolume = !breaksToTop;
}

const char* TrackerName(Tracker tracker) {
  switch (tracker) {
    case Tracker::None: break;
    case Tracker::FastTracker2: return "FastTracker 2";
    case Tracker::ProTracker: return "ProTracker";
    case Tracker::Soundtracker: return "Soundtracker";
    case Tracker::ScreamTracker3: return "Scream Tracker 3";
    case Tracker::MultiTracker: return "MultiTracker";
    case Tracker::Composer669: return "Composer 669";
    case Tracker::ImpulseTracker: return "Impulse Tracker";
  }
  return "faithful";
}

}  // namespace zrv
