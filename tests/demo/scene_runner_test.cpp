#include "demo/scene_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "gfx/frame_clock.h"
#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "tests/gfx/pcx_fixture.h"

namespace {

using fixture::Bytes;

class SceneRunnerTest : public ::testing::Test {
 protected:
  void WriteAllPictures() {
    const std::pair<const char*, uint16_t> pictures[] = {
        {"dm-zelta.pcx", 320}, {"dm-quorv.pcx", 320}, {"rose.pcx", 320},    {"fr-greet.pcx", 320},
        {"greetext.pcx", 320}, {"saludo.pcx", 320},   {"presents.pcx", 102}, {"fugtext.pcx", 256}};
    for (auto [name, width] : pictures) {
      size_t count = width == 102 ? 102 * 32 : width == 256 ? 65536 : 64000;
      dir.Write(name, fixture::PcxFile(fixture::EncodeRows(fixture::Pattern(count, uint8_t(width)), width),
                                       fixture::Colours(3)));
    }
  }
  demo::SceneOptions Headless(const char* scene, double seconds) const {
    demo::SceneOptions o;
    o.scene = scene;
    o.seconds = seconds;
    o.headless = true;
    o.dataDir = dir.path;
    return o;
  }
  // Every way out leaves text mode, the standard timer rate and, after an End, a free heap.
  static void ExpectCleanExit(bool heapFree) {
    EXPECT_EQ(platform::VgaMode(), platform::kTextMode);
    EXPECT_EQ(platform::PitChannel0().divisor, 65536u);
    if (heapFree) {
      EXPECT_EQ(platform::MemAvail(), platform::Profile{}.heapBytes);
    }
  }
  fixture::ScratchDir dir;
};

struct SceneRun {
  const char* scene;
  double seconds;
  size_t minFrames;  // changed frames the recorder must see
};

void PrintTo(const SceneRun& run, std::ostream* out) { *out << run.scene << " for " << run.seconds << " s"; }

class EverySceneTest : public SceneRunnerTest, public ::testing::WithParamInterface<SceneRun> {};

// Two seconds: effects draw a new frame at every retrace; the logo and the rose stand still after
// their entrance. The longer runs reach the later steps: presents and the whole title reveal after
// the logo (four fades of 64 frames and about 140 reveal frames), the farewell text of the greetings.
TEST_P(EverySceneTest, RunsHeadlessDrawsItsFramesAndEndsWithItsEnd) {
  WriteAllPictures();
  demo::SceneOptions o = Headless(GetParam().scene, GetParam().seconds);
  o.framesDir = dir.path + "/frames";
  EXPECT_EQ(demo::RunScene(o), 0);
  ExpectCleanExit(true);
  size_t frames = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(o.framesDir)) ++frames;
  EXPECT_GE(frames, GetParam().minFrames);
}

INSTANTIATE_TEST_SUITE_P(Scenes, EverySceneTest,
                         ::testing::Values(SceneRun{"logo", 2, 60}, SceneRun{"flames", 2, 130},
                                           SceneRun{"tunnel", 2, 130}, SceneRun{"wire", 2, 130},
                                           SceneRun{"rose", 2, 1}, SceneRun{"stars", 2, 130},
                                           SceneRun{"dotsb", 2, 130}, SceneRun{"dotsa", 2, 130},
                                           SceneRun{"morph", 2, 130}, SceneRun{"greet", 2, 130},
                                           SceneRun{"logo", 12, 4 * 64 + 130}, SceneRun{"greet", 10, 600}),
                         [](const auto& info) {
                           return std::string(info.param.scene) + "_" + std::to_string(int(info.param.seconds)) + "s";
                         });

// Esc leaves at once, without the scene's End, as in the show; the exit path still restores text
// mode and the timer.
TEST_F(SceneRunnerTest, EscEndsTheSceneWithoutItsEnd) {
  WriteAllPictures();
  for (const char* scene : {"flames", "logo", "greet"}) {
    demo::SceneOptions o = Headless(scene, 5);
    o.escAtSeconds = 1.5;
    EXPECT_EQ(demo::RunScene(o), 0) << scene;
    EXPECT_LT(platform::Now(), platform::Nanos(2.5 * platform::kNanosPerSecond)) << scene;
    EXPECT_LT(platform::MemAvail(), platform::Profile{}.heapBytes) << scene;
    ExpectCleanExit(false);
  }
}

TEST_F(SceneRunnerTest, AMissingPictureIsNamedAndTheMachineIsLeftAsFound) {
  testing::internal::CaptureStdout();
  int code = demo::RunScene(Headless("rose", 2));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(out, "Cannot read picture rose.pcx: file not found.\n");
  ExpectCleanExit(false);
}

