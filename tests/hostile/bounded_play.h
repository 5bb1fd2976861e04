// Loads a file through PlayerLoadModule on one of the test machines and plays it on the card for
// a bounded stretch of virtual time, as a render does; reports what happened.
#pragma once

#include <cstdint>
#include <string>

#include "platform/profile.h"

namespace hostile {

enum class Machine { Sb16Xms, SbProEms, Conventional };
platform::Profile ProfileOf(Machine m);
const char* NameOf(Machine m);

struct Outcome {
  int error = 0;            // PlayerError after the load
  std::string errorText;    // its text
  bool played = false;      // the song was started
  bool endedBeforeLimit = false;
  bool stoppedAtLimit = false;  // the render returned at its time limit with the song still playing
  double secondsPlayed = 0;     // virtual time from the start to the end of the render
  uint64_t framesPlayed = 0;    // frames the card played meanwhile
  uint32_t frameRate = 0;       // the card's frames per second
  bool heapRestored = false;    // every block of the load was given back
  bool insideXmsBlock = false;  // the samples and patterns stayed inside the XMS block taken for them
};

// Plays at most seconds of virtual time; songEndMode as PlayerSetSongEndMode takes it.
Outcome LoadAndPlay(const std::string& path, Machine machine, double seconds = 4, uint8_t songEndMode = 0);

}  // namespace hostile
