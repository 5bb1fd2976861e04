// The tracker rules: which tracker a format's songs play as, and the replayer's ways that follow
// from it, set beside the format's own rules when a song is to play as its tracker played it.
#pragma once

#include "player/load/song.h"

namespace zrv {

void SetTrackerRules(PlayRules& rules, ModuleKind kind);
// The tracker's ways from rules.tracker; a loader that settles on another tracker calls it again.
void SetTrackerFlags(PlayRules& rules);

// A 15-sample MOD plays as Soundtracker's: ProTracker's sequencing, D as 2.0 or the others read it.
void SetSoundtrackerD(PlayRules& rules, bool breaksToTop);

// The tracker's name as a player shows it; "faithful" for none.
const char* TrackerName(Tracker tracker);

}  // namespace zrv
