// The states of the player's memory and file layer, the first block of a player's context: the
// layers above extend it, each with a block of its own.
#pragma once

#include <cstdint>
#include <string>

#include "player/mem/ems_store.h"
#include "player/mem/errors.h"
#include "player/mem/song_heap.h"
#include "player/mem/xms_store.h"

namespace zrv {

struct MemStates {
  SongHeapState songHeap;
  EmsStore ems;
  XmsStore xms;
  int16_t error = 0;  // PlayerError
  std::string message;  // PlayerMessage
};

}  // namespace zrv
