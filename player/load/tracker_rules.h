// The tracker rules: which tracker a format's songs play as, and the replayer's ways that follow
// from it, set beside the format's own rules when a song is to play as its tracker played it.
#pragma once

#include <string_view>

#include "player/load/song.h"

namespace zrv {

void SetTrackerRules(PlayRules& rules, ModuleKind kind);
// The tracker's ways from rules.tracker; a loader that settles on another tracker calls it again.
void SetTrackerFlags(PlayRules& rules);

// A 15-sample MOD plays as Soundtracker's: ProTracker's sequencing, D as 2.0 or the others read it.
void SetSoundtrackerD(PlayRules& rules, bool breaksToTop);

// A MOD's tracker is known from its tag, and then from its notes: ProTracker for 4-channel M.K. and
// M!K! files, Soundtracker for 15-sample ones, FastTracker 2 for the others.
Tracker ModTrackerOfTag(std::string_view tag, int channels);
// The song's rules set again (SetFormat) for the tracker a MOD turned out to be by.
void SetModTracker(Tracker tracker);
// Notes the speed and tempo commands of 64 rows of normalised cells in loadState->speedTempo.
void NoteSpeedTempo(const uint8_t* cells, int channels);
// Whether the MOD may have been timed by the vertical blank, where Fxx sets the speed alone: an M.K.
// ProTracker file with tempo commands, none on a row with a speed command. (With every tempo at 100
// or more, a speed can make no row shorter than the tempo did: the song's length decides that.)
bool MayBeVblankTimed();

// ProTracker's notes: C-1..B-3 in its terms.
constexpr uint8_t kLowestAmigaNote = 36, kHighestAmigaNote = 71;

// The tracker's name as a player shows it; "faithful" for none.
const char* TrackerName(Tracker tracker);

}  // namespace zrv
