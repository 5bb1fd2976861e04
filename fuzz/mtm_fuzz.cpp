// Fuzz target: files the library loads as MTM, described, played and sought.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::RunModule(data, size, "MTM"); }
