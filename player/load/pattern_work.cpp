/*
 * Keeps each heap block together with its size, so that it is freed with the count it was taken
 * with; a size of 0 means no block is held, which makes giving a buffer back twice harmless.
 */
#include "player/load/pattern_work.h"

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/mem/errors.h"
#include "player/mem/song_heap.h"
#include "player/mem/states.h"

namespace zrv {

bool TakeWorkBuffer(WorkBuffer& b, uint32_t bytes) {
  if (platform::MaxAvail() < bytes) {
    PlayerError = kErrorPatternMemory;
    return false;
  }
  b.block = SongGetMem(bytes);
  b.bytes = bytes;
  return true;
}

void GiveWorkBuffer(WorkBuffer& b) {
  if (b.bytes) SongFreeMem(b.block, b.bytes);
  b = WorkBuffer{};
}

bool ReadExactly(PlayerFile& file, uint32_t position, const WorkBuffer& to, uint16_t count) {
  FileSeek(file, position);
  // A failed seek skips the read, and PlayerError is tested before the count so that its code is
  // not replaced by kErrorReadingPattern.
  uint16_t got = PlayerError ? 0 : FileRead(file, to.block, count);
  if (PlayerError) return false;
  if (got < count) {
    PlayerError = kErrorReadingPattern;
    return false;
  }
  return true;
}

}  // namespace zrv
