// zrvplay's entry: the command line, checked as a whole before any file is read.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr double kLongestRenderSeconds = 86400;
constexpr uint32_t kMinRate = 8000, kMaxRate = 46000;

std::string MaxSecondsCheck(const std::string& text) {
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(s > 0 && s <= kLongestRenderSeconds)) {
    return "takes seconds above 0 and at most 86400, not \"" + text + "\"";
  }
  return "";
}

// What cannot go together, or cannot work with several files.
std::string Conflict(const Options& o) {
  const bool midi = o.midiPort || !o.midiFile.empty();
  if (midi && o.trace) return "--trace follows the song's rows, which stand still under MIDI input";
  if (o.midiPort && !o.output.empty()) return "--midi plays live; a render takes its notes from --midi-file";
  if (o.files.size() > 1 && (!o.output.empty() || o.trace)) return "-o and --trace take one file";
  if (o.output == "-" && o.trace) return "-o - and --trace would both write to stdout";
  return "";
}

int Dispatch(const Options& options) {
  if (options.info) return RunInfo(options);
  if (!options.output.empty() || options.trace) return RunRender(options);
  return RunLive(options);
}

}  // namespace
}  // namespace zrvplay

int main(int argc, char** argv) {
  using namespace zrvplay;
  Options options;
  zrv::Settings& s = options.settings;
  CLI::App app("zrvplay: plays, renders and describes XM, MOD, S3M, MTM, 669, WAV and XI files", "zrvplay");
  app.footer(std::string("Keys while playing:\n") + kKeyHelp);
  std::string midiPort;
  const char* machine = std::getenv("QUORV_MACHINE");
  s.machine = machine ? machine : "";
  app.add_option("FILE", options.files, "the module or sample files, played one after another")->required();
  app.add_option("-o,--wav", options.output,
                 "render to FILE (.wav or .flac; - for a WAV on stdout) as fast as possible");
  app.add_flag("--info", options.info, "show each file's facts and exit");
  app.add_flag("--trace", options.trace,
               "print <frame> <order> <pattern> <row> <speed> <tempo> for every row on stdout "
               "(renders in virtual time; with -o into that file)");
  app.add_option("--rate", s.rate,
                 "mixing rate in Hz: the card plays 8000..46000, and 8-bit stereo on cards before DSP 4 "
                 "(card=sbpro) 8000..21740")
      ->capture_default_str()
      ->check(CLI::Range(kMinRate, kMaxRate));
  app.add_option("--mode", s.mode,
                 "0 8-bit stereo, 1 16-bit stereo, 2 8-bit mono, 3 16-bit mono (a Sound Blaster 16 plays 16 "
                 "bits, the cards before it 8; a Sound Blaster 2 mono)")
      ->capture_default_str()
      ->check(CLI::Range(0, 3));
  app.add_flag("--interpolate,!--no-interpolate", s.interpolate, "linear interpolation (default: on)");
  app.add_option("--filter", s.filterPasses, "output filter passes, 0 = off")->check(CLI::Range(0, 255));
  app.add_option("--amp", s.amplification, "amplification (default: from the channel count)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--pan", s.panning, "stereo separation -64..64 (default: the file's pans)")->check(CLI::Range(-64, 64));
  app.add_option("--master", s.masterVolume, "master volume 0..64")->capture_default_str()->check(CLI::Range(0, 64));
  app.add_option("--song-end", s.songEnd,
                 "0: the song ends where it would play a row again (a jump back or the end of the order list), "
                 "1: at the end of the order list, ignoring jumps back, 2: never (it restarts)")
      ->capture_default_str()
      ->check(CLI::Range(0, 2));
  app.add_option("--repeat", s.repeat, "with --song-end 0: plays of the loop after the first; -1 for ever")
      ->capture_default_str()
      ->check(CLI::Range(-1, 1 << 20));
  app.add_option("--max-seconds", options.maxSeconds, "longest render, above 0 and at most 86400")
      ->capture_default_str()
      ->check(MaxSecondsCheck);
  auto* midi = app.add_option("--midi", midiPort,
                              "play the file's instruments live from an ALSA MIDI input port (its number or part "
                              "of its name; default: the first keyboard)")
                   ->expected(0, 1);
  app.add_option("--midi-file", options.midiFile,
                 "play the file's instruments from a text file of timed MIDI bytes, one event a line: "
                 "<milliseconds of output> <hex bytes...>; with -o a render")
      ->excludes(midi);
  std::string rules = "faithful";
  app.add_option("--rules", rules,
                 "faithful: this player's own rules (the show's); tracker: each format as its tracker played it "
                 "(XM as FastTracker 2, MOD as ProTracker, S3M as Scream Tracker 3, MTM as MultiTracker, 669 as "
                 "Composer 669)")
      ->type_name("faithful|tracker")
      ->capture_default_str()
      ->check(CLI::IsMember({"faithful", "tracker"}));
  app.add_option("--machine", s.machine, "the virtual PC, e.g. card=sbpro,xms=0 (default: QUORV_MACHINE)");
  app.add_flag("-q,--quiet", options.quiet, "print nothing but errors");
  app.set_version_flag("--version", std::string("zrvplay ") + QUORV_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  if (midi->count() > 0) options.midiPort = midiPort;
  s.rules = rules == "tracker" ? zrv::Rules::Tracker : zrv::Rules::Faithful;
  if (std::string conflict = Conflict(options); !conflict.empty()) {
    std::cerr << "zrvplay: " << conflict << "\n";
    return kExitUsage;
  }
  try {
    return Dispatch(options);
  } catch (const std::exception& e) {
    std::cerr << "zrvplay: " << e.what() << "\n";
    return kExitSoftware;
  }
}
