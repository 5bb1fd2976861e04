// An IT song written by the fixture, loaded and started as zrvplay starts one (44100 Hz).
#pragma once

#include "it_fixture.h"

namespace itfix {

// Boots the machine, loads m and starts it; a failed load fails the test.
void StartSong(const Module& m);

}  // namespace itfix
