// The trackers whose rules a song may play by.
#pragma once

#include <cstdint>

namespace zrv {

// The tracker whose rules a song plays by under the tracker rules; None under the faithful ones.
enum class Tracker : uint8_t { None, FastTracker2, ProTracker, Soundtracker, ScreamTracker3, MultiTracker, Composer669,
                               ImpulseTracker };

}  // namespace zrv
