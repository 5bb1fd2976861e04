/*
 * Places each byte of a take on the virtual clock by adding its event's time to the start.
 */
#include "host/midi_file_schedule.h"

#include "platform/mpu401.h"

namespace host {

namespace {
constexpr platform::Nanos kNanosPerMillisecond = 1'000'000;
}  // namespace

platform::Nanos MidiFileSchedule(const std::vector<MidiEvent>& events, platform::Nanos start) {
  platform::Nanos last = start;
  for (const MidiEvent& event : events) {
    last = start + platform::Nanos(event.milliseconds) * kNanosPerMillisecond;
    for (uint8_t byte : event.bytes) platform::MpuSchedule(last, byte);
  }
  // An event without bytes has moved this too.
  return last;
}

}  // namespace host
