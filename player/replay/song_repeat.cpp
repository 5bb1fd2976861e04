// The end of a song that loops back: a row reached again by a position jump, a break or the wrap of
// the order list is a repeat; rows played again by a pattern loop are not. Beside that rule, a row
// read again in the replay state it had there is a repeat when no jump, break or wrap came in
// between: only its pattern loops bring such a song back (a break that forgets a loop, a loop start
// that sets it again), and it would never end by the first rule. Any return to a state shows the
// cycle the song plays from then on.
#include "platform/machine.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

// What decides the rows that follow and how long they last: the position, speed and tempo, and the
// pattern loop (its start only while one is set, its count only while it runs). A pattern delay is
// always over when a row is read. The tracker rules keep loops of their own, too many for the key's
// bits: they enter it by number.
uint64_t StateKey() {
  const ReplayState& s = *replay;
  uint64_t key = uint64_t(s.orderPosition) << 8 | s.row;
  key = key << 16 | uint64_t(s.speed) << 8 | s.tempo;
  if (song->rules.channelLoops || song->rules.songLoop) return (key << 31 | TrackerLoopStateId()) | uint64_t(1) << 63;
  key = key << 2 | uint64_t(s.loopStartSet != 0) << 1 | uint64_t(s.loopActive != 0);
  key = key << 16 | (s.loopStartSet ? uint64_t(s.loopOrder) << 8 | s.loopRow : 0);
  key = key << 8 | (s.loopActive ? s.loopCount : 0);
  return key | uint64_t(1) << 63;  // never 0
}

}  // namespace

bool SongRepeatsHere() {
  SongRepeat& r = replay->repeat;
  if (!r.detect && !r.watchStates) return false;
  const uint64_t key = r.watchStates ? StateKey() : 0;
  const StateSeen* seen = key ? r.states.Find(key) : nullptr;
  r.jumpArrivals += r.arrivedByJump;
  if (seen && !r.cycle.found) {
    r.cycle = {true, seen->frame, r.tickFrame - seen->frame, replay->rowsRead - seen->rowsRead};
  }
  const bool loopedBack = seen && seen->jumpArrivals == r.jumpArrivals;
  const size_t here = size_t(replay->orderPosition) * 256 + replay->row;
  const bool jumpedBack = r.arrivedByJump && r.rowsPlayed.test(here);
  r.arrivedByJump = 0;
  if (r.detect && (jumpedBack || loopedBack)) {
    if (r.playsLeft == 0) {
      EndSong();
      return true;
    }
    if (r.playsLeft > 0) --r.playsLeft;
    r.rowsPlayed.reset();
    r.states.Clear();
    seen = nullptr;
  }
  r.rowsPlayed.set(here);
  if (key && !seen) r.states.Insert(key, {r.tickFrame, replay->rowsRead, r.jumpArrivals});
  return false;
}

bool SongNeverEnds() {
  const SongRepeat& r = replay->repeat;
  // Mode 1 would have ended in the first pass of the cycle; mode 2 restarts for ever.
  return r.cycle.found && !(r.detect && r.plays >= 0);
}

}  // namespace zrv
