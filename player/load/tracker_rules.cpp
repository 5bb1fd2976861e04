/*
 * Turns a module's kind, tag and notes into the tracker it plays as, and that tracker into the
 * flags of PlayRules. SetTrackerRules settles rules.tracker first, since the sequencing rules and
 * the flags are both derived from it. A MOD's tracker comes from loadState, so it must be stored
 * there before the rules are set. NoteSpeedTempo gathers what the patterns hold, and
 * MayBeVblankTimed judges it afterwards.
 */
#include "player/load/tracker_rules.h"

#include "platform/machine.h"
#include "player/load/load_state.h"
#include "player/load/states.h"

namespace zrv {

namespace {

Tracker TrackerOf(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::Xm:
    case ModuleKind::Xi:
    case ModuleKind::Wav: return Tracker::FastTracker2;
    // The kind alone does not settle a MOD's tracker, so the stored one is used.
    case ModuleKind::Mod: return loadState->modTracker;
    case ModuleKind::ModTracks: return Tracker::FastTracker2;
    case ModuleKind::S3m: return Tracker::ScreamTracker3;
    case ModuleKind::Mtm: return Tracker::MultiTracker;
    case ModuleKind::Six69: return Tracker::Composer669;
    case ModuleKind::It: return Tracker::ImpulseTracker;
    case ModuleKind::Unknown: break;
  }
  return Tracker::None;
}

// Soundtracker's files play by the rules of ProTracker, which grew out of it.
bool AmigaTracker(Tracker t) { return t == Tracker::ProTracker || t == Tracker::Soundtracker; }

// How each tracker moves through its song: delays, loops and breaks.
void SetSequencingRules(PlayRules& rules) {
  const Tracker t = rules.tracker;
  const bool ft2 = t == Tracker::FastTracker2, pt = AmigaTracker(t), st3 = t == Tracker::ScreamTracker3;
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
  rules.frameTicks = true;
  // Only a MOD whose tag begins with FLT gets these two settings, so the tag must be filled in
  // before this runs.
  if (kind == ModuleKind::Mod && song->formatTag.view().starts_with("FLT")) {
    constexpr uint8_t kStartrekkerHighestSpeed = 31;
    rules.vblankSpeeds = true;
    rules.highestSpeed = kStartrekkerHighestSpeed;
  }
}

// Each flag is assigned true or false, not just switched on, so a call after a change of tracker
// also clears what the former one had set. The sequencing rules are not redone here.
void SetTrackerFlags(PlayRules& rules) {
  const Tracker t = rules.tracker;
  rules.ownSlideMemories = rules.keyOffKeepsVoice = rules.ft2Fadeout = t == Tracker::FastTracker2;
  rules.instrumentZeroIsNone = rules.instrumentRestartsEnvelopes = t == Tracker::FastTracker2;
  rules.noSlideMemory = rules.protrackerPeriods = AmigaTracker(t);
  rules.clampSlides = AmigaTracker(t) || t == Tracker::ScreamTracker3;
  rules.st3Memory = rules.effectsOpenChannels = rules.topPitchCuts = t == Tracker::ScreamTracker3;
  rules.st3AmigaTop = rules.st3Vibrato = t == Tracker::ScreamTracker3;
  rules.keyOffPlaysOn = rules.itEffects = t == Tracker::ImpulseTracker;
}

// Flags already set for ProTracker or Soundtracker still hold, because AmigaTracker treats the two
// alike. Exactly one of the two meanings of D is on afterwards.
void SetSoundtrackerD(PlayRules& rules, bool breaksToTop) {
  rules.tracker = Tracker::Soundtracker;
  rules.breakToTop = breaksToTop;
  rules.dSlidesVolume = !breaksToTop;
}

Tracker ModTrackerOfTag(std::string_view tag, int channels) {
  if (tag.empty()) return Tracker::Soundtracker;
  // M.K. with 4 channels gives ProTracker, but the same tag with 6 gives FastTracker 2.
  return (tag == "M.K." || tag == "M!K!") && channels == 4 ? Tracker::ProTracker : Tracker::FastTracker2;
}

void SetModTracker(Tracker tracker) {
  // Stored first, because TrackerOf reads it when the rules are set again.
  loadState->modTracker = tracker;
  SetFormat(song->format);
}

void NoteSpeedTempo(const uint8_t* cells, int channels) {
  constexpr int kRows = 64, kCellBytes = 4, kFirstTempo = 0x20;
  SpeedTempoSeen& seen = loadState->speedTempo;
  for (int row = 0; row < kRows; ++row) {
    bool speed = false, tempo = false;
    for (int c = 0; c < channels; ++c) {
      const uint8_t* cell = cells + (row * channels + c) * kCellBytes;
      // A zero parameter counts as neither; otherwise 0x1F still sets the speed and 0x20 is the
      // first tempo.
      if (cell[2] != kFxSpeedTempo || cell[3] == 0) continue;
      (cell[3] >= kFirstTempo ? tempo : speed) = true;
    }
    // Only added to, so calls for further patterns keep what earlier ones found.
    seen.speed |= speed;
    seen.tempo |= tempo;
    seen.bothOnOneRow |= speed && tempo;
  }
}

bool MayBeVblankTimed() {
  const SpeedTempoSeen& seen = loadState->speedTempo;
  return song->format == ModuleKind::Mod && song->rules.tracker == Tracker::ProTracker &&
         song->formatTag.view() == "M.K." && seen.tempo && !seen.bothOnOneRow;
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
