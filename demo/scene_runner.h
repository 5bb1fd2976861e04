// quorv --scene: one scene of the show alone, with its frame clock and the catch-up of its timeline
// row but without music, in the window or headless in virtual time.
#pragma once

#include <string>
#include <vector>

#include "demo/scene_dispatch.h"
#include "demo/session.h"
#include "demo/timeline.h"

namespace demo {

// A headless run without --seconds ends after this, or just after its last shot.
constexpr double kHeadlessSeconds = 10;
constexpr double kAfterLastShotSeconds = 0.1;

struct SceneOptions : SessionOptions {
  std::string scene;
  double seconds = 0;  // 0: until Esc (headless: see kHeadlessSeconds)
};

// Runs the scene and returns the exit code: 0 after Esc or the time limit; 2 for an unknown scene,
// a bad machine profile or a frame directory that cannot be written, each reported in one line;
// or the code of a fatal error (a picture that cannot be read, a heap overflow). Without a display
// it says so in one line and runs headless.
int RunScene(const SceneOptions& options);

}  // namespace demo
