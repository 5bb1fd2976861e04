// The pass the three blurs share: in place, from the last index down to the first, each pixel's
// running value stepped from the one before and the sum of its other neighbours, its low byte
// stored. The runs (the vector units' way of doing kRun pixels at once) plug into the same loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx/screen.h"

namespace gfx::blur {

constexpr int kRun = 16;  // pixels a vector unit works on at once
static_assert(kRun < kBufferWidth, "a stretch never reaches the neighbours a row above its pixels");
constexpr int kReach = kBufferWidth + 1;  // no neighbour lies farther from its pixel

// The neighbours of a pixel that are off the pixel-to-pixel chain, as offsets from it.
template <size_t N>
using Neighbours = std::array<int, N>;

template <size_t N>
unsigned SumAt(const uint8_t* p, const Neighbours<N>& neighbours) {
  unsigned sum = 0;
  for (int d : neighbours) sum += p[d];
  return sum;
}

// The two steps of the chain. Both are acc' = (acc + share) / 4 with a share of the neighbour
// sum, which makes a stretch's values floor((acc + share0 + 4 share1 + ...) / 4^k): a prefix sum.
// The running value of the cross and four-neighbour blurs takes the whole sum as its share.
struct QuarterStep {
  static unsigned Next(unsigned acc, unsigned sum) { return (acc + sum) >> 2; }
  static constexpr int kShareShift = 0;
  static constexpr bool kLowByteFed = false;
};
// The eight-neighbour blur adds the running value and its low byte: while that is the whole value,
// (2 acc + sum) / 8 is (acc + sum / 2) / 4 rounded down, so the share is half the sum. Once a value
// reaches 256 the step is no prefix sum, and the runs step pixel by pixel.
struct EighthStep {
  static unsigned Next(unsigned acc, unsigned sum) { return (acc + (acc & 0xFF) + sum) >> 3; }
  static constexpr int kShareShift = 1;
  static constexpr bool kLowByteFed = true;
};

// Steps the kRun pixels at run from the sums of their neighbours, the last one first.
template <typename Step>
void StepEach(const uint32_t* sums, unsigned& acc, uint8_t* run) {
  for (int k = kRun - 1; k >= 0; --k) {
    acc = Step::Next(acc, sums[k]);
    run[k] = uint8_t(acc);
  }
}

// Where all the neighbours of a stretch are the running value and the step gives it back from
// their sum, it keeps through the stretch, which the runs fill at once. A stretch's neighbours are
// read before any of it is stored, as its pixels see them one by one: those of the row below lie
// past the stretch and are filtered already, those of the row above (at least a row less one pixel
// away) lie before it, and the left one is in the stretch but not yet filtered when its pixel
// reads it. Runs::kRunsPerTry stretches are stepped before the next fill is tried.
// A chain that starts at 0 keeps it, and stores 0, up to the first pixel that sees a lit one
// (a non-zero byte): the pass starts there. It ends where the value is 0 again below the lowest
// lit pixel with no lit one left among the filtered neighbours of what remains.
// Runs without vector units leave every pixel to the loop at the end.
template <typename Runs, typename Step, size_t N>
[[gnu::always_inline]] inline void ChainPass(uint8_t* buf, int first, int last, unsigned acc,
                                             const Neighbours<N>& neighbours) {
  int i = last;
  if constexpr (Runs::kVector) {
    int lowestLit = first;
    if (acc == 0) {
      const int highestLit = Runs::HighestNonZero(buf, first - kReach, last + kReach);
      i = highestLit + kReach < last ? highestLit + kReach : last;
      lowestLit = Runs::LowestNonZero(buf, first - kReach, highestLit);
    }
    while (i - kRun + 1 >= first) {
      if (acc == 0 && i < lowestLit && Runs::AllZero(buf + i + 1, kReach)) return;
      if (acc <= 0xFF && Step::Next(acc, unsigned(N) * acc) == acc) {
        i = Runs::FillWhileSteady(buf, first, i, neighbours, uint8_t(acc));
      }
      for (int k = 0; k < Runs::kRunsPerTry && i - kRun + 1 >= first; ++k, i -= kRun) {
        Runs::template StepRun<Step>(buf + i - kRun + 1, neighbours, acc);
      }
    }
  }
  for (; i >= first; --i) {
    acc = Step::Next(acc, SumAt(buf + i, neighbours));
    buf[i] = uint8_t(acc);
  }
}

// The pixel-by-pixel pass, for processors without vector units and as the reference.
struct PlainRuns {
  static constexpr bool kVector = false;
};

}  // namespace gfx::blur
