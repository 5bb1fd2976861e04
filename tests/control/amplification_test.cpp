// The library's default amplification: the volume table it gives never wraps for any channel
// count, and renders of the corpus clip under one sample in a thousand.
#include <gtest/gtest.h>
#include <zrv/zrv.h>

#include <algorithm>
#include <filesystem>

#include "player/api/instance.h"
#include "player/mix/mixer.h"
#include "tests/replay/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMostClipped = 0.001;

// The first place where the volume table built for the amplification and channel count does not
// rise with the sample value, in stereo (the louder) or mono: an entry past 16 bits that wrapped.
// Empty when every row rises from sample -128 to 127.
std::string WhereTheTableWraps(uint16_t amplification, int channels) {
  for (uint8_t mode : {uint8_t(1), uint8_t(3)}) {
    zrv::testing::BootSong(zrv::testing::Format::Mod, channels);
    zrv::mix->outputMode = mode;
    zrv::mix->amplification = amplification;
    zrv::BuildVolumeTable();
    for (int row = 1; row <= 64; ++row) {
      const int16_t* entries = zrv::mix->volumeTable + row * 256;
      for (int s = -127; s <= 127; ++s) {
        if (entries[uint8_t(s)] < entries[uint8_t(s - 1)]) {
          return "output mode " + std::to_string(mode) + ", volume " + std::to_string(row) + ", sample " +
                 std::to_string(s);
        }
      }
    }
  }
  return "";
}

TEST(DefaultAmplification, KeepsTheVolumeTableInsideSixteenBitsForEveryChannelCount) {
  for (int channels = 1; channels <= 32; ++channels) {
    SCOPED_TRACE(::testing::Message() << channels << " channels");
    uint16_t amp = zrv::DefaultAmplification(channels);
    EXPECT_EQ(WhereTheTableWraps(amp, channels), "");
    EXPECT_GE(amp, channels < 4 ? 15 : 42);  // no quieter than the show's four-channel songs
  }
  EXPECT_EQ(zrv::DefaultAmplification(4), 42);  // 21 × √4
  // The show's value for two channels wraps: 127 × 64 × 42 × 8 / (31 × 2) is 44050.
  EXPECT_NE(WhereTheTableWraps(42, 2), "");
}

TEST(DefaultAmplification, CorpusRendersClipUnderOneSampleInAThousand) {
  int songs = 0;
  for (const auto& e : fs::directory_iterator(QUORV_CORPUS_DIR)) {
    if (e.path().extension() == ".md") continue;
    SCOPED_TRACE(e.path().filename().string());
    zrv::Player player = zrv::Player::FromFile(e.path().string());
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
