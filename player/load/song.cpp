// The global song and the load-time tables the replayer reads.
#include "player/load/song.h"

namespace zrv {

Song song;
SampleStore sampleStore;
uint16_t noteTable[kNoteCount];
FarPtr linearTable;

}  // namespace zrv
