// Each scene runs as its timeline row does in the show: the same Begin, clock resets and catch-up
// increments, its frames until Esc or the time limit, and its End when the time is up. Waits that
// the song's orders would end are fixed holds here.
#include "demo/scene_runner.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "demo/frame_clock.h"
#include "demo/timeline.h"
#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/runtime.h"
#include "platform/vga.h"
#include "scenes/scenes.h"

namespace demo {
namespace {

constexpr uint16_t kFirstFlameBAngle = kRevealLastRow + 1;  // where the title reveal leaves it

// In the order of kSceneNames.
enum class Scene : uint8_t { Logo, Flames, Tunnel, Wire, Rose, Stars, DotsB, DotsA, Morph, Greet };
static_assert(size_t(Scene::Greet) + 1 == kSceneNames.size());

struct Runner {
  Scene scene = Scene::Logo;
  platform::Nanos end = platform::kNever;
  bool escaped = false;
  uint16_t AnimPhase = 0;
  uint16_t AnimPhase2 = 0;
};
Runner runner;

constexpr int RowIndex(std::string_view scene) {
  for (int n = 0; n < kTimelineRows; ++n) {
    if (scene == SceneTimeline[n].scene) return n;
  }
  return -1;
}
constexpr int kRevealRow = RowIndex("reveal");
static_assert(kRevealRow >= 0);
static_assert(std::all_of(kSceneNames.begin(), kSceneNames.end(), [](const char* n) { return RowIndex(n) >= 0; }),
              "every scene takes its catch-up from a row of the timeline");

const TimelineRow& Row(Scene scene) { return SceneTimeline[RowIndex(kSceneNames[size_t(scene)])]; }

// All global state starts zeroed when a program starts.
void ResetProgramState() {
  frameClock = FrameClock{};
  scenes::ScenesStateReset();
}

void CatchUpScene(const TimelineRow& row) {
  CatchUp([&] {
    runner.AnimPhase = uint16_t(runner.AnimPhase + row.phaseStep);
    runner.AnimPhase2 = uint16_t(runner.AnimPhase2 + row.phase2Step);
  });
  if (row.wrap360 && runner.AnimPhase > 360) runner.AnimPhase = 0;
}

// False once Esc is down or the time is up; Esc leaves the scene without its End, as in the show.
bool Running() {
  if (EscPressed()) runner.escaped = true;
  return !runner.escaped && platform::Now() < runner.end;
}

// Stands in for a row that only polls the song: nothing is drawn until the hold is over.
void Hold(platform::Nanos nanos) {
  platform::Nanos until = nanos == platform::kNever ? nanos : platform::Now() + nanos;
  while (Running() && platform::Now() < until) platform::Hlt();
}

// Logo, presents and the title reveal, each held as long as the song's orders would hold them.
void ShowPictures() {
  scenes::ShowLogo();
  Hold(Seconds(kPictureHoldSeconds));
  if (!Running()) return;
  scenes::ShowPresents();
  Hold(Seconds(kPictureHoldSeconds));
  if (!Running()) return;
  scenes::ShowTitle();
  ClockReset();
  while (Running()) {
    CatchUpScene(SceneTimeline[kRevealRow]);
    scenes::RevealTitle(uint8_t(runner.AnimPhase2));
    if (runner.AnimPhase2 > kRevealLastRow) break;
  }
  Hold(platform::kNever);
}

void RunPictures() {
  scenes::PictureBegin();
  ShowPictures();
  if (!runner.escaped) scenes::PictureEnd();
}

void RunRose() {
  scenes::PictureBegin();
  scenes::ShowRose();
  Hold(platform::kNever);
  if (!runner.escaped) scenes::PictureEnd();
}

void RunGreetings() {
  scenes::GreetBegin();
  scenes::GreetShowBackground();
  scenes::GreetLoadText("greetext.pcx");
  platform::Nanos farewell = platform::Now() + Seconds(kGreetTextSeconds);
  bool farewellShown = false;
  while (Running()) {
    if (!farewellShown && platform::Now() >= farewell) {
      scenes::GreetLoadText("saludo.pcx");
      farewellShown = true;
    }
    scenes::GreetFrame();
  }
  if (!runner.escaped) scenes::GreetEnd();
}

// The effects: Begin with the resets of the row that starts them, then catch-up and frame.
void BeginEffect() {
  switch (runner.scene) {
    case Scene::Flames:
      scenes::FlamesBegin();
      ClockReset();
      runner.AnimPhase2 = kFirstFlameBAngle;
      break;
    case Scene::Tunnel:
      scenes::TunnelPrecalc();
      scenes::TunnelBegin();
      ClockReset();
      break;
    case Scene::Wire: scenes::WireBegin(); ClockReset(); break;
    case Scene::Stars: scenes::StarsBegin(); ClockReset(); break;
    case Scene::DotsB:
      // No reset after the set-up: its fade is caught up in the first frame, as after the stars.
      ClockReset();
      scenes::DotsBBegin();
      break;
    default: scenes::DotsABegin(); ClockReset(); break;
  }
}

void EffectFrame() {
  switch (runner.scene) {
    case Scene::Flames: scenes::FlamesFrame(runner.AnimPhase, runner.AnimPhase2); break;
    case Scene::Tunnel: scenes::TunnelFrame(runner.AnimPhase); break;
    case Scene::Wire: scenes::WireFrame(runner.AnimPhase); break;
    case Scene::Stars: scenes::StarsFrame(); break;
    case Scene::DotsB: scenes::DotsBFrame(runner.AnimPhase); break;
    case Scene::DotsA: scenes::DotsAFrame(runner.AnimPhase); break;
    default: scenes::DotsAMorphFrame(runner.AnimPhase); break;
  }
}

void EndEffect() {
  switch (runner.scene) {
    case Scene::Flames: scenes::FlamesEnd(); break;
    case Scene::Tunnel: scenes::TunnelEnd(); break;
    case Scene::Wire: scenes::WireEnd(); break;
    case Scene::Stars: scenes::StarsEnd(); break;
    case Scene::DotsB: scenes::DotsBEnd(); break;
    default: scenes::DotsAEnd(); break;
  }
}

void RunEffect() {
  const TimelineRow& row = Row(runner.scene);
  BeginEffect();
  while (Running()) {
    CatchUpScene(row);
    EffectFrame();
  }
  if (!runner.escaped) EndEffect();
}

void LeaveGraphicsMode() { gfx::SetVideoMode(platform::kTextMode); }

int SceneMain() {
  ResetProgramState();
  ClockStart();
  platform::AddExitProc(ClockStop);
  platform::AddExitProc(LeaveGraphicsMode);  // runs first: text mode, then the standard timer
  gfx::BuildDegreeTables();
  gfx::SetVideoMode(platform::kGraphicsMode);
  switch (runner.scene) {
    case Scene::Logo: RunPictures(); break;
    case Scene::Rose: RunRose(); break;
    case Scene::Greet: RunGreetings(); break;
    default: RunEffect(); break;
  }
  return 0;
}

platform::Nanos EndTime(const SceneOptions& options, bool headless) {
  if (options.seconds > 0) return Seconds(options.seconds);
  if (!headless) return platform::kNever;
  if (options.shots.empty()) return Seconds(kHeadlessSeconds);
  return Seconds(*std::max_element(options.shots.begin(), options.shots.end()) + kAfterLastShotSeconds);
}

bool FindScene(const std::string& name, Scene& scene) {
  auto it = std::find_if(kSceneNames.begin(), kSceneNames.end(), [&](const char* n) { return name == n; });
  scene = Scene(it - kSceneNames.begin());
  return it != kSceneNames.end();
}

}  // namespace

int RunScene(const SceneOptions& options) {
  Scene scene;
  if (!FindScene(options.scene, scene)) {
    std::fprintf(stderr, "quorv: no scene called %s\n", options.scene.c_str());
    return 2;
  }
  bool headless = false;
  int code = 0;
  if (!SessionOpen(options, headless, code)) return code;
  runner = Runner{};
  runner.scene = scene;
  runner.end = EndTime(options, headless);
  if (SessionWantsProgress()) SessionShowProgress(double(runner.end) / double(platform::kNanosPerSecond));
  return SessionClose(platform::RunProgram(SceneMain));
}

}  // namespace demo
