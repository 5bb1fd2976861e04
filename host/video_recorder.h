// Records the show as a video through the ffmpeg program, which is started directly (no shell):
// the screen of every retrace goes to it as raw RGB on a pipe, the card's sound to a temporary
// file, and both are joined into the destination when the recording stops.
#pragma once

#include <string>

namespace host {

// Call after platform::Boot (a boot forgets retrace listeners and sound sinks). False with a
// one-line error when ffmpeg is not installed or cannot be started.
bool VideoRecorderStart(const std::string& path, std::string& error);
// Ends the recording and writes the destination; false with a one-line error when ffmpeg failed.
bool VideoRecorderStop(std::string& error);

}  // namespace host
