// The end of a song that loops back: a row reached again by a position jump, a break or the wrap of
// the order list is a repeat; rows played again by a pattern loop are not.
#include "player/replay/replay.h"

namespace zrv {

bool SongRepeatsHere() {
  SongRepeat& r = replay->repeat;
  if (!r.detect) return false;
  const size_t here = size_t(replay->orderPosition) * 256 + replay->row;
  const bool again = r.arrivedByJump && r.rowsPlayed.test(here);
  r.arrivedByJump = 0;
  if (again) {
    if (r.playsLeft == 0) {
      replay->songEnded = 1;
      replay->replayHalted = 1;
      return true;
    }
    if (r.playsLeft > 0) --r.playsLeft;
    r.rowsPlayed.reset();
  }
  r.rowsPlayed.set(here);
  return false;
}

}  // namespace zrv
