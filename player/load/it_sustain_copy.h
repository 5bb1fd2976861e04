// IT's sustain loops: a sample with one keeps a second copy of its data, up to the sustain loop's
// end and looped there, which a note plays while its key is held; after note off the voice goes
// on at the same place in the sample itself, whose loop is the normal one (or none).
#pragma once

#include <cstdint>
#include <vector>

#include "player/load/song.h"

namespace zrv {

// Sample s's copy (sample kMaxSamples + s) from its file's sustain loop, in bytes; none where it
// has none, the loop is empty or s has no data.
void SetUpSustainCopy(int s, bool sustain, bool pingPong, uint64_t sustainStart, uint64_t sustainEnd);
// The samples a load stores: the song's, then the sustain copies.
std::vector<int> StoredSamples();

}  // namespace zrv
