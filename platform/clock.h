// Virtual time and the scheduler of device events. In virtual time the clock jumps to the next
// event whenever the program waits, so runs are reproducible byte for byte; in real time it also
// follows the host's monotonic clock and a wait sleeps instead of spinning.
#pragma once

#include <cstdint>
#include <vector>
#include <chrono>

#include "platform/bound.h"

namespace platform {

using Nanos = int64_t;
constexpr Nanos kNanosPerSecond = 1'000'000'000;
constexpr Nanos kPortAccessNanos = 1000;  // one ISA bus cycle, as a port access cost on a PC
constexpr Nanos kNever = INT64_MAX;

// a * b / c without overflow of the product, for event times counted from a fixed start.
constexpr uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product / c;  // the common, cheaper case
  __extension__ using Wide = unsigned __int128;
  return uint64_t(Wide(a) * b / c);
}

enum class TimeMode : uint8_t { Virtual, RealTime };

// A device that schedules its own events: next() tells when the next one falls, fire() runs every
// event due up to now. A device whose work goes on between its events (a card playing frames)
// follows time: fire() also runs whenever time passes, so that it reads memory when it would have.
struct EventSource {
  Nanos (*next)();
  void (*fire)(Nanos now);
  bool followsTime = false;
};

void ClockSourcesReset(TimeMode mode);
void AddEventSource(EventSource source);
// A device whose next event moved for another reason than its own firing (a port write, a call
// from a host) says so, since the scheduler keeps the time of the next event between accesses.
void ClockScheduleChanged();
TimeMode CurrentTimeMode();

Nanos Now();
// Lets cost pass (a port access), running the events that fall into it.
void Elapse(Nanos cost);
// Moves time to the next event (or by one port access when none is scheduled) and runs it.
void AdvanceToNextEvent();
// Runs until the given time, event by event, delivering interrupts between them; for hosts and tests.
void RunUntil(Nanos time);

struct ClockState {
  TimeMode mode = TimeMode::Virtual;
  Nanos now = 0;
  std::chrono::steady_clock::time_point hostStart;
  std::vector<EventSource> sources;
  bool firing = false;
  Nanos nextEvent = kNever;  // valid while nextKnown
  bool nextKnown = false;
};
inline constexpr InMachine<ClockState, [](auto& m) -> auto& { return m.virtualClock; }> virtualClock{};

}  // namespace platform
