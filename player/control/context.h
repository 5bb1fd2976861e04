// Every piece of the player's state for one song: the loaded module, the replayer, the mixer, the
// card driver and the control flags, block by block from the lowest layer up. A fresh context is
// a player as the program starts it; the one bound to the calling thread is the one its operations
// work on.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/machine.h"
#include "player/card/states.h"
#include "player/control/cycle.h"
#include "player/control/dma_buffer.h"
#include "player/control/mix_timeline.h"
#include "player/control/player.h"
#include "player/replay/states.h"

namespace zrv {

struct PlayerContext : ReplayStates, CardStates {
  CycleState cycle;
  Timeline timeline;
  ControlState control;
  uint16_t dmaBufferSize = kDefaultDmaBufferSize;
};

// The record that binds that machine and that player to the calling thread.
inline platform::Bound BoundTo(platform::Machine& machine, PlayerContext& context) { return {&machine, &context, &context}; }

// A machine and a player of their own, bound to the calling thread while it lives: what a program
// (the show, a test) runs on.
class OwnInstance {
 public:
  OwnInstance() : binding_(BoundTo(*machine_, *context_)) {}

 private:
  std::unique_ptr<platform::Machine> machine_ = std::make_unique<platform::Machine>();
  std::unique_ptr<PlayerContext> context_ = std::make_unique<PlayerContext>();
  platform::Binding binding_;
};

}  // namespace zrv
