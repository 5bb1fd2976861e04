#include "demo/scene_dispatch.h"

#include <algorithm>
#include <string_view>

#include "gfx/frame_clock.h"
#include "platform/machine.h"

namespace demo {

namespace {

// A scene that carries on from another has that one's set-up and release, so that alone it is
// set up and released as in the show.
constexpr bool SharesTheSetUp(const SceneEntry& scene) {
  if (scene.carriesOnFrom == nullptr) return true;
  int from = SceneIndex(scene.carriesOnFrom);
  return from >= 0 && kScenes[size_t(from)].begin == scene.begin && kScenes[size_t(from)].end == scene.end;
}
static_assert(std::all_of(kScenes.begin(), kScenes.end(), SharesTheSetUp));

}  // namespace

void CatchUpScene(const SceneClock& clock, AnimState& anim) {
  gfx::CatchUp([&] {
    anim.AnimPhase = uint16_t(anim.AnimPhase + clock.phaseStep);
    anim.AnimPhase2 = uint16_t(anim.AnimPhase2 + clock.phase2Step);
  });
  if (clock.wrap360 && anim.AnimPhase > 360) anim.AnimPhase = 0;
}

void AnimateScene(const SceneEntry& scene, AnimState& anim) {
  if (CatchesUp(scene.clock)) CatchUpScene(scene.clock, anim);
  scene.frame(anim);
}

void EnterScene(const SceneEntry* from, const SceneEntry& to) {
  if (from == &to) return;
  if (from != nullptr && to.carriesOnFrom != nullptr && std::string_view(from->name) == to.carriesOnFrom) return;
  if (from != nullptr) from->end();
  to.begin();
}

}  // namespace demo
