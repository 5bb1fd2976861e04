// Records the show as a video through the ffmpeg program, which is started directly (no shell):
// the screen of every retrace goes to it as raw RGB on a pipe, the card's sound to a temporary
// file, and both are joined into the destination when the recording stops. The destination is an
// OutputFile: a temporary that keeps its extension (ffmpeg picks the container from it), renamed
// into place at the end.
#pragma once

#include <string>

namespace host {

// Call after platform::Boot (a boot forgets retrace listeners and sound sinks). False with a
// one-line error when ffmpeg is not installed or cannot be started, or the destination is refused.
bool VideoRecorderStart(const std::string& path, std::string& error);
// Ends the recording and writes the destination; false with a one-line error when ffmpeg failed.
bool VideoRecorderStop(std::string& error);

}  // namespace host
