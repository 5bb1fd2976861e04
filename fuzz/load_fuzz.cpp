// Loads arbitrary bytes as a module file on the default machine: every load must end with a song
// or an error number, never with a crash, a hang, a fault of the virtual memory or a halt.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/errors.h"
#include "player/load/loader.h"
#include "player/load/song.h"
#include "player/mem/store.h"
#include "player/mem/xms.h"

namespace {

// The module file of every run, in a directory of its own that goes when the fuzzer ends.
const std::string& ModulePath() {
  static std::string dir, path;
  if (path.empty()) {
    char pattern[] = "/tmp/quorv-fuzz-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/module.mod";
    atexit([] {
      unlink(path.c_str());
      rmdir(dir.c_str());
    });
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ModulePath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  const uint32_t heapBefore = platform::MemAvail();
  zrv::PlayerLoadModule(path);
  // Samples and patterns stay inside the XMS block the store selection took for them.
  if (zrv::sampleStore.xms && zrv::xms.cursor - zrv::xms.base > zrv::SampleStoreNeedKb() * 1024) {
    __builtin_trap();
  }
  if (zrv::loadState.songLoaded) zrv::PlayerFreeModule();
  if (platform::MemAvail() != heapBefore) __builtin_trap();  // every block of the load is back
  return 0;
}
