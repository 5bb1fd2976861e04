// The machine and the player the calling thread works on. One thread-local record names them;
// every state of the virtual PC and of the player is reached through it, under its own name, by a
// proxy that reads as the pointer it stands for (pic->mask, song->lastChannel). A binding sets the
// record for a scope and puts the one before back after, so bindings nest. With nothing bound an
// access stops the program: an assertion in a debug build, a read near address 0 in a release one.
#pragma once

#include <cassert>

namespace zrv {
struct MemStates;   // the player's states, from its lowest layer up
struct CardStates;  // the Sound Blaster driver's, beside them
}  // namespace zrv

namespace platform {

struct Machine;

struct Bound {
  Machine* machine = nullptr;
  zrv::MemStates* context = nullptr;
  zrv::CardStates* card = nullptr;
};

extern constinit thread_local Bound bound;

class Binding {
 public:
  explicit Binding(const Bound& to) : saved_(bound) { bound = to; }
  ~Binding() { bound = saved_; }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

 private:
  Bound saved_;
};

// A state of the bound record: Reach takes the block that Slot names (a Machine, or a block of
// the player's states) to the state's member. Reach is generic so that the block need only be
// complete where the state is used, not where it is declared.
template <typename State, auto Slot, typename Block, auto Reach>
struct BoundState {
  static Block& Of() {
    assert(bound.*Slot && "a state reached with no instance bound");
    return static_cast<Block&>(*(bound.*Slot));
  }
  State* operator->() const { return &Reach(Of()); }
  State& operator*() const { return Reach(Of()); }
};

// A value of the bound record that reads and assigns as the variable it stands for.
template <typename Value, auto Slot, typename Block, auto Reach>
struct BoundValue {
  operator Value&() const { return Reach(BoundState<Value, Slot, Block, Reach>::Of()); }
  const BoundValue& operator=(Value v) const {
    static_cast<Value&>(*this) = v;
    return *this;
  }
};

// The states of the virtual PC, of the player's layers (Block: the layer's block of states, or the
// whole context for the top one) and of its card driver.
template <typename State, auto Reach>
using InMachine = BoundState<State, &Bound::machine, Machine, Reach>;
template <typename State, typename Block, auto Reach>
using InPlayer = BoundState<State, &Bound::context, Block, Reach>;
template <typename Value, typename Block, auto Reach>
using InPlayerValue = BoundValue<Value, &Bound::context, Block, Reach>;
template <typename State, auto Reach>
using InCardDriver = BoundState<State, &Bound::card, zrv::CardStates, Reach>;

}  // namespace platform
