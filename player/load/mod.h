// The MOD loader: the 31-sample layout with a channel tag at offset 1080 (4 to 32 channels) and the
// older untagged 15-sample layout go into the Song; pattern and sample data stay in the file.
#pragma once

#include "player/load/bytes.h"

namespace zrv {

void LoadMod();

// The instrumentCount sample headers from offset 20 of the file's first bytes: names,
// C4 speeds, lengths, loops and volumes, and sampleBytes.
void ReadModSampleHeaders(const ByteReader& h);

// Startrekker's "FLT8" stores each 8-channel pattern as two 4-channel halves, one after the other
// (channels 0..3, then 4..7); an order entry p names the halves p and p + 1.
bool HasSplitPatterns();

}  // namespace zrv
