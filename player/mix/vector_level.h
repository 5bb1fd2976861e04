// How wide the mixer's routines may go: frame by frame in SSE2 registers, a block at a time in AVX2
// or in AVX-512 ones. The processor sets the most, the environment variable ZRV_SIMD may cap it
// (sse2, avx2 or avx512), and tests and benchmarks cap it to compare the levels on one machine.
#pragma once

#include <cstdint>

namespace zrv {

enum class VectorLevel : uint8_t { kSse2, kAvx2, kAvx512 };

VectorLevel ProcessorVectorLevel();  // the most the processor has
VectorLevel VectorLevelInUse();
// The level in use becomes the cap, or the processor's most when that is less.
void CapVectorLevel(VectorLevel cap);
// Back to the level the library starts with: the processor's most, under ZRV_SIMD's cap.
void ResetVectorLevel();
const char* VectorLevelName(VectorLevel level);

}  // namespace zrv
