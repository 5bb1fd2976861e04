/*
 * Steps a position along an envelope and reads the value there, by straight-line interpolation
 * between nodes. Nothing is stored here, so the caller keeps the position. Node indexes are
 * clamped to the last node, so a loop end beyond the list means the last node.
 */
#include "player/replay/it_envelope_walk.h"

#include "platform/machine.h"
#include "player/replay/states.h"

namespace zrv {

namespace {
constexpr int32_t kValueScale = 256;
}  // namespace

int ItEnvelopeWalk::Count() const { return points > kEnvelopePoints ? kEnvelopePoints : points; }

int32_t ItEnvelopeWalk::Tick(int k) const {
  const int last = Count() - 1;
  return platform::PeekW(platform::Offset(nodes, uint16_t(4 * (k < last ? k : last))));
}

int32_t ItEnvelopeWalk::Value(int k) const {
  const int last = Count() - 1;
  return int16_t(platform::PeekW(platform::Offset(nodes, uint16_t(4 * (k < last ? k : last) + 2))));
}

int32_t ItEnvelopeWalk::At(int32_t t) const {
  int k = 1;
  while (k < Count() && Tick(k) < t) ++k;
  if (k >= Count() || t <= Tick(0)) return kValueScale * Value(t <= Tick(0) ? 0 : Count() - 1);
  const int32_t span = Tick(k) - Tick(k - 1);
  const int32_t rise = Value(k) - Value(k - 1);
  // Nodes (0, 0) and (10, 64) at t = 5 give 256 * 64 * 5 / 10 = 8192, which is 256 × 32.
  return kValueScale * Value(k - 1) + (span == 0 ? 0 : kValueScale * rise * (t - Tick(k - 1)) / span);
}

uint16_t ItEnvelopeWalk::Next(uint16_t t, bool released, uint8_t flags) const {
  int32_t next = t + 1;
  if ((flags & kEnvelopeSustain) && !released) {
    // The end node's own tick is still played: for nodes at 10 and 20, t = 19 goes to 20 and t =
    // 20 to 10.
    if (next > Tick(sustainEnd)) next = Tick(sustainStart);
  } else if (flags & kEnvelopeLoop) {
    if (next > Tick(loopEnd)) next = Tick(loopStart);
  } else if (next > Tick(Count() - 1)) {
    next = Tick(Count() - 1);
  }
  return uint16_t(next);
}

}  // namespace zrv
