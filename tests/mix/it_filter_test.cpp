// IT's resonant filter against its formula worked out here in doubles: the coefficients, the
// impulse response they give, a unit gain at DC, and when the filter stands aside.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/mix/it_filter.h"

namespace zrv {
namespace {

struct Setting {
  int cutoff, envelope, resonance;
  uint32_t rate;
};

// The two-pole filter of IT: cutoff frequency 110 × 2^(0.25 + cutoff × envelope / (24 × 512)) Hz,
// held within 120 Hz .. 20 kHz and half the rate; damping 10^(-resonance × 24 / 128 / 20).
struct Reference {
  double a0, b0, b1;
  explicit Reference(const Setting& s) {
    double hz = 110.0 * std::pow(2.0, 0.25 + s.cutoff * s.envelope / (24.0 * 512.0));
    hz = std::min(std::max(hz, 120.0), 20000.0);
    hz = std::min(hz, s.rate / 2.0);
    const double fc = hz * 2.0 * M_PI / s.rate;
    const double damp = std::pow(10.0, -(24.0 / 128.0) * s.resonance / 20.0);
    double d = (1.0 - 2.0 * damp) * fc;
    if (d > 2.0) d = 2.0;
    d = (2.0 * damp - d) / fc;
    const double e = 1.0 / (fc * fc);
    a0 = 1.0 / (1.0 + d + e);
    b0 = (d + e + e) / (1.0 + d + e);
    b1 = -e / (1.0 + d + e);
  }
};

constexpr double kOne = 1 << kItFilterCoefficientBits;

const Setting kSettings[] = {
    {40, 512, 0, 44100}, {40, 512, 120, 44100}, {100, 512, 64, 48000}, {127, 256, 30, 22050},
    {10, 0, 127, 44100},  // the envelope at its bottom: the lowest frequency
    {127, 512, 127, 8000},  // held at half the rate
};

TEST(ItFilter, CoefficientsAndImpulseResponseFollowTheFormula) {
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(::testing::Message() << s.cutoff << "/" << s.envelope << "/" << s.resonance << " at " << s.rate);
    const Reference r(s);
    const ItFilterCoefficients k = ItFilterFor(s.cutoff, s.envelope, s.resonance, s.rate);
    EXPECT_NEAR(k.a0 / kOne, r.a0, 1.0 / kOne);
    EXPECT_NEAR(k.b0 / kOne, r.b0, 1.0 / kOne);
    EXPECT_NEAR(k.b1 / kOne, r.b1, 1.0 / kOne);
    // An impulse of 2^20 through the filter and through the recursion of the formula's values.
    ItFilterHistory h;
    double y1 = 0, y2 = 0;
    for (int n = 0; n < 64; ++n) {
      const double x = n == 0 ? double(1 << 20) : 0.0;
      const double y = r.a0 * x + r.b0 * y1 + r.b1 * y2;
      y2 = y1;
      y1 = y;
      EXPECT_NEAR(ItFilterStep(k, h, n == 0 ? 1 << 20 : 0), y, 1.0 + std::abs(y) * 1e-3) << "value " << n;
    }
  }
}

TEST(ItFilter, AStepSettlesAtItsOwnLevel) {
  for (const Setting& s : kSettings) {
    const ItFilterCoefficients k = ItFilterFor(s.cutoff, s.envelope, s.resonance, s.rate);
    ItFilterHistory h;
    int32_t y = 0;
    for (int n = 0; n < 40000; ++n) y = ItFilterStep(k, h, 10000);
    EXPECT_NEAR(y, 10000, 5) << s.cutoff << "/" << s.resonance;
  }
}

TEST(ItFilter, RunFiltersEachSideOnItsOwn) {
  const ItFilterCoefficients k = ItFilterFor(30, 512, 90, 44100);
  std::vector<int32_t> stereo = {1000, 0, 0, -500, 0, 0, 0, 0};
  ItFilterHistory sides[2];
  ItFilterRun(k, sides, 2, stereo.data(), 4);
  ItFilterHistory left, right;
  const int32_t inLeft[] = {1000, 0, 0, 0}, inRight[] = {0, -500, 0, 0};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(stereo[size_t(2 * f)], ItFilterStep(k, left, inLeft[f]));
    EXPECT_EQ(stereo[size_t(2 * f + 1)], ItFilterStep(k, right, inRight[f]));
  }
}

TEST(ItFilter, OnlyCutoff127UnscaledWithoutResonanceStandsAside) {
  EXPECT_TRUE(ItFilterPasses(127, 512, 0));
  EXPECT_FALSE(ItFilterPasses(127, 512, 1));
  EXPECT_FALSE(ItFilterPasses(126, 512, 0));
  EXPECT_FALSE(ItFilterPasses(127, 504, 0));  // a filter envelope below its top
}

}  // namespace
}  // namespace zrv
