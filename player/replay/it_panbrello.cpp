#include "player/replay/it_panbrello.h"

#include "platform/machine.h"
#include "player/replay/it_vibrato.h"
#include "player/replay/states.h"

namespace zrv {

namespace {

constexpr int kPositionsPerWaveStep = 4;  // 256 positions over the waveform's 64
// The waveform's top (64) swings the pan 2 × the depth in IT's pan units, 4 × in the song's.
constexpr int kWaveUnitsPerPan = 16;

void TakePosition(ChannelState& ch) {
  const uint8_t step = uint8_t(ch.itPanbrelloPosition / kPositionsPerWaveStep);
  ch.itPanbrelloOffset = int16_t(ch.itPanbrelloDepth * ItWaveValue(ch.itPanbrelloWaveform, step, ch.itPanbrelloRandom) /
                                 kWaveUnitsPerPan);
}

void Advance(ChannelState& ch) { ch.itPanbrelloPosition = uint8_t(ch.itPanbrelloPosition + ch.itPanbrelloSpeed); }

}  // namespace

void StartItPanbrello(ChannelState& ch, uint8_t info) {
  if (ch.itPanbrelloRan) Advance(ch);
  if (info >> 4) ch.itPanbrelloSpeed = info >> 4;
  if (info & 15) ch.itPanbrelloDepth = info & 15;
  ch.itPanbrelloOn = 1;
  TakePosition(ch);
}

void ItPanbrelloTick(ChannelState& ch) {
  if (!ch.itPanbrelloOn) return;
  Advance(ch);
  TakePosition(ch);
}

}  // namespace zrv
