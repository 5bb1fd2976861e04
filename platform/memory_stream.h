// A stream over bytes in memory that seeks as a disk file does: to any position at or after the
// start, also past the end, where reads give nothing (fmemopen refuses such seeks).
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

// A read-only stream of size bytes at data, which must stay there until it is closed; null when
// the C library cannot make one.
std::FILE* OpenMemoryStream(const void* data, size_t size);

}  // namespace platform
