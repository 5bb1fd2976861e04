// Fuzz target: files the detection takes for 669, loaded and played.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunModule(data, size, ".669", zrv::ModuleKind::Six69);
}
