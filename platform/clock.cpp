#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/cpu.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Real time may run this far ahead of the host before the thread sleeps: short enough for smooth
// pictures and sound, long enough that a polling loop sleeps in a few large steps.
constexpr Nanos kRealTimeSlack = 2'000'000;

Nanos HostNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              clock->hostStart).count();
}

Nanos NextEventTime() {
  if (clock->nextKnown) return clock->nextEvent;
  Nanos next = kNever;
  for (const EventSource& s : clock->sources) next = std::min(next, s.next());
  clock->nextEvent = next;
  clock->nextKnown = true;
  return next;
}

// Runs every event due up to target in time order, then leaves the clock at target.
void RunEventsTo(Nanos target) {
  if (clock->firing) {  // a device that reads the time while firing sees its event's time
    clock->now = std::max(clock->now, target);
    return;
  }
  clock->firing = true;
  for (Nanos next = NextEventTime(); next <= target; next = NextEventTime()) {
    clock->now = std::max(clock->now, next);
    for (const EventSource& s : clock->sources) s.fire(clock->now);
    clock->nextKnown = false;
  }
  clock->now = std::max(clock->now, target);
  for (const EventSource& s : clock->sources) {
    if (s.followsTime) s.fire(clock->now);  // its next event is due after target: it stays known
  }
  clock->firing = false;
}

void SleepUntilHost(Nanos time) {
  Nanos ahead = time - HostNow();
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
}

}  // namespace

void ClockSourcesReset(TimeMode mode) {
  clock->mode = mode;
  clock->now = 0;
  clock->hostStart = std::chrono::steady_clock::now();
  clock->sources.clear();
  clock->firing = false;
  clock->nextKnown = false;
}

void AddEventSource(EventSource source) {
  clock->sources.push_back(source);
  clock->nextKnown = false;
}

void ClockScheduleChanged() { clock->nextKnown = false; }
TimeMode CurrentTimeMode() { return clock->mode; }
Nanos Now() { return clock->now; }

void Elapse(Nanos cost) {
  Nanos target = clock->now + cost;
  if (clock->mode == TimeMode::RealTime) {
    target = std::max(target, HostNow());  // a slow stretch of work is time the machine spent too
    if (target - HostNow() > kRealTimeSlack) SleepUntilHost(target - kRealTimeSlack / 2);
  }
  RunEventsTo(target);
}

void AdvanceToNextEvent() {
  Nanos next = NextEventTime();
  if (next == kNever) {
    Elapse(kPortAccessNanos);
    return;
  }
  if (clock->mode == TimeMode::RealTime) SleepUntilHost(next);
  RunEventsTo(std::max(next, clock->now));
}

void RunUntil(Nanos time) {
  while (clock->now < time) {
    Nanos next = std::min(NextEventTime(), time);
    if (clock->mode == TimeMode::RealTime) SleepUntilHost(next);
    RunEventsTo(std::max(next, clock->now));
    DeliverInterrupts();
  }
}

}  // namespace platform
