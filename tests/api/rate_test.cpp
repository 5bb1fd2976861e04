// Rates the default machine mixes exactly, and the clamps a named card keeps.
#include <gtest/gtest.h>
#include <zrv/zrv.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/render_all.h"

namespace {

using apitest::RenderAll;

const std::string kSong = std::string(QUORV_CORPUS_DIR) + "/tdz3.mod";

zrv::Player At(uint32_t rate, const std::string& machine = "") {
  zrv::Settings s;
  s.rate = rate;
  s.machine = machine;
  return zrv::Player::FromFile(kSong, s);
}

// Sign changes of the left channel per second: the pitch the mixer's steps give, whatever the rate.
double CrossingsPerSecond(const std::vector<int16_t>& frames, uint32_t rate) {
  size_t crossings = 0;
  for (size_t i = 2; i < frames.size(); i += 2) crossings += (frames[i - 2] < 0) != (frames[i] < 0);
  return double(crossings) / (double(frames.size() / 2) / rate);
}

TEST(Rate, TheDefaultMachineMixesEveryRateExactlyForTheSongsWholeDuration) {
  const zrv::Player reference = At(44100);
  const double tick = 2.5 / 125;  // the song keeps the default tempo
  for (uint32_t rate : {8000u, 22050u, 44100u, 46000u, 48000u, 65535u, 65536u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    zrv::Player p = At(rate);
    EXPECT_EQ(p.Rate(), rate);
    const std::vector<int16_t> frames = RenderAll(p);
    EXPECT_TRUE(p.Ended());
    EXPECT_NEAR(double(frames.size() / 2) / rate, reference.Describe().seconds, tick);
  }
}

TEST(Rate, AHigherRateKeepsThePitch) {
  zrv::Player base = At(44100);
  const double heard = CrossingsPerSecond(RenderAll(base), 44100);
  ASSERT_GT(heard, 100);
  for (uint32_t rate : {48000u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    zrv::Player p = At(rate);
    EXPECT_NEAR(CrossingsPerSecond(RenderAll(p), rate), heard, heard * 0.05);
  }
}

TEST(Rate, RatesBeyondTheRangeTakeItsEnds) {
  EXPECT_EQ(At(200000).Rate(), 192000u);
  EXPECT_EQ(At(4000).Rate(), 8000u);
}

// A named machine is that card: an SB16 stops at 46000, an SB Pro plays 8-bit stereo at its own.
TEST(Rate, ANamedMachineKeepsItsCardsRates) {
  struct Case {
    const char* machine;
    uint32_t asked;
    uint32_t played;
  } cases[] = {{"card=sb16", 48000, 46000}, {"card=sb16", 96000, 46000}, {"card=sb16", 32000, 32000},
               {"card=sbpro", 48000, 21739}, {"card=sbpro", 96000, 21739}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + std::to_string(c.asked));
    EXPECT_EQ(At(c.asked, c.machine).Rate(), c.played);
  }
}

}  // namespace
