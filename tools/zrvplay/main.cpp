// zrvplay's entry: the command line, the machine, and the player set-up shared by every mode.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "player/control/player.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr uint16_t kDmaBufferBytes = 16000;  // as the demo: 2000 stereo frames a half
// The trace reads the replayer after every half; halves of one block hold at most one row tick.
constexpr uint16_t kTraceDmaBufferBytes = 128;
// A key played live sounds from the next half mixed: halves of 512 stereo frames keep that within
// 12 ms. Renders keep the demo's buffer, whatever drives them.
constexpr uint16_t kMidiDmaBufferBytes = 4096;
constexpr size_t kMaxFileNameChars = 80;

Options options;

// The demo's amplification from the channel count, for four channels or more; below four its
// 16-bit arithmetic wraps to a deafening value, so those songs get the four-channel one.
uint16_t DefaultAmplification(uint16_t lastChannel) {
  if (lastChannel < 3) lastChannel = 3;
  return uint16_t(uint16_t((lastChannel - 3) * 144) / 8.0 + 42.0);
}

int ProgramMain() {
  if (options.info) return RunInfo(options);
  if (options.midiInput) return RunMidi(options);
  if (!options.output.empty() || options.trace) return RunRender(options);
  return RunLive(options);
}

}  // namespace

int SetUpPlayer(const Options& o, bool withCard) {
  using namespace zrv;
  std::filesystem::path path(o.file);
  std::string name = path.filename().string();
  if (name.size() > kMaxFileNameChars) {
    std::cerr << "zrvplay: " << o.file << ": the file name is longer than 80 characters\n";
    return kExitUsage;
  }
  platform::DosSetCurrentDirectory(path.has_parent_path() ? path.parent_path().string() : ".");
  PlayerStateReset();
  dmaBufferSize = o.trace                          ? kTraceDmaBufferBytes
                  : o.midiInput && o.output.empty() ? kMidiDmaBufferBytes
                                                    : kDmaBufferBytes;
  if (withCard) {
    PlayerInit();
    if (PlayerError) {
      std::cerr << PlayerErrorText(PlayerError) << "\n";
      return PlayerError;
    }
  }
  PlayerLoadModule(name);
  if (PlayerError) {
    std::cerr << PlayerErrorText(PlayerError) << "\n";
    return PlayerError;
  }
  if (!withCard) return 0;

  uint16_t mode = o.mode;
  uint16_t minRate = 0, maxRate = 0, limited = 0;
  PlayerSelectOutput(mode, minRate, maxRate);
  uint16_t rate = std::clamp(o.rate, minRate, maxRate);
  if (rate != o.rate) std::cerr << "zrvplay: " << o.rate << " Hz is out of reach in this mode, playing " << rate << " Hz\n";
  PlayerSetMixRate(rate, limited);
  PlayerSetInterpolation(o.interpolate ? 1 : 0);
  PlayerStatus status{};
  PlayerGetStatus(status);
  PlayerSetAmplification(o.amplification.value_or(DefaultAmplification(status.LastChannel)));
  PlayerSetSongEndMode(o.songEnd);
  PlayerSetFilter(o.filterPasses > 0 ? 1 : 0);
  PlayerSetFilterPasses(o.filterPasses > 0 ? o.filterPasses : 1);
  if (o.pan) PlayerSetPanning(uint16_t(*o.pan));
  PlayerSetFadeDelay(1);
  PlayerSetMasterVolume(o.master);
  return 0;
}

}  // namespace zrvplay

int main(int argc, char** argv) {
  using zrvplay::options;
  CLI::App app("zrvplay: plays, renders and describes XM, MOD, S3M, MTM, 669, WAV and XI files", "zrvplay");
  std::string machine;
  int mode = 1, master = 64, songEnd = 0;
  std::string midiPort;
  app.add_option("FILE", options.file, "the module or sample file")->required();
  app.add_option("-o,--wav", options.output, "render to FILE (.wav or .flac) as fast as possible");
  app.add_flag("--info", options.info, "show the module's facts and exit");
  app.add_flag("--trace", options.trace,
               "print <frame> <order> <pattern> <row> <speed> <tempo> for every row on stdout "
               "(renders in virtual time; with -o into that file)");
  app.add_option("--rate", options.rate, "mixing rate in Hz")->capture_default_str()->check(CLI::Range(1, 65535));
  app.add_option("--mode", mode, "0 8-bit stereo, 1 16-bit stereo, 2 8-bit mono, 3 16-bit mono")
      ->capture_default_str()
      ->check(CLI::Range(0, 3));
  app.add_flag("--interpolate,!--no-interpolate", options.interpolate, "linear interpolation (default: on)");
  app.add_option("--filter", options.filterPasses, "output filter passes, 0 = off")->check(CLI::Range(0, 255));
  app.add_option("--amp", options.amplification, "amplification (default: from the channel count)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--pan", options.pan, "stereo separation -64..64 (default: the file's pans)")->check(CLI::Range(-64, 64));
  app.add_option("--master", master, "master volume 0..64")->capture_default_str()->check(CLI::Range(0, 64));
  app.add_option("--song-end", songEnd, "0 stop, 1 stop and ignore backward jumps, 2 restart")
      ->capture_default_str()
      ->check(CLI::Range(0, 2));
  app.add_option("--max-seconds", options.maxSeconds, "longest render")->capture_default_str()->check(CLI::PositiveNumber);
  auto* midi = app.add_option("--midi", midiPort,
                              "play the file's instruments live from an ALSA MIDI input port (its number or part "
                              "of its name; default: the first keyboard)")
                   ->expected(0, 1);
  app.add_option("--midi-file", options.midiFile,
                 "play the file's instruments from a text file of timed MIDI bytes, one event a line: "
                 "<milliseconds> <hex bytes...>; with -o a render")
      ->excludes(midi);
  app.add_option("--machine", machine, "the virtual PC, e.g. card=sbpro,xms=0 (default: QUORV_MACHINE)");
  app.set_version_flag("--version", std::string("zrvplay ") + QUORV_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : zrvplay::kExitUsage;
  }
  options.mode = uint8_t(mode);
  options.master = uint8_t(master);
  options.songEnd = uint8_t(songEnd);
  if (midi->count() > 0) options.midiPort = midiPort;
  if ((options.midiPort || !options.midiFile.empty()) && options.trace) {
    std::cerr << "zrvplay: --trace follows the song's rows, which stand still under MIDI input\n";
    return zrvplay::kExitUsage;
  }
  if (options.midiPort && !options.output.empty()) {
    std::cerr << "zrvplay: --midi plays live; a render takes its notes from --midi-file\n";
    return zrvplay::kExitUsage;
  }
  // A sample file sounds only through MIDI input: without a source it plays its key once.
  options.midiInput = options.midiPort || !options.midiFile.empty() ||
                      (!options.info && !options.trace && zrvplay::IsSampleFile(options.file));
  std::string error;
  if (!platform::ChooseProfile(machine, options.profile, error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return zrvplay::kExitUsage;
  }
  bool live = options.output.empty() && !options.trace && !options.info;
  platform::Boot(options.profile, live ? platform::TimeMode::RealTime : platform::TimeMode::Virtual);
  return platform::RunProgram(zrvplay::ProgramMain);
}
