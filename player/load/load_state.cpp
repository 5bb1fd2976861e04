/*
 * Fills a buffer from a given file position, clearing it first so that a failed seek or short read
 * leaves zeros.
 */
#include "player/load/load_state.h"

#include <cstring>

#include "platform/machine.h"
#include "player/mem/states.h"

namespace zrv {

void ReadAtOrZeros(PlayerFile& file, platform::FarPtr work, uint32_t fileSize, uint32_t position, uint8_t* to, uint16_t count) {
  std::memset(to, 0, count);
  if (position >= fileSize) return;
  FileSeek(file, position);
  if (PlayerError) return;
  FileReadThrough(file, work, to, count);
}

}  // namespace zrv
