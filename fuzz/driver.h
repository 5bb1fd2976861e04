// The shared body of the per-format fuzz targets: the input becomes a file of the format's name,
// is loaded on one of a few machines, played for a bounded stretch of virtual time and freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/load/detect.h"

namespace fuzz {

// Runs one input as a file named with extension (".xm", ".mod", ...). Inputs that the detection
// does not take for kind are skipped (returns -1, so libFuzzer keeps them out of the corpus).
int RunModule(const uint8_t* data, size_t size, const char* extension, zrv::ModuleKind kind);

}  // namespace fuzz
