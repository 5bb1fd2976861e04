// The library's default amplification over the corpus: every volume-table entry stays inside 16
// bits, and renders clip under one sample in a thousand.
#include <gtest/gtest.h>
#include <zrv/zrv.h>

#include <algorithm>
#include <filesystem>

#include "player/api/instance.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVolumeRows = 65;  // volumes 0..64
constexpr double kMostClipped = 0.001;

// The loudest entry of the 8-bit volume table, as the mixer builds it, in 64-bit arithmetic: sample
// byte × volume × amplification × (8 stereo, 4 mono) / (31 × channels).
bool TableFits(int64_t amplification, int64_t channels) {
  for (int64_t k : {8, 4}) {
    for (int64_t sample : {-128, 127}) {
      int64_t entry = sample * (kVolumeRows - 1) * amplification * k / (31 * channels);
      if (entry < INT16_MIN || entry > INT16_MAX) return false;
    }
  }
  return true;
}

TEST(DefaultAmplification, StaysInsideTheVolumeTableForEveryChannelCount) {
  for (int channels = 1; channels <= 32; ++channels) {
    SCOPED_TRACE(channels);
    uint16_t amp = zrv::DefaultAmplification(channels);
    EXPECT_TRUE(TableFits(amp, channels));
    EXPECT_GE(amp, channels < 4 ? 15 : 42);  // no quieter than the show's four-channel songs
  }
  EXPECT_EQ(zrv::DefaultAmplification(4), 42);
  EXPECT_FALSE(TableFits(42, 2));  // the show's value for two channels wraps
}

TEST(DefaultAmplification, CorpusRendersClipUnderOneSampleInAThousand) {
  int songs = 0;
  for (const auto& e : fs::directory_iterator(QUORV_CORPUS_DIR)) {
    if (e.path().extension() == ".md") continue;
    SCOPED_TRACE(e.path().filename().string());
    zrv::Player player = zrv::Player::FromFile(e.path().string());
    EXPECT_TRUE(TableFits(zrv::DefaultAmplification(player.Describe().channels), player.Describe().channels));
    std::vector<int16_t> frames(2 * 4096);
    uint64_t samples = 0, clipped = 0;
    for (size_t got; (got = player.Render(frames.data(), 4096)) > 0;) {
      samples += 2 * got;
      clipped += uint64_t(std::count_if(frames.begin(), frames.begin() + 2 * long(got),
                                        [](int16_t v) { return v >= 32767 || v <= -32767; }));
    }
    if (samples == 0) {
      ADD_FAILURE() << "nothing was rendered";
      continue;
    }
    EXPECT_LT(double(clipped) / double(samples), kMostClipped) << clipped << " of " << samples;
    ++songs;
  }
  EXPECT_EQ(songs, 13);
}

}  // namespace
