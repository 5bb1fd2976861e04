// Frames that the program renders itself (a library player's) played on an SDL audio device: the
// main thread queues them and SDL's own thread plays them, so the program keeps the queue short
// to keep what it changes (a key, a seek) quick to be heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Opens the default device (SDL's driver choice, SDL_AUDIODRIVER=dummy included) for interleaved
// 16-bit frames of that rate and channel count; SDL converts what the device needs. The sound
// libraries' own complaints are silenced while a device is looked for: false with a one-line error.
bool AudioOutputOpen(uint32_t rate, int channels, std::string& error);
void AudioOutputClose();
bool AudioOutputIsOpen(uint32_t rate, int channels);

// Frames queued and not played yet.
size_t AudioOutputQueued();
void AudioOutputQueue(const int16_t* frames, size_t count);
// Drops what is queued (after a seek, so that the new place is heard at once).
void AudioOutputClear();
void AudioOutputPause(bool paused);

}  // namespace host
