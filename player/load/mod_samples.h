// Where the sample data of a MOD lies: each sample after the one before it, from the end of the
// patterns on, a sample packed as 4-bit ADPCM taking the fewer bytes it holds in the file.
#pragma once

#include <cstdint>

namespace zrv {

// Sets the file offset and the ADPCM flag of every sample, the first one's data at firstAt; returns
// where the last one ends. PlayerError when the file cannot be read.
uint32_t LocateModSamples(uint32_t firstAt);

}  // namespace zrv
