// The scenes of the show, one row each: their set-up, frame and release, and what the main loop's
// catch-up adds to the animation counters per tick. The timeline and --scene both run a scene
// through this table, so a scene alone moves as it moves in the show.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "scenes/scenes.h"

namespace demo {

struct AnimState {
  uint16_t AnimPhase = 0;
  uint16_t AnimPhase2 = 0;
};

// The main loop's catch-up: per pending tick, the steps; then AnimPhase above 360 becomes 0 when
// wrap360. No step at all: the loop catches up nothing, the scene's frame sees every pending tick.
struct SceneClock {
  uint8_t phaseStep = 0;
  uint8_t phase2Step = 0;
  bool wrap360 = false;
};

struct SceneEntry {
  const char* name;  // --scene NAME
  void (*begin)();
  void (*frame)(AnimState& anim);
  void (*end)();
  SceneClock clock;
  // In the show this scene goes on with the set-up of the one named: neither that one's End nor
  // this Begin runs between them. Alone it has its Begin like any other.
  const char* carriesOnFrom = nullptr;
  void (*precalc)() = nullptr;  // what the show builds for it before the timeline starts
  AnimState handedOver{};       // the counters as the show hands them over, for a run alone
};

inline constexpr uint16_t kRevealLastRow = 197;

inline constexpr std::array<SceneEntry, 10> kScenes = {{
    {"logo", [] {
       scenes::PictureBegin();
       scenes::ShowLogo();
     },
     [](AnimState& a) { scenes::RevealTitle(uint8_t(a.AnimPhase2)); }, scenes::PictureEnd, {0, 1, false}},
    {"flames", scenes::FlamesBegin, [](AnimState& a) { scenes::FlamesFrame(a.AnimPhase, a.AnimPhase2); },
     scenes::FlamesEnd, {1, 1, false}, nullptr, nullptr, {0, kRevealLastRow + 1}},
    {"tunnel", scenes::TunnelBegin, [](AnimState& a) { scenes::TunnelFrame(a.AnimPhase); }, scenes::TunnelEnd,
     {2, 0, false}, nullptr, scenes::TunnelPrecalc},
    {"wire", scenes::WireBegin, [](AnimState& a) { scenes::WireFrame(a.AnimPhase); }, scenes::WireEnd, {2, 0, true}},
    {"rose",
     [] {
       scenes::PictureBegin();
       scenes::ShowRose();
     },
     [](AnimState&) {}, scenes::PictureEnd, {}},  // a picture that only stands
    {"stars", scenes::StarsBegin, [](AnimState&) { scenes::StarsFrame(); }, scenes::StarsEnd, {}},
    {"dotsb", scenes::DotsBBegin, [](AnimState& a) { scenes::DotsBFrame(a.AnimPhase); }, scenes::DotsBEnd,
     {2, 0, true}},
    {"dotsa", scenes::DotsABegin, [](AnimState& a) { scenes::DotsAFrame(a.AnimPhase); }, scenes::DotsAEnd,
     {1, 0, true}},
    {"morph", scenes::DotsABegin, [](AnimState& a) { scenes::DotsAMorphFrame(a.AnimPhase); }, scenes::DotsAEnd,
     {1, 0, true}, "dotsa"},
    {"greet",
     [] {
       scenes::GreetBegin();
       scenes::GreetShowBackground();
       scenes::GreetLoadText("greetext.pcx");
     },
     [](AnimState&) { scenes::GreetFrame(); }, scenes::GreetEnd, {}},
}};

constexpr int SceneIndex(std::string_view name) {
  for (size_t n = 0; n < kScenes.size(); ++n) {
    if (name == kScenes[n].name) return int(n);
  }
  return -1;
}

inline constexpr auto kSceneNames = [] {
  std::array<const char*, kScenes.size()> names{};
  for (size_t n = 0; n < kScenes.size(); ++n) names[n] = kScenes[n].name;
  return names;
}();

constexpr bool CatchesUp(const SceneClock& clock) { return clock.phaseStep != 0 || clock.phase2Step != 0; }

// Every pending tick advances the counters by the scene's steps, then the wrap.
void CatchUpScene(const SceneClock& clock, AnimState& anim);

// One pass of the main loop in a scene: its catch-up, if the loop catches it up, then its frame.
void AnimateScene(const SceneEntry& scene, AnimState& anim);

// From one scene to the next: the End of the one before (none at the start) and the Begin of the
// next, unless the next carries on with the set-up of the one before.
void EnterScene(const SceneEntry* from, const SceneEntry& to);

}  // namespace demo
