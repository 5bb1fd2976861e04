// What the mixer has mixed, for a host that hears its output later than it is mixed (a library
// player pulling frames through the card): the frame at which each row began and the frame at which
// the song ended, counted in frames from the first one mixed. The show records nothing.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/bound.h"

namespace zrv {

struct PlayerContext;  // the block this layer's states live in

constexpr uint64_t kNoSongEnd = UINT64_MAX;

struct RowStart {
  uint64_t frame;  // the row's tick takes effect from this frame on
  uint8_t order, pattern, row, speed, tempo;
};

struct Timeline {
  bool recording = false;
  uint64_t framesMixed = 0;
  uint32_t rowsSeen = 0;
  std::deque<RowStart> rows;  // the host takes the ones it has played
  uint64_t songEnd = kNoSongEnd;
};
inline constexpr platform::InPlayer<Timeline, PlayerContext, [](auto& s) -> auto& { return s.timeline; }> timeline{};

// After a tick that ran at order and row: the row it read and whether the song ended there.
void NoteTick(uint8_t order, uint8_t row);

}  // namespace zrv#include "platform/bound.h"

