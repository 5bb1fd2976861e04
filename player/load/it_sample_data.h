// IT sample data the plain reader does not read: compressed blocks, and the right channel of a
// stereo sample, which the load mixes into the left (the player plays samples in mono).
#pragma once

#include <cstdint>

#include "player/load/sample_load.h"

namespace zrv {

// Stored sample s from IT-compressed blocks into its stored bytes at out; what the file does not
// give stays silent. Returns the bytes decoded.
uint32_t ReadItPacked(SampleLoad& l, int s, uint8_t* out);
// The right channel of stereo sample s, as the file stores it after the left (plain, or its own
// run of compressed blocks), averaged into the signed left frames at data.
void MixInRightChannel(SampleLoad& l, int s, uint8_t* data);

}  // namespace zrv
