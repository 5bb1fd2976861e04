// Records what the Sound Blaster plays to a WAV or FLAC file (chosen by the extension) through
// libsndfile: 16-bit samples at the rate of the first frames played, stereo or mono as the card
// plays them then. The file replaces its target only when the recording stops (see
// SoundFileWriter).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Starts recording to path (.wav or .flac, any case); call it after platform::Boot, since a boot
// forgets the card's sinks. False with a one-line error for another extension, a terminal, a
// directory or a file that cannot be created.
bool SoundRecorderStart(const std::string& path, std::string& error);
// Writes what is left and puts the file in place. False with a one-line error when a write failed,
// which leaves the target as it was. A recording that never received a frame leaves a file that
// was there as it was, and else a valid, empty file at 44100 Hz.
bool SoundRecorderStop(std::string& error);

}  // namespace host