TEST_F(SceneRunnerTest, BadArgumentsAreRefusedBeforeAnythingStarts) {
  EXPECT_EQ(demo::RunScene(Headless("sunset", 1)), 2);
  demo::SceneOptions o = Headless("flames", 1);
  o.machine = "card=banana";
  EXPECT_EQ(demo::RunScene(o), 2);
  o = Headless("flames", 1);
  o.framesDir = "/proc/no-frames-here";
  EXPECT_EQ(demo::RunScene(o), 2);
}

// Without --seconds a headless run ends just after its last shot.
TEST_F(SceneRunnerTest, ShotsAreWrittenAndEndAHeadlessRun) {
  WriteAllPictures();
  demo::SceneOptions o = Headless("tunnel", 0);
  o.framesDir = dir.path + "/frames";
  o.shots = {0.5, 1.25};
  EXPECT_EQ(demo::RunScene(o), 0);
  EXPECT_TRUE(std::filesystem::exists(o.framesDir + "/frame-0000500.png"));
  EXPECT_TRUE(std::filesystem::exists(o.framesDir + "/frame-0001250.png"));
  EXPECT_LT(platform::Now(), platform::Nanos(1.5 * platform::kNanosPerSecond));
}

// The show's side of the comparison below: the scene entered and its first timeline row walked as
// the timeline does, from the state a run alone starts in, until the time the run alone ends; then
// the scene's End, as when the timeline leaves it.
const demo::SceneEntry* showScene = nullptr;
constexpr double kCompareSeconds = 2;  // within the first row of every scene alone

void LeaveGraphicsMode() { gfx::SetVideoMode(platform::kTextMode); }

int ShowSceneFirstRow() {
  gfx::frameClock = gfx::FrameClock{};
  scenes::ScenesStateReset();
  gfx::ClockStart();
  platform::AddExitProc(gfx::ClockStop);
  platform::AddExitProc(LeaveGraphicsMode);
  gfx::BuildDegreeTables();
  gfx::SetVideoMode(platform::kGraphicsMode);
  gfx::ClockReset();
  if (showScene->precalc != nullptr) showScene->precalc();
  demo::AnimState anim = showScene->handedOver;
  demo::EnterScene(nullptr, *showScene);
  auto inTheScene = [](const demo::TimelineRow& r) { return &demo::SceneOf(r) == showScene; };
  const demo::TimelineRow* row = std::find_if(std::begin(demo::SceneTimeline), std::end(demo::SceneTimeline), inTheScene);
  demo::StartRow(*row, anim);
  while (!demo::EscPressed() && platform::Now() < demo::Seconds(kCompareSeconds)) demo::ShowPass(*row, anim);
  showScene->end();
  return 0;
}

std::vector<std::string> FrameNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(dir)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AloneAsInTheShowTest : public SceneRunnerTest, public ::testing::WithParamInterface<const char*> {};

// Every frame a scene alone presents, at the same virtual time, is the frame the timeline's walk of
// that scene presents from the same clock state: the two recordings are the same files.
TEST_P(AloneAsInTheShowTest, EveryFrameIsTheShows) {
  WriteAllPictures();
  demo::SceneOptions alone = Headless(GetParam(), kCompareSeconds);
  alone.framesDir = dir.path + "/alone";
  ASSERT_EQ(demo::RunScene(alone), 0);

  demo::SceneOptions show = alone;
  show.framesDir = dir.path + "/show";
  showScene = &demo::kScenes[size_t(demo::SceneIndex(GetParam()))];
  bool headless = false;
  int code = 0;
  ASSERT_TRUE(demo::SessionOpen(show, headless, code));
  ASSERT_EQ(demo::SessionClose(platform::RunProgram(ShowSceneFirstRow)), 0);

  std::vector<std::string> aloneFrames = FrameNames(alone.framesDir), showFrames = FrameNames(show.framesDir);
  ASSERT_GT(aloneFrames.size(), 1u);
  for (size_t n = 0; n < std::min(aloneFrames.size(), showFrames.size()); ++n) {
    ASSERT_EQ(aloneFrames[n], showFrames[n]) << "frame " << n << " is presented at another time";
    ASSERT_TRUE(FileBytes(alone.framesDir + "/" + aloneFrames[n]) == FileBytes(show.framesDir + "/" + showFrames[n]))
        << "first frame that differs: " << aloneFrames[n];
  }
  EXPECT_EQ(aloneFrames.size(), showFrames.size()) << aloneFrames.back() << " " << showFrames.back();
}

INSTANTIATE_TEST_SUITE_P(Scenes, AloneAsInTheShowTest, ::testing::ValuesIn(demo::kSceneNames),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
