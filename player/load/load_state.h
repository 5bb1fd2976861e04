// The state of one load that the format loaders share with the load driver: the module's file
// name, which every phase reopens, and the file's channels per pattern row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory.h"

namespace zrv {

struct LoadState {
  std::string moduleFileName;  // ModuleFileName: every phase reopens the file by it
  bool songLoaded = false;
  uint8_t fileChannels = 0;      // channels per pattern row in the file (XM: from the header)
  platform::FarPtr mixWorkBlock{};     // the mixer's 256-byte work block
  platform::FarPtr volumeTableBlock{};  // room of the 65 x 256 volume table
};
extern constinit thread_local LoadState* loadState;

}  // namespace zrv
