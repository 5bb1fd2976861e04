// Instruments played from MIDI through the whole machine: the card's interrupt captures the bytes,
// the mixing cycle parses them and the card plays what the mixer made of the file's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/mpu401.h"
#include "platform/soundblaster.h"
#include "player/control/player.h"
#include "player/mem/states.h"

namespace {

using namespace zrv;

std::vector<int16_t> played;
void Keep(void* into, const int16_t* frames, uint32_t count, uint32_t) {
  auto& kept = *static_cast<std::vector<int16_t>*>(into);
  kept.insert(kept.end(), frames, frames + 2 * count);
}

// The file's samples as signed values.
std::vector<double> WavValues(const std::string& path, int bits) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(f), {});
  std::vector<double> values;
  for (size_t i = 44; i + (bits / 8) <= bytes.size(); i += size_t(bits / 8)) {
    values.push_back(bits == 8 ? bytes[i] - 128.0 : double(int16_t(bytes[i] | bytes[i + 1] << 8)));
  }
  return values;
}

double Correlation(const std::vector<double>& a, size_t from, const std::vector<double>& b, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += a[from + i] * b[i];
    aa += a[from + i] * a[from + i];
    bb += b[i] * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

struct WavCase {
  const char* file;
  int bits;
  const char* machine;
};

// Middle C plays a WAV at its own rate: at a mixing rate equal to it, without interpolation, the
// card plays the file's samples scaled by one volume. The note gets its volume at the next tick, so
// the sound sets in a little way into the sample. A step that fails ends only its own case.
void ExpectHeardAsItsOwnSample(const WavCase& c) {
  std::string error;
  auto profile = platform::ParseProfile(c.machine, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
  PlayerStateReset();
  played.clear();
  platform::AddSoundSink(Keep, &played);
  PlayerInit();
  const std::string path = std::string(QUORV_CORPUS_DIR) + "/" + c.file;
  PlayerLoadModule(path);
  ASSERT_EQ(PlayerError, 0) << PlayerErrorText(PlayerError);
  uint16_t mode = 3, minRate, maxRate, limited;
  PlayerSelectOutput(mode, minRate, maxRate);
  PlayerSetMixRate(16000, limited);
  PlayerSetInterpolation(0);
  PlayerSetAmplification(64);
  PlayerSetMasterVolume(64);
  PlayerSetMidiInput(1);
  PlayerStart();
  for (uint8_t b : {0x90, 60, 127}) platform::MpuSchedule(platform::Now(), b);
  platform::RunUntil(platform::Now() + 2 * platform::kNanosPerSecond);
  platform::SoundBlasterFlush();
  PlayerStop();
  PlayerShutdown();

  size_t first = 0;
  while (first < played.size() && played[first] == 0) first += 2;
  ASSERT_LT(first, played.size()) << "nothing was heard";
  const std::vector<double> source = WavValues(path, c.bits);
  const size_t n = 2000;
  std::vector<double> heard;
  for (size_t i = 0; i < n && first + 2 * i < played.size(); ++i) heard.push_back(played[first + 2 * i]);
  ASSERT_EQ(heard.size(), n);
  double best = 0;
  for (size_t k = 0; k < 400; ++k) best = std::max(best, Correlation(source, k, heard, n));
  EXPECT_GT(best, 0.999);
}

TEST(MidiPlay, CorpusWavsSoundAsTheirOwnSamples) {
  for (WavCase c : {WavCase{"blip.wav", 16, "xms=16M"}, WavCase{"blip8.wav", 8, "xms=16M"},
                    WavCase{"blip.wav", 16, "xms=0"}, WavCase{"blip8.wav", 8, "xms=0,ems=1M"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.machine);
    ExpectHeardAsItsOwnSample(c);
  }
}

}  // namespace
