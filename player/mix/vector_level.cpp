// The mixer's vector level: read once from the processor and ZRV_SIMD, changed only by CapVectorLevel.
#include "player/mix/vector_level.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zrv {
namespace {

constexpr VectorLevel kLevels[] = {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512};

VectorLevel DetectProcessorLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();  // may run before the run time's own initialisation of the processor facts
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512bw")) {
    return VectorLevel::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kSse2;
}

// The processor's most under the environment's cap; an unknown cap is named and ignored.
VectorLevel ReadStartingLevel() {
  const VectorLevel most = ProcessorVectorLevel();
  const char* cap = std::getenv("ZRV_SIMD");
  if (cap == nullptr || *cap == '\0') return most;
  for (VectorLevel level : kLevels) {
    if (std::strcmp(cap, VectorLevelName(level)) == 0) return std::min(level, most);
  }
  std::fprintf(stderr, "zrv: ZRV_SIMD=%s is not sse2, avx2 or avx512; ignored\n", cap);
  return most;
}

VectorLevel StartingLevel() {
  static const VectorLevel starting = ReadStartingLevel();  // read once, so named once
  return starting;
}

std::atomic<VectorLevel>& Level() {
  static std::atomic<VectorLevel> level{StartingLevel()};
  return level;
}

}  // namespace

VectorLevel ProcessorVectorLevel() {
  static const VectorLevel most = DetectProcessorLevel();
  return most;
}

VectorLevel VectorLevelInUse() { return Level().load(std::memory_order_relaxed); }

void CapVectorLevel(VectorLevel cap) { Level().store(std::min(cap, ProcessorVectorLevel()), std::memory_order_relaxed); }

void ResetVectorLevel() { Level().store(StartingLevel(), std::memory_order_relaxed); }

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kSse2: return "sse2";
    case VectorLevel::kAvx2: return "avx2";
    case VectorLevel::kAvx512: return "avx512";
  }
  return "";
}

}  // namespace zrv
