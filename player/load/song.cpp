// The global song and the load-time tables the replayer reads.
#include "platform/machine.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

void SetAlternatingPans(int32_t pan) {
  int last = song->lastChannel < kMaxItChannels ? song->lastChannel : kMaxItChannels - 1;
  for (int c = 0; c <= last; ++c) song->channelPan[c] = ((c + 1) / 2) % 2 == 0 ? -pan : pan;
}

}  // namespace zrv
