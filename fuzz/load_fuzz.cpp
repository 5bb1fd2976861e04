// Fuzz target: any bytes, loaded as a file of whatever kind the library finds, described, played
// and sought.
#include "fuzz/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::RunModule(data, size, ""); }
