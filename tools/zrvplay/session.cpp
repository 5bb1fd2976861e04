// The two ways of playing: a render in virtual time into a sound file (or only for the trace), and
// live play on the sound device in real time with keys and a status line.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <iostream>

#include "host/sound_device.h"
#include "host/sound_recorder.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "player/card/card.h"
#include "player/control/cycle.h"
#include "player/control/player.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

using platform::Nanos;

constexpr Nanos kRenderStep = 50'000'000;  // virtual time between two looks at the song
constexpr Nanos kLiveStep = 20'000'000;
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

struct TraceState {
  platform::FarPtr chained{};
  uint8_t vector = 0;
  uint64_t framesMixed = 0;
  bool attached = false;
};
TraceState trace;

uint8_t CardVector() { return uint8_t(zrv::card->irqLine < 8 ? zrv::card->irqLine + 8 : zrv::card->irqLine + 0x68); }

uint32_t FramesPerHalf() {
  uint32_t bytesPerFrame = (zrv::StereoOutput() ? 2 : 1) * (zrv::WideOutput() ? 2 : 1);
  return zrv::card->halfBytes / bytesPerFrame;
}

// Runs the player's service, then looks at what the refill did. A half holds at most one row tick
// (the trace's halves are short), and that tick ran before block (passes - tickCounter) / 8 of it.
void TraceInterrupt(platform::Registers& regs) {
  uint8_t half = zrv::cycle->dmaHalf;
  uint32_t rows = zrv::replay->rowsRead;
  uint8_t order = zrv::replay->orderPosition, row = zrv::replay->row;
  platform::CallInterruptCode(trace.chained, regs);
  if (zrv::cycle->dmaHalf == half) return;  // nothing was mixed
  uint32_t frames = FramesPerHalf();
  if (zrv::replay->rowsRead != rows) {
    uint32_t passes = frames / zrv::kBlockFrames * zrv::kPassesPerBlock;
    uint32_t tickPass = passes > zrv::tickClock->tickCounter ? passes - zrv::tickClock->tickCounter : 0;
    uint64_t frame = trace.framesMixed + tickPass / zrv::kPassesPerBlock * zrv::kBlockFrames;
    std::printf("%llu %u %u %u %u %u\n", static_cast<unsigned long long>(frame), order, zrv::song->orders[order], row,
                zrv::replay->speed, zrv::replay->tempo);
  }
  trace.framesMixed += frames;
}

void DrawProgress(double fraction, double seconds) {
  std::fprintf(stderr, "\r%s %3d%%  %02d:%02d ", ProgressBar(fraction, kBarWidth * 2).c_str(), int(fraction * 100),
               int(seconds) / 60, int(seconds) % 60);
  std::fflush(stderr);
}

// While paused the song stands still and nothing is heard; the card and its interrupt run on.
struct Pause {
  bool on = false;
  uint8_t masterVolume = 0;
};

void TogglePause(Pause& p) {
  p.on = !p.on;
  if (p.on) {
    p.masterVolume = zrv::replay->masterVolume;
    zrv::replay->masterVolume = 0;
    zrv::replay->replayHalted = 1;
  } else {
    zrv::replay->masterVolume = p.masterVolume;
    zrv::replay->replayHalted = 0;
  }
  host::SoundDevicePause(p.on);
}

void Finish() {
  TraceDetach();
  zrv::PlayerStop();
  zrv::PlayerShutdown();
}

}  // namespace

void TraceAttach() {
  trace = TraceState{};
  trace.vector = CardVector();
  trace.chained = platform::GetVector(trace.vector);
  platform::SetVector(trace.vector, platform::CodeAddress(TraceInterrupt));
  trace.attached = true;
}

void TraceDetach() {
  if (!trace.attached) return;
  std::fflush(stdout);
  platform::SetVector(trace.vector, trace.chained);
  trace.attached = false;
}

int RunRender(const Options& options) {
  std::string error;
  if (!options.output.empty() && !host::SoundRecorderStart(options.output, error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitOutput;
  }
  if (int code = SetUpPlayer(options, true)) {
    host::SoundRecorderStop(error);
    if (!options.output.empty()) std::filesystem::remove(options.output);  // nothing was rendered
    return code;
  }
  if (options.trace) TraceAttach();
  zrv::PlayerStart();
  const Nanos end = platform::Now() + Nanos(options.maxSeconds * platform::kNanosPerSecond);
  const bool progress = isatty(STDERR_FILENO) && !options.output.empty();
  auto lastDraw = std::chrono::steady_clock::now();
  while (zrv::PlayerIsPlaying() && platform::Now() < end) {
    platform::RunUntil(std::min(end, platform::Now() + kRenderStep));
    if (progress && std::chrono::steady_clock::now() - lastDraw >= kRedraw) {
      DrawProgress(SongProgress(), double(platform::Now()) / platform::kNanosPerSecond);
      lastDraw = std::chrono::steady_clock::now();
    }
  }
  if (progress) {
    DrawProgress(zrv::PlayerIsPlaying() ? SongProgress() : 1.0, double(platform::Now()) / platform::kNanosPerSecond);
    std::fputc('\n', stderr);
  }
  Finish();
  if (!options.output.empty() && !host::SoundRecorderStop(error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitOutput;
  }
  return 0;
}

int RunLive(const Options& options) {
  std::string error;
  if (!host::SoundDeviceOpen(error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitOutput;
  }
  if (int code = SetUpPlayer(options, true)) {
    host::SoundDeviceClose();
    return code;
  }
  zrv::PlayerStart();
  KeysStart();
  const bool status = isatty(STDERR_FILENO);
  Pause pause;
  double played = 0;  // seconds heard, pauses left out
  auto lastDraw = std::chrono::steady_clock::now();
  for (;;) {
    Key key = ReadKey();
    if (key == Key::Quit) break;
    if (key == Key::Pause) TogglePause(pause);
    if (!pause.on && !zrv::PlayerIsPlaying()) break;
    Nanos before = platform::Now();
    platform::RunUntil(before + kLiveStep);
    if (!pause.on) played += double(platform::Now() - before) / platform::kNanosPerSecond;
    if (status && std::chrono::steady_clock::now() - lastDraw >= kRedraw) {
      std::fprintf(stderr, "\r%s%s", StatusLine(played, kBarWidth).c_str(), pause.on ? " paused" : "       ");
      std::fflush(stderr);
      lastDraw = std::chrono::steady_clock::now();
    }
  }
  if (pause.on) TogglePause(pause);  // the stop's fade starts from the volume that was playing
  KeysStop();
  if (status) std::fputc('\n', stderr);
  Finish();
  host::SoundDeviceClose();
  return 0;
}

}  // namespace zrvplay
