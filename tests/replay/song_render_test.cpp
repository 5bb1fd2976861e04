// Whole songs: every corpus XM and the show's song load through the load driver and render half by
// half to a WAV file; their length agrees with openmpt123's where it is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>

#include "platform/machine.h"
#include "player/control/cycle.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"
#include "tests/command_output.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kMaxFrames = kRate * 60 * 20;

// openmpt123's duration in seconds, or a negative value when it is not installed or says nothing.
double OpenmptSeconds(const fs::path& file) {
  const std::string text = testcommand::CommandOutput("openmpt123 --info '" + file.string() + "' 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(R"(Duration\.*: (\d+):(\d+\.\d+))"))) return -1;
  return std::stod(m[1]) * 60 + std::stod(m[2]);
}

std::vector<fs::path> Songs() {
  std::vector<fs::path> songs;
  for (const auto& entry : fs::directory_iterator(QUORV_CORPUS_DIR)) {
    if (entry.path().extension() == ".xm") songs.push_back(entry.path());
  }
  for (const char* dir : {QUORV_DATA_DIR, QUORV_SOURCE_DIR "/build/data"}) {
    fs::path demo = fs::path(dir) / "demomus.xm";
    if (fs::exists(demo)) {
      songs.push_back(demo);
      break;
    }
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

class WholeSong : public ::testing::TestWithParam<fs::path> {};

// Known differences to openmpt123, taken out of the comparison rather than hidden by the tolerance:
// - the first row is read after speed − 1 silent ticks (the tick counter starts at 1), openmpt123
//   starts with it;
// - the song ends (songEnded) in the row tick that reads the last row, before that row has played;
//   its length (speed × tick) is added back;
// - a tick lasts 2 × floor(rate × 5 / (tempo × 4)) frames, up to 2 frames short of rate × 2.5 / tempo
//   (this one stays in: below 0.5 % at 44.1 kHz);
// - backward position jumps are ignored (song-end mode 1), where openmpt123 stops at the first row it
//   would play again.
TEST_P(WholeSong, RendersToTheEndAndLastsAsLongAsOpenmptSays) {
  const fs::path file = GetParam();
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_EQ(LoadModule(file.parent_path().string(), file.filename().string()), 0) << file;
  StartLoadedSong(kRate, 1);

  uint32_t firstRowPass = uint32_t(replay->speed == 0 ? 256 : replay->speed) * tickClock->tickThreshold;
  std::vector<int16_t> audio;
  uint32_t frames = 0;
  std::vector<RowTime> rows = Timeline(kMaxFrames, &frames, &audio);
  ASSERT_TRUE(replay->songEnded) << "no end within 20 minutes";
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](int16_t x) { return x != 0; }));
  // The first row is read on tick 'speed', in the block holding that pass; frames grow with the rows.
  EXPECT_EQ(rows.front().frame, kBlockFrames * ((firstRowPass - 1) / kPassesPerBlock));
  for (size_t i = 1; i < rows.size(); ++i) ASSERT_GT(rows[i].frame, rows[i - 1].frame);

  fs::path wav = fs::path(QUORV_TEST_OUTPUT_DIR) / (file.stem().string() + ".wav");
  EXPECT_TRUE(WriteWav(wav.string(), audio, kRate, 2)) << wav;

  uint32_t lastRowFrames = uint32_t(replay->speed == 0 ? 256 : replay->speed) * 2 * tickClock->tickThreshold;
  double ours = double(frames - rows.front().frame + lastRowFrames) / kRate;
  double theirs = OpenmptSeconds(file);
  if (theirs < 0) GTEST_SKIP() << "openmpt123 is not installed; rendered " << ours << " s";
  EXPECT_NEAR(ours, theirs, theirs * 0.01) << file.filename();
  RecordProperty("seconds", std::to_string(ours));
  RecordProperty("openmpt123_seconds", std::to_string(theirs));
}

// A song of 8-bit samples sounds the same from XMS (flat routines), EMS (segmented, with page
// mapping) and conventional memory (segmented).
TEST(SampleStores, XmsEmsAndConventionalMemoryGiveTheSameSound) {
  const fs::path file = fs::path(QUORV_CORPUS_DIR) / "xyce-dans_la_rue.xm";
  platform::Profile xms, ems, conventional;
  ems.xmsBytes = 0;
  ems.emsBytes = 4u << 20;
  conventional.xmsBytes = 0;
  std::vector<int16_t> renders[3];
  int i = 0;
  for (const platform::Profile& profile : {xms, ems, conventional}) {
    platform::Boot(profile, platform::TimeMode::Virtual);
    ASSERT_EQ(LoadModule(file.parent_path().string(), file.filename().string()), 0) << i;
    ASSERT_FALSE(song->all16Bit);
    ASSERT_TRUE(i == 0 ? sampleStore->xms : i == 1 ? sampleStore->ems : sampleStore->conventional) << i;
    StartLoadedSong(kRate, 1);
    renders[i++] = Render(kRate * 40);
  }
  EXPECT_TRUE(std::any_of(renders[0].begin(), renders[0].end(), [](int16_t x) { return x != 0; }));
  EXPECT_TRUE(renders[0] == renders[1]);
  EXPECT_TRUE(renders[0] == renders[2]);
}

INSTANTIATE_TEST_SUITE_P(Corpus, WholeSong, ::testing::ValuesIn(Songs()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zrv
