/*
 * While recording, logs the frame at which each newly read row starts and the song ends.
 */
#include "player/control/mix_timeline.h"

#include "player/control/context.h"
#include "player/load/song.h"
#include "player/replay/replay.h"

namespace zrv {

void NoteTick(uint8_t order, uint8_t row) {
  if (!timeline->recording) return;
  if (replay->rowsRead != timeline->rowsSeen) {
    timeline->rowsSeen = replay->rowsRead;
    timeline->rows.push_back({timeline->framesMixed, order, song->orders[order], row, replay->speed,
                              replay->tempo});
  }
  // Only the first end counts: later ticks find songEnd already set.
  if (replay->songEnded && timeline->songEnd == kNoSongEnd) timeline->songEnd = timeline->framesMixed;
}

}  // namespace zrv
