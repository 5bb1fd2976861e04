// Fuzz target: files the detection takes for MOD, loaded and played.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunModule(data, size, ".mod", zrv::ModuleKind::Mod);
}
