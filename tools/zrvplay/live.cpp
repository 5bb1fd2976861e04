// Live play: every file loaded and checked first, then those that load played in turn on the sound
// device, with keys and a status line. The main thread renders and keeps the device's queue short,
// so that a key is heard within the queue's length.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "host/audio_output.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr double kQueueSeconds = 0.06;  // what is queued ahead of the device: the keys' latency
constexpr size_t kRenderFrames = 512;
constexpr auto kIdle = std::chrono::milliseconds(5);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kVolumeStep = 4, kFullVolume = 64;
constexpr double kSeekSettleSeconds = 1;

enum class Next { Ended, NextFile, PreviousFile, Quit };

struct Screen {
  bool status = false;  // a status line on a terminal
  std::chrono::steady_clock::time_point lastDraw{};
};

void ShowHelp(const Screen& screen) {
  if (!screen.status) return;
  std::fprintf(stderr, "\r\x1b[K%s", kKeyHelp);
}

// Applies one key; a file-changing key or quit ends the file.
std::optional<Next> Apply(const Key& key, zrv::Player& player, LiveState& live, const Screen& screen) {
  switch (key.action) {
    case Action::Quit: return Next::Quit;
    case Action::NextFile: return Next::NextFile;
    case Action::PreviousFile: return Next::PreviousFile;
    case Action::Help: ShowHelp(screen); break;
    case Action::Pause:
      live.paused = !live.paused;
      host::AudioOutputPause(live.paused);
      break;
    case Action::NextOrder:
    case Action::PreviousOrder: {
      // A seek lands up to a row before the order sought: keys pressed meanwhile count from it.
      const zrv::Position at = player.Where();
      const bool settling = live.soughtOrder >= 0 && at.seconds < live.soughtSeconds + kSeekSettleSeconds;
      live.soughtOrder = std::max((settling ? live.soughtOrder : at.order) + (key.action == Action::NextOrder ? 1 : -1), 0);
      player.SeekOrder(live.soughtOrder);
      live.soughtSeconds = player.Where().seconds;
      host::AudioOutputClear();
      break;
    }
    case Action::Louder:
    case Action::Softer:
      live.volume = std::clamp(live.volume + (key.action == Action::Louder ? kVolumeStep : -kVolumeStep), 0, kFullVolume);
      player.SetMasterVolume(live.volume);
      break;
    case Action::Mute:
      if (key.channel >= player.Describe().channels) break;  // the song has no such channel
      live.muted ^= 1u << key.channel;
      player.SetChannelMuted(key.channel, live.muted >> key.channel & 1);
      break;
  }
  return std::nullopt;
}

// Renders until the device holds its queue's worth; false once the song has ended, or reached --end.
bool Feed(zrv::Player& player, MidiFeed& feed, std::vector<int16_t>& buffer, uint64_t& frames, uint64_t endFrame) {
  const size_t target = size_t(kQueueSeconds * player.Rate());
  while (host::AudioOutputQueued() < target) {
    if (frames >= endFrame) return false;
    uint64_t untilEvent = MidiFeedSend(feed, player, frames);
    size_t wanted = size_t(std::min<uint64_t>({kRenderFrames, std::max<uint64_t>(untilEvent, 1), endFrame - frames}));
    size_t got = player.Render(buffer.data(), wanted);
    host::AudioOutputQueue(buffer.data(), got);
    frames += got;
    if (got < wanted || MidiFeedDone(feed, player, frames)) return false;
  }
  return true;
}

Next PlayFile(zrv::Player& player, MidiFeed& feed, const Options& options, Screen& screen) {
  LiveState live;
  live.volume = options.settings.masterVolume;
  std::vector<int16_t> buffer(kRenderFrames * size_t(player.Channels()));
  uint64_t frames = 0;
  const uint64_t endFrame = FramesToEnd(options, player.Rate());
  bool playing = true;
  for (;;) {
    if (StopSignal()) return Next::Quit;
    for (const Key& key : ReadKeys()) {
      if (auto next = Apply(key, player, live, screen)) return *next;
    }
    if (!live.paused && playing) playing = Feed(player, feed, buffer, frames, endFrame);
    if (!playing && host::AudioOutputQueued() == 0) return Next::Ended;
    auto now = std::chrono::steady_clock::now();
    if (screen.status && now - screen.lastDraw >= kRedraw) {
      int columns = TerminalColumns();
      DrawLine(feed.active ? MidiStatusLine(player, feed, live, columns) : StatusLine(player, live, columns));
      screen.lastDraw = now;
    }
    std::this_thread::sleep_for(kIdle);
  }
}

// Every file is loaded once before anything plays, so that what cannot be played is told at once:
// the others play, and the first failure is the exit status.
struct CheckedFiles {
  std::vector<size_t> playable;  // indexes into the options' files
  int failure = 0;
};

CheckedFiles CheckFiles(const Options& options) {
  CheckedFiles checked;
  for (size_t i = 0; i < options.files.size(); ++i) {
    int code = 0;
    if (LoadPlayer(options.files[i], options, code)) {
      checked.playable.push_back(i);
    } else if (code == kExitUsage) {
      return {{}, code};  // the settings, which no file can play with
    } else if (!checked.failure) {
      checked.failure = code;
    }
  }
  return checked;
}

}  // namespace

int RunLive(const Options& options) {
  const CheckedFiles checked = CheckFiles(options);
  if (checked.playable.empty()) return checked.failure;
  CatchStopSignals();
  Screen screen;
  screen.status = !options.quiet && isatty(STDERR_FILENO);
  KeysStart();
  int code = 0, failure = checked.failure;
  for (size_t k = 0; k < checked.playable.size();) {
    const std::string& file = options.files[checked.playable[k]];
    int loadCode = 0;
    std::optional<zrv::Player> player = LoadPlayer(file, options, loadCode);
    if (!player) {  // changed since it was checked
      if (!failure) failure = loadCode;
      ++k;
      continue;
    }
    MidiFeed feed;
    if (!MidiFeedStart(feed, *player, options, code)) break;
    SkipToStart(*player, options);
    std::string error;
    if (!host::AudioOutputIsOpen(player->Rate(), player->Channels()) &&
        !host::AudioOutputOpen(player->Rate(), player->Channels(), error)) {
      std::cerr << "zrvplay: no sound device can be opened (" << error << "); render to a file with -o FILE\n";
      code = kExitUnavailable;
      break;
    }
    if (k == 0) NoteRate(options, *player);
    if (screen.status) std::fprintf(stderr, "\r\x1b[K%s\n", file.c_str());
    Next next = PlayFile(*player, feed, options, screen);
    MidiFeedStop(feed);
    host::AudioOutputClear();
    if (screen.status) std::fputc('\n', stderr);
    if (next == Next::Quit) break;
    if (next == Next::PreviousFile) {
      k = k > 0 ? k - 1 : 0;
    } else {
      ++k;
    }
  }
  KeysStop();
  host::AudioOutputClose();
  return code ? code : failure;
}

}  // namespace zrvplay
