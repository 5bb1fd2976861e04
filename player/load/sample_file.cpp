/*
 * Gives the global song fixed playback defaults for a lone sample, then marks its one instrument
 * as played.
 */
#include "player/load/sample_file.h"

#include "platform/machine.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

namespace {
constexpr uint16_t kSampleFileLastChannel = kMaxChannels - 1;
}  // namespace

void SetUpSampleFileSong() {
  song->isSampleFile = true;
  song->instrumentCount = 1;
  song->patternCount = 0;
  song->lastOrder = 0;
  song->globalVolume = 64;
  song->initialSpeed = 6;
  song->initialTempo = 125;
  song->lastChannel = kSampleFileLastChannel;
  // Centre, midway between the -32 and 32 the S3M loader sets.
  for (int32_t& pan : song->channelPan) pan = 0;
  song->maxPatternSize = 0;
  song->name[0] = 0;
}

void FinishSampleFileSong() {
  SetUpAmigaNoteTable();
  for (Instrument& ins : song->instruments) ins.used = 0;
  // Without this mark, LoadSamples would skip the sample when the song has no instruments.
  song->instruments[0].used = 1;
}

}  // namespace zrv
