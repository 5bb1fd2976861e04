// Plays what the Sound Blaster plays on an SDL audio device in real time. Frames pass from the
// virtual clock's thread to SDL's callback through a small locked queue that is kept near a fixed
// fill: one frame is dropped or repeated now and then when the two clocks drift apart, and the
// callback plays silence only when the queue has run dry (which it then refills before playing on).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Opens the default audio device (SDL's driver choice, SDL_AUDIODRIVER=dummy or disk included)
// and attaches it to the card; call it after platform::Boot, since a boot forgets the card's
// sinks. The device follows the card's rate, reopening when it changes. False with a one-line
// error when no device can be opened.
bool SoundDeviceOpen(std::string& error);
void SoundDeviceClose();
// While paused the device plays silence and the card's frames are dropped.
void SoundDevicePause(bool paused);

struct SoundDeviceStatus {
  bool open = false;
  uint32_t rate = 0;          // frames per second the device was opened with
  uint64_t framesQueued = 0;  // frames taken from the card
  uint64_t framesPlayed = 0;  // frames handed to SDL (silence not counted)
  uint64_t underruns = 0;     // callbacks that found the queue dry after playing had begun
  uint64_t dropped = 0;       // frames left out: drift, a full queue or pausing
  uint64_t repeated = 0;      // frames played twice for drift
};
SoundDeviceStatus SoundDeviceQuery();

}  // namespace host
