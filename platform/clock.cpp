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
                                                              virtualClock->hostStart).count();
}

Nanos NextEventTime() {
  if (virtualClock->nextKnown) return virtualClock->nextEvent;
  Nanos next = kNever;
  for (const EventSource& s : virtualClock->sources) next = std::min(next, s.next());
  virtualClock->nextEvent = next;
  virtualClock->nextKnown = true;
  return next;
}

// Runs every event due up to target in time order, then leaves the clock at target.
void RunEventsTo(Nanos target) {
  if (virtualClock->firing) {  // a device that reads the time while firing sees its event's time
    virtualClock->now = std::max(virtualClock->now, target);
    return;
  }
  virtualClock->firing = true;
  for (Nanos next = NextEventTime(); next <= target; next = NextEventTime()) {
    virtualClock->now = std::max(virtualClock->now, next);
    for (const EventSource& s : virtualClock->sources) s.fire(virtualClock->now);
    virtualClock->nextKnown = false;
  }
  virtualClock->now = std::max(virtualClock->now, target);
  for (const EventSource& s : virtualClock->sources) {
    if (s.followsTime) s.fire(virtualClock->now);  // its next event is due after target: it stays known
  }
  virtualClock->firing = false;
}

void SleepUntilHost(Nanos time) {
  Nanos ahead = time - HostNow();
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
}

}  // namespace

void ClockSourcesReset(TimeMode mode) {
  virtualClock->mode = mode;
  virtualClock->now = 0;
  virtualClock->hostStart = std::chrono::steady_clock::now();
  virtualClock->sources.clear();
  virtualClock->firing = false;
  virtualClock->nextKnown = false;
}

void AddEventSource(EventSource source) {
  virtualClock->sources.push_back(source);
  virtualClock->nextKnown = false;
}

void ClockScheduleChanged() { virtualClock->nextKnown = false; }
TimeMode CurrentTimeMode() { return virtualClock->mode; }
Nanos Now() { return virtualClock->now; }

void Elapse(Nanos cost) {
  Nanos target = virtualClock->now + cost;
  if (virtualClock->mode == TimeMode::RealTime) {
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
  if (virtualClock->mode == TimeMode::RealTime) SleepUntilHost(next);
  RunEventsTo(std::max(next, virtualClock->now));
}

void RunUntil(Nanos time) {
  while (virtualClock->now < time) {
    Nanos next = std::min(NextEventTime(), time);
    if (virtualClock->mode == TimeMode::RealTime) SleepUntilHost(next);
    RunEventsTo(std::max(next, virtualClock->now));
    DeliverInterrupts();
  }
}

}  // namespace platform
