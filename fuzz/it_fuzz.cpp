// Fuzz target: files the library loads as IT, described, played and sought.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::RunModule(data, size, "IT"); }
