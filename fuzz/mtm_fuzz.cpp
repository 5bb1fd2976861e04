// Fuzz target: files the detection takes for MTM, loaded and played.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunModule(data, size, ".mtm", zrv::ModuleKind::Mtm);
}
