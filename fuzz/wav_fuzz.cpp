// Fuzz target: files the detection takes for WAV, loaded and played.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunModule(data, size, ".wav", zrv::ModuleKind::Wav);
}
