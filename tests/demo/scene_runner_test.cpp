#include "demo/scene_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/pit.h"
#include "platform/profile.h"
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

}  // namespace
