// The global song and the load-time tables the replayer reads.
#include "platform/machine.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

void SetFormat(ModuleKind kind) {
  song->format = kind;
  song->rules = PlayRules{};
  PlayRules& r = song->rules;
  if (kind == ModuleKind::S3m) r.noteGlobalVolume = r.c4SpeedPeriods = r.s3mEffects = true;
  if (kind == ModuleKind::Six69) r.orderSpeeds = r.continuousSlides = true;
}

void SetAlternatingPans(int32_t pan) {
  int last = song->lastChannel < kMaxChannels ? song->lastChannel : kMaxChannels - 1;
  for (int c = 0; c <= last; ++c) song->channelPan[c] = ((c + 1) / 2) % 2 == 0 ? -pan : pan;
}

}  // namespace zrv
