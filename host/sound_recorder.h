// Records what the Sound Blaster plays to a WAV or FLAC file (chosen by the extension) through
// libsndfile: 16-bit stereo at the rate of the first frames played.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Starts recording to path (.wav or .flac, any case); call it after platform::Boot, since a boot
// forgets the card's sinks. False with a one-line error for another extension or a file that
// cannot be created.
bool SoundRecorderStart(const std::string& path, std::string& error);
// Writes what is left and closes the file. False with a one-line error when a write failed. A
// recording that never received a frame still leaves a valid, empty file at 44100 Hz.
bool SoundRecorderStop(std::string& error);

}  // namespace host
