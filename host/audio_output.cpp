/*
 * Keeps one SDL playback device in a shared record. Opening replaces an earlier device and starts
 * playback at once; without a device, queueing, clearing and pausing do nothing. The stored rate
 * and channel count tell whether the device fits a new stream.
 */
#include "host/audio_output.h"

#include "host/quiet_stderr.h"
#include "host/sdl_library.h"

namespace host {
namespace {

constexpr uint16_t kDeviceFrames = 512;  // one hand-over to the device: 11.6 ms at 44.1 kHz

struct OutputState {
  SDL_AudioDeviceID device = 0;
  uint32_t rate = 0;
  int channels = 0;
  bool audioStarted = false;
};
OutputState output;

// Two channels give 4 bytes; the result is 0 while closed, so the device is tested before dividing
// by it.
size_t FrameBytes() { return size_t(output.channels) * sizeof(int16_t); }

}  // namespace

bool AudioOutputOpen(uint32_t rate, int channels, std::string& error) {
  AudioOutputClose();
  if (!SdlOpen(error)) return false;
  QuietStderr quiet;  // ALSA lists every card it could not find
  if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = Sdl().GetError();
    return false;
  }
  // Noted before the device is opened, so that closing after a failed open still shuts the
  // subsystem down.
  output.audioStarted = true;
  SDL_AudioSpec want{}, have{};
  want.freq = int(rate);
  want.format = AUDIO_S16SYS;
  want.channels = uint8_t(channels);
  want.samples = kDeviceFrames;
  output.device = Sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!output.device) {
    // The message is copied before closing, whose SDL calls could replace it.
    error = Sdl().GetError();
    AudioOutputClose();
    return false;
  }
  output.rate = rate;
  output.channels = channels;
  // SDL opens a device paused, so it must be started here.
  Sdl().PauseAudioDevice(output.device, 0);
  return true;
}

void AudioOutputClose() {
  if (output.device) Sdl().CloseAudioDevice(output.device);
  if (output.audioStarted) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
  output = OutputState{};
}

bool AudioOutputIsOpen(uint32_t rate, int channels) {
  return output.device && output.rate == rate && output.channels == channels;
}

size_t AudioOutputQueued() { return output.device ? Sdl().GetQueuedAudioSize(output.device) / FrameBytes() : 0; }

void AudioOutputQueue(const int16_t* frames, size_t count) {
  if (output.device && count) Sdl().QueueAudio(output.device, frames, Uint32(count * FrameBytes()));
}

void AudioOutputClear() {
  if (output.device) Sdl().ClearQueuedAudio(output.device);
}

void AudioOutputPause(bool paused) {
  if (output.device) Sdl().PauseAudioDevice(output.device, paused ? 1 : 0);
}

}  // namespace host
