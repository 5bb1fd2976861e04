// The global song and the load-time tables the replayer reads.
#include "player/load/song.h"

namespace zrv {

namespace {
// The program's own player; a library player binds its own.
Song programSong;
SampleStore programSampleStore;
PitchTables programPitch;
}  // namespace

constinit thread_local Song* song = &programSong;
constinit thread_local SampleStore* sampleStore = &programSampleStore;
constinit thread_local PitchTables* pitchTables = &programPitch;

void SetAlternatingPans(int32_t pan) {
  int last = song->lastChannel < kMaxChannels ? song->lastChannel : kMaxChannels - 1;
  for (int c = 0; c <= last; ++c) song->channelPan[c] = ((c + 1) / 2) % 2 == 0 ? -pan : pan;
}

}  // namespace zrv
