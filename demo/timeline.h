// The show's fixed list of scenes. Each row is left when the song's order position (or, for the
// title reveal, the reveal counter) reaches its trigger; inside a row the animation counters advance
// once per timer tick by the row's increments.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/ports.h"

namespace demo {

enum class Trigger : uint8_t {
  AtLeast,     // OrderPosition >= order
  Exactly,     // OrderPosition == order
  RevealDone,  // AnimPhase2 > 197, tested after the frame, no status read
};

struct TimelineRow {
  const char* scene;       // the name --trace prints
  uint8_t phaseStep;       // AnimPhase += per pending tick
  uint8_t phase2Step;      // AnimPhase2 += per pending tick
  bool wrap360;            // after the catch-up, AnimPhase above 360 becomes 0
  Trigger trigger;
  uint16_t order;
};

constexpr int kTimelineRows = 14;
constexpr uint16_t kRevealLastRow = 197;

constexpr TimelineRow SceneTimeline[kTimelineRows] = {
    {"logo", 0, 0, false, Trigger::AtLeast, 1},
    {"presents", 0, 0, false, Trigger::AtLeast, 2},
    {"reveal", 0, 1, false, Trigger::RevealDone, 0},
    {"title", 0, 0, false, Trigger::AtLeast, 4},
    {"flames", 1, 1, false, Trigger::Exactly, 10},
    {"tunnel", 2, 0, false, Trigger::Exactly, 14},
    {"wire", 2, 0, true, Trigger::Exactly, 18},
    {"rose", 0, 0, false, Trigger::Exactly, 19},
    {"stars", 0, 0, false, Trigger::Exactly, 23},
    {"dotsb", 2, 0, true, Trigger::Exactly, 25},
    {"dotsa", 1, 0, true, Trigger::Exactly, 27},
    {"morph", 1, 0, true, Trigger::Exactly, 29},
    {"greet", 0, 0, false, Trigger::Exactly, 31},
    {"farewell", 0, 0, false, Trigger::Exactly, 33},
};

struct AnimState {
  uint16_t AnimPhase = 0;
  uint16_t AnimPhase2 = 0;
};
extern AnimState anim;

// The Esc test of every wait: the last scan code at the keyboard controller, not consumed.
inline bool EscPressed() { return platform::inb(platform::kKeyboardData) == platform::kScanEsc; }

// The catch-up of one row: every pending tick advances the row's counters, then the wrap.
void CatchUpRow(const TimelineRow& row);

// Walks rows 1 to 14; returns false when Esc ended it.
bool RunTimeline();

}  // namespace demo
