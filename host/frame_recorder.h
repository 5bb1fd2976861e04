// The frame recorder: the pictures the VGA shows in mode 0x13, as indexed PNG files named after
// the virtual time, either every frame that changed or only the frames shown at chosen times.
#pragma once

#include <string>
#include <vector>

namespace host {

// Every frame presented at a retrace start in mode 0x13 that differs from the one presented before
// it (pixels or any of the 256 DAC entries; the first frame after text mode always counts) goes to
// DIR/frame-<virtual milliseconds, 7 digits>.png: 320 x 200, 8-bit indexed, the DAC's 6-bit
// components scaled to 8 bits (v * 255 / 63, rounded). Each file is written under a temporary name
// and renamed into place once complete (see OutputFile).
//
// With shot times (virtual seconds, finite and >= 0) only the frame shown at each time T is
// written, to DIR/frame-<T in milliseconds, rounded>.png. The frame shown at T is the one presented
// at the last retrace start at or before T; a shot gets no file when that retrace showed text mode
// or came before the recorder started.
//
// Call it after platform::Boot, since a boot forgets the retrace listeners. False with a one-line
// error if DIR cannot be made or a shot time is not a time.
bool FrameRecorderStart(const std::string& dir, const std::vector<double>& shotSeconds, std::string& error);
void FrameRecorderStop();

// The first failure to write a frame since the start, "" when there was none; recording stops at it.
const std::string& FrameRecorderError();

}  // namespace host
