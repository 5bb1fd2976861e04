/*
 * Plays the sound card's frames through an SDL device. Sink puts them into a ring and Callback, on
 * SDL's audio thread, takes them out; both work on state.shared under its lock. Playback waits
 * until the ring reaches a target fill, and from then on the smoothed fill shows whether the two
 * clocks drift apart, which Callback evens out by skipping or repeating single frames. A change of
 * the card's rate makes Sink reopen the device and start with an empty ring.
 */
#include "host/sound_device.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/sdl_library.h"
#include "platform/soundblaster.h"

namespace host {
namespace {

constexpr uint32_t kOpenRate = 44100;        // until the card says otherwise
constexpr uint16_t kDeviceFrames = 512;      // one callback: 11.6 ms at 44.1 kHz
constexpr size_t kTargetFrames = 3 * kDeviceFrames;  // queue fill aimed at: latency about 35 ms
// Correction starts when the smoothed fill is below 1280 or above 1792 frames.
constexpr size_t kDriftMargin = kDeviceFrames / 2;
constexpr size_t kQueueFrames = 16 * kDeviceFrames;  // beyond this the card's frames are dropped
// Each callback moves the smoothed fill a twentieth of the way to the real one, so that uneven
// delivery does not set off corrections: 1536 with 1024 queued becomes 1510.4.
constexpr double kFillSmoothing = 0.05;

// The part both threads touch, under its lock.
struct Shared {
  std::mutex lock;
  std::vector<int16_t> ring = std::vector<int16_t>(2 * kQueueFrames);
  size_t read = 0, count = 0;  // in frames
  bool started = false;        // the queue has reached its target since the last underrun
  bool paused = false;
  double fill = 0;             // smoothed fill seen by the callback
  int16_t last[2] = {0, 0};
  uint64_t framesQueued = 0, framesPlayed = 0, underruns = 0, dropped = 0, repeated = 0;
};

struct DeviceState {
  SDL_AudioDeviceID device = 0;
  uint32_t rate = 0;
  bool audioStarted = false;
  Shared shared;
};
DeviceState state;

// The caller holds the lock and has checked that count is not 0.
void PopFrame(Shared& s, int16_t* out) {
  out[0] = s.ring[2 * s.read];
  out[1] = s.ring[2 * s.read + 1];
  s.read = (s.read + 1) % kQueueFrames;
  --s.count;
}

void Callback(void* shared, Uint8* stream, int bytes) {
  auto* out = reinterpret_cast<int16_t*>(stream);
  size_t wanted = size_t(bytes) / 4;
  Shared& s = *static_cast<Shared*>(shared);
  std::lock_guard guard(s.lock);
  if (!s.started && s.count >= kTargetFrames) s.started = true;
  if (!s.started || s.paused) {
    std::fill(out, out + 2 * wanted, 0);
    return;
  }
  s.fill += kFillSmoothing * (double(s.count) - s.fill);
  size_t i = 0;
  // One frame in 512 is a speed change of about 0.2 %. A frame is skipped only when more than
  // wanted are queued, so the skip cannot cause an underrun.
  if (s.fill > double(kTargetFrames + kDriftMargin) && s.count > wanted) {
    int16_t skipped[2];
    PopFrame(s, skipped);  // the device runs slower than the machine
    ++s.dropped;
  } else if (s.fill < double(kTargetFrames - kDriftMargin) && s.count > 0) {
    out[0] = s.last[0];  // the device runs faster
    out[1] = s.last[1];
    ++s.repeated;
    i = 1;
  }
  for (; i < wanted && s.count > 0; ++i) {
    PopFrame(s, out + 2 * i);
    s.last[0] = out[2 * i];
    s.last[1] = out[2 * i + 1];
    ++s.framesPlayed;
  }
  if (i < wanted) {
    std::fill(out + 2 * i, out + 2 * wanted, 0);
    ++s.underruns;
    s.started = false;  // refill to the target before playing on, rather than stutter
  }
}

bool OpenDevice(uint32_t rate, std::string& error) {
  // Closing waits for a running callback to end, so it must happen without the lock that Callback
  // takes.
  if (state.device) Sdl().CloseAudioDevice(state.device);
  SDL_AudioSpec want{}, have{};
  want.freq = int(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  want.callback = Callback;
  want.userdata = &state.shared;
  // The final 0 allows no changes to the format, so Callback can count on 16-bit stereo at the
  // rate asked for.
  state.device = Sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts what differs
  if (!state.device) {
    error = std::string("cannot open the sound device: ") + Sdl().GetError();
    return false;
  }
  state.rate = rate;
  {
    std::lock_guard guard(state.shared.lock);
    // Frames left from another rate would play at the wrong pitch, so they are discarded. The fill
    // starts at the target, or the first callbacks would take the refill for drift.
    state.shared.read = state.shared.count = 0;
    state.shared.started = false;
    state.shared.fill = kTargetFrames;
  }
  Sdl().PauseAudioDevice(state.device, 0);
  return true;
}

void Sink(void* /*one device*/, const int16_t* frames, uint32_t count, uint32_t rate) {
  if (!state.device) return;
  if (rate != state.rate) {
    std::string error;
    // This comes before the lock below: OpenDevice takes the same mutex, which is not recursive.
    if (!OpenDevice(rate, error)) return;
  }
  Shared& s = state.shared;
  std::lock_guard guard(s.lock);
  s.framesQueued += count;
  if (s.paused) {
    s.dropped += count;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (s.count == kQueueFrames) {
      // A full ring keeps its older frames and loses the rest of this batch.
      s.dropped += count - i;
      break;
    }
    size_t write = (s.read + s.count) % kQueueFrames;
    s.ring[2 * write] = frames[2 * i];
    s.ring[2 * write + 1] = frames[2 * i + 1];
    ++s.count;
  }
}

}  // namespace

bool SoundDeviceOpen(std::string& error) {
  if (!state.audioStarted) {
    if (!SdlOpen(error)) return false;
    if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("cannot start SDL audio: ") + Sdl().GetError();
      return false;
    }
    // Kept apart from the device, so that a retry after a failed open does not start the subsystem
    // a second time.
    state.audioStarted = true;
  }
  if (!state.device && !OpenDevice(kOpenRate, error)) return false;
  platform::AddSoundSink(Sink, nullptr);
  return true;
}

void SoundDeviceClose() {
  platform::RemoveSoundSink(Sink, nullptr);
  if (state.device) Sdl().CloseAudioDevice(state.device);
  state.device = 0;
  state.rate = 0;
  if (state.audioStarted) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
  state.audioStarted = false;
}

void SoundDevicePause(bool paused) {
  std::lock_guard guard(state.shared.lock);
  state.shared.paused = paused;
  if (paused) {
    // The queue is thrown away, so resuming does not play old sound; it starts once 1536 new
    // frames are in.
    state.shared.dropped += state.shared.count;
    state.shared.count = 0;
    state.shared.started = false;
  }
}

SoundDeviceStatus SoundDeviceQuery() {
  Shared& s = state.shared;
  std::lock_guard guard(s.lock);
  return {state.device != 0, state.rate, s.framesQueued, s.framesPlayed, s.underruns, s.dropped, s.repeated};
}

}  // namespace host
