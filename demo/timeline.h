// The show's fixed list of timeline rows, each in a scene of the scene table. A row is left when the
// song's order position (or, for the title reveal, the reveal counter) reaches its trigger; while it
// runs, an animated row does the scene's catch-up and frame at every pass.
#pragma once

#include <cstdint>

#include "demo/scene_dispatch.h"
#include "gfx/frame_clock.h"
#include "platform/keyboard.h"
#include "platform/ports.h"

namespace demo {

enum class Trigger : uint8_t {
  AtLeast,     // OrderPosition >= order
  Exactly,     // OrderPosition == order
  RevealDone,  // AnimPhase2 > 197, tested after the frame, no status read
};

// How long the picture rows stand in for the song's orders that would move them on when their
// scene runs alone, and when the greetings change to the farewell text.
constexpr double kPictureHoldSeconds = 3;
constexpr double kGreetTextSeconds = 8;

struct TimelineRow {
  const char* name;     // the name --trace prints
  int scene;            // in kScenes
  bool animates;        // the scene's catch-up and frame at every pass; otherwise the row only polls
  void (*start)();      // a step of the scene when the row starts, after its Begin; or nullptr
  bool zeroesPhase;     // AnimPhase := 0 when the row starts
  bool resetsClock;     // ClockReset when the row starts, last
  Trigger trigger;
  uint16_t order;
  double aloneSeconds;  // alone, a row with an order trigger lasts this long; 0: to the end of the run
};

constexpr int kTimelineRows = 14;

constexpr TimelineRow SceneTimeline[kTimelineRows] = {
    // name, scene, animates, start, zeroesPhase, resetsClock, trigger, order, aloneSeconds
    {"logo", SceneIndex("logo"), false, nullptr, false, false, Trigger::AtLeast, 1, kPictureHoldSeconds},
    {"presents", SceneIndex("logo"), false, scenes::ShowPresents, false, false, Trigger::AtLeast, 2,
     kPictureHoldSeconds},
    {"reveal", SceneIndex("logo"), true, scenes::ShowTitle, false, true, Trigger::RevealDone, 0, 0},
    {"title", SceneIndex("logo"), false, nullptr, false, false, Trigger::AtLeast, 4, 0},
    {"flames", SceneIndex("flames"), true, nullptr, false, true, Trigger::Exactly, 10, 0},
    {"tunnel", SceneIndex("tunnel"), true, nullptr, false, true, Trigger::Exactly, 14, 0},
    {"wire", SceneIndex("wire"), true, nullptr, true, true, Trigger::Exactly, 18, 0},
    {"rose", SceneIndex("rose"), false, nullptr, false, false, Trigger::Exactly, 19, 0},
    {"stars", SceneIndex("stars"), true, nullptr, false, true, Trigger::Exactly, 23, 0},
    // no clock reset: the set-up's fade is caught up in the first frame; AnimPhase goes on
    {"dotsb", SceneIndex("dotsb"), true, nullptr, false, false, Trigger::Exactly, 25, 0},
    {"dotsa", SceneIndex("dotsa"), true, nullptr, true, true, Trigger::Exactly, 27, 0},
    {"morph", SceneIndex("morph"), true, nullptr, false, true, Trigger::Exactly, 29, 0},
    {"greet", SceneIndex("greet"), true, nullptr, false, false, Trigger::Exactly, 31, kGreetTextSeconds},
    {"farewell", SceneIndex("greet"), true, [] { scenes::GreetLoadText("saludo.pcx"); }, false, false,
     Trigger::Exactly, 33, 0},
};

constexpr bool RowsNameScenes() {
  for (const TimelineRow& row : SceneTimeline) {
    if (row.scene < 0) return false;
  }
  return true;
}
static_assert(RowsNameScenes(), "every row is in a scene of the table");

inline const SceneEntry& SceneOf(const TimelineRow& row) { return kScenes[size_t(row.scene)]; }

// What a row does when it starts, once its scene is set up.
inline void StartRow(const TimelineRow& row, AnimState& anim) {
  if (row.start != nullptr) row.start();
  if (row.zeroesPhase) anim.AnimPhase = 0;
  if (row.resetsClock) gfx::ClockReset();
}

extern AnimState anim;

// The Esc test of every wait: the last scan code at the keyboard controller, not consumed.
inline bool EscPressed() { return platform::inb(platform::kKeyboardData) == platform::kScanEsc; }

// One pass of a row's wait loop in the show, before its trigger is tested.
inline void ShowPass(const TimelineRow& row, AnimState& anim) {
  if (row.animates) AnimateScene(SceneOf(row), anim);
}

// Walks rows 1 to 14, from the logo's set-up to the greetings' release; returns false when Esc
// ended it.
bool RunTimeline();

}  // namespace demo
