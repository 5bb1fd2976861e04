// An IT instrument header, in the old form (files for trackers before 2.00) or the new one, as
// the song's instrument: note-to-sample map, fade-out, the three envelopes and the filter defaults.
#pragma once

#include <cstdint>

#include "player/load/bytes.h"
#include "player/load/song.h"

namespace zrv {

constexpr uint16_t kItInstrumentBytes = 554;
constexpr uint16_t kItNewInstrumentVersion = 0x200;  // the format version word from which instruments are new

// Sets ins from the header h and writes its name at name (28 chars, blank-filled). Samples are
// counted from 1 in the file; a note the map gives no sample plays none. PlayerError on a heap
// shortage.
void ReadItInstrument(Instrument& ins, uint8_t* name, const ByteReader& h, bool oldFormat);

}  // namespace zrv
