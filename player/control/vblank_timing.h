// Tracker rules: whether a MOD that may have been timed by the vertical blank was, found by playing
// it both ways.
#pragma once

namespace zrv {

// For a loaded song that MayBeVblankTimed: sets song->rules.vblankSpeeds when the song lasts at
// least 8 minutes with Fxx as a tempo, and less with Fxx as a speed.
void ChooseVblankTiming();

}  // namespace zrv
