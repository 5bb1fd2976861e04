// The states of the song model and its loaders, on top of those of the memory layer.
#pragma once

#include "player/load/load_state.h"
#include "player/load/mod_tracks.h"
#include "player/load/mtm.h"
#include "player/load/song.h"
#include "player/mem/states.h"

namespace zrv {

struct LoadStates : MemStates {
  Song song;
  SampleStore sampleStore;
  PitchTables pitchTables;
  MtmLayout mtmLayout;
  ModTrackLayout modTrackLayout;
  LoadState loadState;
};

}  // namespace zrv
