/*
 * Plays the rows in order, sharing one set of animation counters between scenes. Each row is
 * entered, started and traced, then drawn until its trigger fires. The trigger is tested after the
 * pass, so a row draws at least once unless Esc comes first.
 */
#include "demo/timeline.h"

#include "demo/show.h"
#include "platform/machine.h"
#include "player/control/player.h"

namespace demo {

AnimState anim;

namespace {

bool Triggered(const TimelineRow& row) {
  if (row.trigger == Trigger::RevealDone) return anim.AnimPhase2 > kRevealLastRow;
  zrv::PlayerStatus status;
  zrv::PlayerGetStatus(status);
  uint16_t position = status.OrderPosition;
  return row.trigger == Trigger::AtLeast ? position >= row.order : position == row.order;
}

}  // namespace

bool RunTimeline() {
  const SceneEntry* scene = nullptr;
  for (int n = 1; n <= kTimelineRows; ++n) {
    const TimelineRow& row = SceneTimeline[n - 1];
    EnterScene(scene, SceneOf(row));
    scene = &SceneOf(row);
    StartRow(row, anim);
    TraceRow(n, row.name);
    for (;;) {
      if (EscPressed()) return false;
      ShowPass(row, anim);
      if (Triggered(row)) break;
    }
  }
  scene->end();
  return true;
}

}  // namespace demo
