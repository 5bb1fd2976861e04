// Moving through the song as the trackers did: pattern loops kept per channel (FT2, ProTracker, IT)
// or once for the song (ST3), a finished loop starting again on the row after it (ST3, IT), FT2's loop start that carries into the next pattern, and ProTracker's
// break beside a pattern delay that lands a row late.
#include <string>

#include "platform/machine.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

// Puts the read position on a row of the current pattern; a row past its end is its first.
void GoToRow(uint8_t row) {
  if (row > replay->lastRow) row = 0;
  replay->row = row;
  replay->patternPointer = replay->patternStart;
  SkipRows(row);
}

}  // namespace

void TrackerPatternLoop(int channel, uint8_t y) {
  const bool once = song->rules.songLoop;
  LoopState& loop = once ? replay->songLoop : replay->channel[channel].loop;
  if (y == 0) {
    loop.row = replay->row;
    return;
  }
  if (loop.count == 0) {
    loop.count = y;
  } else if (--loop.count == 0) {
    if (once || song->format == ModuleKind::It) loop.row = uint8_t(replay->row + 1);
    return;
  }
  GoToRow(loop.row);
  replay->loopJumpDone = 1;
  if (song->rules.loopStartCarries) replay->carriedRow = replay->row;
}

void ForgetCarriedRow() { replay->carriedRow = 0; }

void StartAtCarriedRow() {
  if (replay->carriedRow == 0) return;
  replay->lastRow = XmRules() ? song->orderLastRow[replay->orderPosition] : 63;
  GoToRow(replay->carriedRow);
  replay->carriedRow = 0;
}

void SkipTargetBesideDelay() {
  if (!(replay->breakDone || replay->jumpDone) || !replay->patternDelayActive || replay->patternDelayLength < 2) return;
  const uint8_t last = XmRules() ? song->orderLastRow[replay->orderPosition] : 63;
  if (replay->row >= last) return;
  ++replay->row;
  SkipRows(1);
}

uint32_t TrackerLoopStateId() {
  const ReplayState& s = *replay;
  std::string state;
  bool any = s.songLoop.row || s.songLoop.count || s.carriedRow;
  const int last = song->lastChannel < kMaxItChannels ? song->lastChannel : kMaxItChannels - 1;
  for (int c = 0; c <= last && !any; ++c) any = s.channel[c].loop.row || s.channel[c].loop.count;
  if (!any) return 0;
  state.reserve(size_t(2 * last + 5));
  state += char(s.songLoop.row);
  state += char(s.songLoop.count);
  state += char(s.carriedRow);
  for (int c = 0; c <= last; ++c) {
    state += char(s.channel[c].loop.row);
    state += char(s.channel[c].loop.count);
  }
  return replay->repeat.loopIds.IdOf(state);
}

}  // namespace zrv
