// What an IT sample header holds beyond the song's common sample fields: its 26-char name and DOS
// file name, its auto-vibrato, and the stereo flag of its data.
#pragma once

#include "player/load/bytes.h"
#include "player/load/song.h"

namespace zrv {

// From the 80-byte sample header h into s.
void ReadItSampleExtras(SampleHeader& s, const ByteReader& h);

}  // namespace zrv
