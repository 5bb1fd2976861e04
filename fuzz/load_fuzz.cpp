// Loads arbitrary bytes as a module file on the default machine: every load must end with a song
// or an error number, never with a crash, a hang, a fault of the virtual memory or a halt.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/control/load_driver.h"
#include "player/load/sample_store.h"
#include "player/load/song.h"
#include "player/mem/xms_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file of its own for every run, gone again when the run ends.
  char path[] = "/tmp/quorv-fuzz-XXXXXX.mod";
  int fd = mkstemps(path, 4);
  if (fd < 0) return 0;
  bool written = write(fd, data, size) == ssize_t(size);
  close(fd);
  if (!written) {
    unlink(path);
    return 0;
  }
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  const uint32_t heapBefore = platform::MemAvail();
  zrv::PlayerLoadModule(path);
  // Samples and patterns stay inside the XMS block the store selection took for them.
  if (zrv::sampleStore->xms && zrv::xms->cursor - zrv::xms->base > zrv::SampleStoreNeedKb() * 1024) {
    __builtin_trap();
  }
  if (zrv::loadState->songLoaded) zrv::PlayerFreeModule();
  if (platform::MemAvail() != heapBefore) __builtin_trap();  // every block of the load is back
  unlink(path);
  return 0;
}
