// Each scene runs the timeline rows it has in the show: the same Begin, row starts, catch-up and
// frames, until Esc or the time limit, and its End when the time is up. A row that the song's
// orders would end lasts a fixed time here.
#include "demo/scene_runner.h"

#include <algorithm>
#include <cstdio>

#include "gfx/frame_clock.h"
#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/vga.h"

namespace demo {
namespace {

struct Runner {
  const SceneEntry* scene = nullptr;
  platform::Nanos end = platform::kNever;
  bool escaped = false;
  AnimState anim;
};
Runner runner;

// All global state starts zeroed when a program starts.
void ResetProgramState() {
  gfx::frameClock = gfx::FrameClock{};
  scenes::ScenesStateReset();
}

// False once Esc is down or the time is up; Esc leaves the scene without its End, as in the show.
bool Running() {
  if (EscPressed()) runner.escaped = true;
  return !runner.escaped && platform::Now() < runner.end;
}

bool LeavesAlone(const TimelineRow& row, platform::Nanos started) {
  if (row.trigger == Trigger::RevealDone) return runner.anim.AnimPhase2 > kRevealLastRow;
  return row.aloneSeconds > 0 && platform::Now() - started >= Seconds(row.aloneSeconds);
}

// The row's wait loop; false when the run ends in it. Where the show only polls the song, the
// machine halts until the row's time is over.
bool RunRow(const TimelineRow& row) {
  StartRow(row, runner.anim);
  platform::Nanos started = platform::Now();
  for (;;) {
    if (!Running()) return false;
    if (!row.animates) {
      if (LeavesAlone(row, started)) return Running();
      platform::Hlt();
      continue;
    }
    AnimateScene(SceneOf(row), runner.anim);
    if (LeavesAlone(row, started)) return true;
  }
}

// The scene as the row before it in the show hands it over: the ticks until now are not its own.
void StartScene(const SceneEntry& scene) {
  gfx::ClockReset();
  if (scene.precalc != nullptr) scene.precalc();
  runner.anim = scene.handedOver;
  EnterScene(nullptr, scene);
}

void RunSceneRows() {
  const SceneEntry& scene = *runner.scene;
  StartScene(scene);
  for (const TimelineRow& row : SceneTimeline) {
    if (&SceneOf(row) == &scene && !RunRow(row)) break;
  }
  if (!runner.escaped) scene.end();
}

void LeaveGraphicsMode() { gfx::SetVideoMode(platform::kTextMode); }

int SceneMain() {
  ResetProgramState();
  gfx::ClockStart();
  platform::AddExitProc(gfx::ClockStop);
  platform::AddExitProc(LeaveGraphicsMode);  // runs first: text mode, then the standard timer
  gfx::BuildDegreeTables();
  gfx::SetVideoMode(platform::kGraphicsMode);
  RunSceneRows();
  return 0;
}

platform::Nanos EndTime(const SceneOptions& options, bool headless) {
  if (options.seconds > 0) return Seconds(options.seconds);
  if (!headless) return platform::kNever;
  if (options.shots.empty()) return Seconds(kHeadlessSeconds);
  return Seconds(*std::max_element(options.shots.begin(), options.shots.end()) + kAfterLastShotSeconds);
}

}  // namespace

int RunScene(const SceneOptions& options) {
  int index = SceneIndex(options.scene);
  if (index < 0) {
    std::fprintf(stderr, "quorv: no scene called %s\n", options.scene.c_str());
    return 2;
  }
  bool headless = false;
  int code = 0;
  if (!SessionOpen(options, headless, code)) return code;
  runner = Runner{};
  runner.scene = &kScenes[size_t(index)];
  runner.end = EndTime(options, headless);
  if (SessionWantsProgress()) SessionShowProgress(double(runner.end) / double(platform::kNanosPerSecond));
  return SessionClose(platform::RunProgram(SceneMain));
}

}  // namespace demo
