// An envelope's nodes as IT walks them, for the volume, pan and third envelopes alike: inside its
// loop, or its sustain loop while the key is held, a position past the end node goes back to the
// start node.
#pragma once

#include <cstdint>

#include "player/load/song.h"

namespace zrv {

struct ItEnvelopeWalk {
  FarPtr nodes;  // kEnvelopePoints of (tick word, value word)
  uint8_t points;
  uint8_t sustainStart, sustainEnd, loopStart, loopEnd;

  int Count() const;
  int32_t Tick(int k) const;
  int32_t Value(int k) const;
  // 256 × the value at position t, between the nodes around it.
  int32_t At(int32_t t) const;
  // The position after t.
  uint16_t Next(uint16_t t, bool released, uint8_t flags) const;
};

}  // namespace zrv
