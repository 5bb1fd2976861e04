// quorv --scene: one scene of the show alone, with its frame clock and the catch-up of its timeline
// row but without music, in the window or headless in virtual time.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "demo/session.h"

namespace demo {

constexpr std::array<const char*, 10> kSceneNames = {
    "logo", "flames", "tunnel", "wire", "rose", "stars", "dotsb", "dotsa", "morph", "greet"};

// How long the picture scenes stand in for the song's orders that would move them on, and when the
// greetings change to the farewell text.
constexpr double kPictureHoldSeconds = 3;
constexpr double kGreetTextSeconds = 8;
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
