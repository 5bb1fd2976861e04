/*
 * Walks the scene table, repeating for each row an Esc test, the counter catch-up, a frame and the
 * trigger test. When the trigger fires, the exit actions tear down the old scene and set up the
 * next. Both switches use row numbers counted from 1 in table order, so inserting or moving a row
 * means renumbering them. The counters in anim carry over from row to row unless an exit action
 * clears them.
 */
#include "demo/timeline.h"

#include "demo/frame_clock.h"
#include "demo/show.h"
#include "player/control/player.h"
#include "scenes/scenes.h"

namespace demo {

AnimState anim;

namespace {

// Rows 1, 2, 4, 8, 9, 13 and 14 have no steps and so never call CatchUp.
bool HasCatchUp(const TimelineRow& row) { return row.phaseStep != 0 || row.phase2Step != 0; }

// Rows 1, 2, 4 and 8 have no case: their picture was drawn by the exit actions or before the
// timeline, and they only wait.
void FrameWork(int row) {
  switch (row) {
    case 3: scenes::RevealTitle(uint8_t(anim.AnimPhase2)); break;
    case 5: scenes::FlamesFrame(anim.AnimPhase, anim.AnimPhase2); break;
    case 6: scenes::TunnelFrame(anim.AnimPhase); break;
    case 7: scenes::WireFrame(anim.AnimPhase); break;
    case 9: scenes::StarsFrame(); break;
    case 10: scenes::DotsBFrame(anim.AnimPhase); break;
    case 11: scenes::DotsAFrame(anim.AnimPhase); break;
    case 12: scenes::DotsAMorphFrame(anim.AnimPhase); break;
    case 13:
    case 14: scenes::GreetFrame(); break;
    default: break;
  }
}

void ExitActions(int row) {
  switch (row) {
    case 1: scenes::ShowPresents(); break;
    case 2:
      scenes::ShowTitle();
      ClockReset();
      break;
    case 4:
      scenes::PictureEnd();
      scenes::FlamesBegin();
      ClockReset();
      break;
    case 5:
      scenes::FlamesEnd();
      scenes::TunnelBegin();
      ClockReset();
      break;
    case 6:
      scenes::TunnelEnd();
      scenes::WireBegin();
      // The tunnel's phase has no wrap and may be far above 360, so the wire, which wraps there,
      // starts from 0. AnimPhase2 is not cleared in any row: the flames take it over from the
      // reveal, already above 197.
      anim.AnimPhase = 0;
      ClockReset();
      break;
    case 7:
      scenes::WireEnd();
      scenes::PictureBegin();
      scenes::ShowRose();
      break;
    case 8:
      scenes::PictureEnd();
      scenes::StarsBegin();
      ClockReset();
      break;
    case 9:
      scenes::StarsEnd();
      scenes::DotsBBegin();  // no clock reset: AnimPhase goes on from its value
      break;
    case 10:
      scenes::DotsBEnd();
      scenes::DotsABegin();
      ClockReset();
      anim.AnimPhase = 0;
      break;
    // The morph goes on with the scene and AnimPhase of row 11, so DotsAEnd waits for the exit of
    // row 12.
    case 11: ClockReset(); break;
    case 12:
      scenes::DotsAEnd();
      scenes::GreetBegin();
      scenes::GreetShowBackground();
      scenes::GreetLoadText("greetext.pcx");
      break;
    // Only the text changes; what GreetBegin set up serves both greeting rows until row 14 ends.
    case 13: scenes::GreetLoadText("saludo.pcx"); break;
    case 14: scenes::GreetEnd(); break;
    default: break;
  }
}

bool Triggered(const TimelineRow& row) {
  if (row.trigger == Trigger::RevealDone) return anim.AnimPhase2 > kRevealLastRow;
  zrv::PlayerStatus status;
  zrv::PlayerGetStatus(status);
  uint16_t position = status.OrderPosition;
  return row.trigger == Trigger::AtLeast ? position >= row.order : position == row.order;
}

}  // namespace

void CatchUpRow(const TimelineRow& row) {
  CatchUp([&] {
    anim.AnimPhase = uint16_t(anim.AnimPhase + row.phaseStep);
    anim.AnimPhase2 = uint16_t(anim.AnimPhase2 + row.phase2Step);
  });
  // Tested once after all the ticks, and the excess is dropped: 358 plus three ticks of 2 is 364
  // and becomes 0, not 4. Exactly 360 is kept.
  if (row.wrap360 && anim.AnimPhase > 360) anim.AnimPhase = 0;
}

bool RunTimeline() {
  for (int n = 1; n <= kTimelineRows; ++n) {
    const TimelineRow& row = SceneTimeline[n - 1];
    TraceRow(n, row.scene);
    for (;;) {
      // Esc returns at once, without the row's exit actions, so the current scene's End call is
      // not made.
      if (EscPressed()) return false;
      if (HasCatchUp(row)) CatchUpRow(row);
      FrameWork(n);
      // Tested after the frame, so a row whose order has already been reached still shows one
      // frame.
      if (Triggered(row)) break;
    }
    ExitActions(n);
  }
  return true;
}

}  // namespace demo
