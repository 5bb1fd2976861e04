// The three blurs, on the widest vector units the processor has. They run in place and in
// descending order, so some neighbours are already filtered when a pixel is computed; the pictures
// depend on that order.
#include "gfx/primitives.h"

#include "gfx/blur_chain.h"
#include "platform/machine.h"

#if defined(__x86_64__) || defined(__i386__)
#define QUORV_GFX_VECTOR_RUNS 1
#include "gfx/blur_runs_avx512.h"
#include "gfx/blur_runs_sse2.h"
#endif

namespace gfx {
namespace {

using blur::Neighbours;

// Index ranges of the filters: the cross blur covers the flames' band, the trail blurs every
// pixel whose eight neighbours lie inside the buffer.
constexpr int kCrossFirst = 12500, kCrossLast = 53000;
constexpr int kTrailFirst = 641, kTrailLast = 63040;
constexpr int kW = kBufferWidth;

BlurUnits BestUnits() {
#if defined(QUORV_GFX_VECTOR_RUNS)
  __builtin_cpu_init();  // may run before the run time's own initialisation of the processor facts
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return BlurUnits::kAvx512;
  return BlurUnits::kSse2;
#else
  return BlurUnits::kPlain;
#endif
}
const BlurUnits bestUnits = BestUnits();
BlurUnits unitsInUse = bestUnits;

#if defined(QUORV_GFX_VECTOR_RUNS)
template <typename Step, size_t N>
QUORV_GFX_AVX512 void Avx512Pass(uint8_t* buf, int first, int last, unsigned acc, const Neighbours<N>& neighbours) {
  blur::ChainPass<blur::Avx512Runs, Step>(buf, first, last, acc, neighbours);
}
#endif

template <typename Step, size_t N>
void Pass(uint8_t* buf, int first, int last, unsigned acc, const Neighbours<N>& neighbours) {
  switch (unitsInUse) {
#if defined(QUORV_GFX_VECTOR_RUNS)
    case BlurUnits::kAvx512:
      return Avx512Pass<Step>(buf, first, last, acc, neighbours);
    case BlurUnits::kSse2:
      return blur::ChainPass<blur::Sse2Runs, Step>(buf, first, last, acc, neighbours);
#endif
    default:
      return blur::ChainPass<blur::PlainRuns, Step>(buf, first, last, acc, neighbours);
  }
}

}  // namespace

BlurUnits UseBlurUnits(BlurUnits widest) {
  unitsInUse = widest < bestUnits ? widest : bestUnits;
  return unitsInUse;
}

// Left and upper neighbours are still unfiltered; right and lower ones already hold new values.
// The running value is the right neighbour, the value just stored (it never passes 255).
void BlurCross(uint8_t* buf) {
  Pass<blur::QuarterStep>(buf, kCrossFirst, kCrossLast, buf[kCrossLast + 1], Neighbours<3>{-1, kW, -kW});
}

// The running value is carried from pixel to pixel, which smears a trail toward lower addresses.
// It stays below 341, so its 16-bit wrap is never reached; it can pass 255, and only its low byte
// is stored.
void TrailBlur4(uint8_t* buf) {
  Pass<blur::QuarterStep>(buf, kTrailFirst, kTrailLast, 0, Neighbours<4>{-kW - 1, kW, -kW, kW - 1});
}

// The right neighbour is the low byte just stored, the other seven are off that chain; the full
// running value (below 292) is carried on. The first pixel takes its right neighbour as it is.
void TrailBlur8(uint8_t* buf) {
  constexpr Neighbours<7> kOthers = {-kW - 1, kW, -kW, kW - 1, kW + 1, -kW + 1, -1};
  unsigned acc = (buf[kTrailLast + 1] + blur::SumAt(buf + kTrailLast, kOthers)) >> 3;
  buf[kTrailLast] = uint8_t(acc);
  Pass<blur::EighthStep>(buf, kTrailFirst, kTrailLast - 1, acc, kOthers);
}

}  // namespace gfx
