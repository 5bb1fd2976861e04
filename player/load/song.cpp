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

}  // namespace zrv
