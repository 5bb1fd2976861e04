// A take of timed MIDI bytes played into the virtual machine's MPU-401 on its own clock.
#pragma once

#include <vector>

#include "host/midi_file.h"
#include "platform/clock.h"

namespace host {

// Every byte goes to the virtual MPU-401 at start plus its event's time; returns the time of the
// last event (start when there is none).
platform::Nanos MidiFileSchedule(const std::vector<MidiEvent>& events, platform::Nanos start);

}  // namespace host
