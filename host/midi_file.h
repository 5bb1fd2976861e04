// A text file of timed MIDI bytes, for tests and for playing without a keyboard. One event a line:
//
//   <milliseconds> <byte> <byte> ...      e.g.   250 90 3C 64   (note on, key 60, velocity 100)
//
// The time is decimal, counted from the moment MIDI input is switched on, and never goes back; the
// bytes are hexadecimal, one or two digits each, and reach the MPU-401 as if from the cable at that
// time. A time alone marks a moment without bytes (a render then lasts at least that long). '#'
// starts a comment to the end of the line; blank lines are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct MidiEvent {
  uint32_t milliseconds = 0;
  std::vector<uint8_t> bytes;
};

// False with a one-line error that names the line.
bool MidiFileParse(const std::string& text, std::vector<MidiEvent>& events, std::string& error);
bool MidiFileRead(const std::string& path, std::vector<MidiEvent>& events, std::string& error);

}  // namespace host
