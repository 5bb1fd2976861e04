/*
 * Writes the built module as song.it into a scratch directory, boots a virtual-time machine and
 * returns the loader's error code; the directory object outlives the load.
 */
#include "it_load.h"

#include <fstream>

#include "platform/machine.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {

int LoadItFixture(const itfix::Module& m) {
  testfiles::ScratchDir dir;
  const std::vector<uint8_t> bytes = itfix::Build(m);
  // The stream is a temporary, so the file is flushed and closed before the loader opens it.
  std::ofstream(dir.Path() / "song.it", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  return testing::LoadModule(dir.Path().string(), "song.it");
}

}  // namespace zrv
