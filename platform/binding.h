// Rebinding thread-local state for a scope: how one thread works on several machines in turn.
#pragma once

#include <utility>

namespace platform {

// Points a thread-local state pointer at another state for the life of the binding and puts the
// old one back after, so that bindings nest.
template <typename State>
class Binding {
 public:
  Binding(State*& slot, State& state) : slot_(slot), saved_(slot) { slot = &state; }
  ~Binding() { slot_ = saved_; }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

 private:
  State*& slot_;
  State* saved_;
};

// A thread-local value (not a pointer) that travels with its owner: swapped in for the scope of
// the binding and swapped back out after.
template <typename Value>
class Carried {
 public:
  Carried(Value& slot, Value& own) : slot_(slot), own_(own) { std::swap(slot_, own_); }
  ~Carried() { std::swap(slot_, own_); }
  Carried(const Carried&) = delete;
  Carried& operator=(const Carried&) = delete;

 private:
  Value& slot_;
  Value& own_;
};

}  // namespace platform
