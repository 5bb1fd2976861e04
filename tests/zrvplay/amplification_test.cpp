// zrvplay's --amp: without it the channel count chooses the amplification, with it the output
// scales by the value given, 0 is silence, and a value past 16 bits is refused.
#include <cmath>
#include <numeric>

#include "tests/zrvplay/run.h"

namespace {

using namespace zrvtest;
using ZrvplayAmplification = ZrvplayRun;

double Loudness(const Sound& s) {
  return std::accumulate(s.samples.begin(), s.samples.end(), 0.0, [](double sum, int16_t v) { return sum + std::abs(v); });
}

TEST_F(ZrvplayAmplification, ScalesTheOutputAndDefaultsFromTheChannelCount) {
  auto render = [this](const std::string& amp) {
    fs::path out = dir / "out.wav";
    Result r = Run(amp + " --max-seconds 3 -o " + out.string() + " " + kJuho);
    EXPECT_EQ(r.code, 0) << amp << ": " << r.err;
    return ReadSound(out);
  };
  const Sound byDefault = render(""), at42 = render("--amp 42"), at21 = render("--amp 21"), at0 = render("--amp 0");
  ASSERT_TRUE(byDefault.read && at42.read && at21.read && at0.read);
  // The song has four channels: 21 × √4 = 42.
  EXPECT_TRUE(byDefault.samples == at42.samples);
  // Half the amplification, half the loudness, but for the rounding of each table entry.
  ASSERT_GT(Loudness(at42), 0);
  EXPECT_NEAR(Loudness(at21) / Loudness(at42), 0.5, 0.02);
  EXPECT_EQ(at0.samples.size(), at42.samples.size());
  EXPECT_EQ(Loudness(at0), 0);

  Result refused = Run("--amp 65536 " + kJuho);
  EXPECT_EQ(refused.code, 64);
  EXPECT_NE(refused.err.find("--amp"), std::string::npos) << refused.err;
}

}  // namespace
