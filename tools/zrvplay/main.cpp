// zrvplay's entry: the command line, checked as a whole before any file is read.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "host/sound_file.h"

#include "tools/zrvplay/help.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

// Turns the arguments into one Options value and hands it to the mode that serves it. main binds
// options to fields of that value or of its settings, with checks on single values, and CLI11
// fills the fields while parsing. The MIDI port and the rules pass through local strings,
// translated after the parse. Conflict then judges the combinations, and Dispatch picks
// description, render or live play, whose result becomes the exit status.
constexpr double kLongestRenderSeconds = 86400;
constexpr uint32_t kMinRate = 8000, kMaxRate = 192000;

// Seconds from above (or at, where zero is allowed) 0 to a day.
std::string SecondsCheck(const std::string& text, bool zero) {
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  // The whole text must be a number: with "abc" strtod stops at the start, with "1.5s" at the s.
  // The range is a negated condition so that NaN, which fails these comparisons, is refused too;
  // infinity fails the upper bound.
  if (end == text.c_str() || *end != '\0' || !((zero ? s >= 0 : s > 0) && s <= kLongestRenderSeconds)) {
    return std::string("takes seconds ") + (zero ? "from 0" : "above 0") + " and at most 86400, not \"" + text + "\"";
  }
  return "";
}
// CLI11 hands a check the text alone and takes a non-empty result as the error message, hence a
// one-argument wrapper for each lower bound. Zero passes for --start and for --end, where
// FramesToEnd takes it as no end.
std::string MaxSecondsCheck(const std::string& text) { return SecondsCheck(text, false); }
std::string SongSecondsCheck(const std::string& text) { return SecondsCheck(text, true); }

// What cannot go together, or cannot work with several files.
std::string Conflict(const Options& o) {
  // The tests run in order and the first that fails gives the message, so later ones can build on
  // earlier ones. An empty result means the options agree.
  const bool midi = o.midiPort || !o.midiFile.empty();
  if (midi && o.trace) return "--trace follows the song's rows, which stand still under MIDI input";
  if (midi && (o.start > 0 || o.end > 0)) return "--start and --end follow the song, which stands still under MIDI input";
  if (o.midiPort && !o.output.empty()) return "--midi plays live; a render takes its notes from --midi-file";
  const bool folder = !o.output.empty() && OutputIsFolder(o.output);
  if (o.files.size() > 1 && o.trace) return "--trace takes one file";
  if (o.files.size() > 1 && !o.output.empty() && !folder) return "-o FILE takes one file; -o FOLDER/ renders each";
  // Past this line --flac implies a folder, so the --float and --replaygain tests can take the
  // flag alone as proof of FLAC output.
  if (o.flac && !folder) return "--flac is for renders into a folder; a file's own extension gives its format";
  if (o.floatSamples && (o.flac || (!folder && host::SoundFileKindOf(o.output) == host::SoundFileKind::Flac))) {
    return "--float is for WAV files: FLAC has no float samples";
  }
  if (o.floatSamples && o.output.empty()) return "--float is for renders (-o)";
  if (o.replayGain && !(o.flac || (!folder && host::SoundFileKindOf(o.output) == host::SoundFileKind::Flac))) {
    return "--replaygain is for FLAC files: WAV has no place for its tags";
  }
  // FramesToEnd subtracts the start from the end in unsigned frames: --start 30 --end 20 would
  // wrap to a huge count instead of stopping.
  if (o.end > 0 && o.end <= o.start) return "--end must come after --start";
  // Names in the folder come from the stem alone: a/tune.mod and b/tune.xm both give tune.wav.
  // Comparing each file with those before it also refuses the same file given twice.
  for (size_t i = 0; folder && i < o.files.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (OutputFor(o, o.files[i]) == OutputFor(o, o.files[j])) {
        return o.files[j] + " and " + o.files[i] + " would both render to " + OutputFor(o, o.files[i]);
      }
    }
  }
  if (o.output == "-" && o.trace) return "-o - and --trace would both write to stdout";
  return "";
}

int Dispatch(const Options& options) {
  // --info wins over -o and --trace. A trace without an output still goes to the renderer, which
  // then prints rows and writes no sound file.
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
  CLI::App app("zrvplay: plays, renders and describes XM, MOD, S3M, IT, MTM, 669, WAV and XI", "zrvplay");
  SetUpHelp(app);
  std::string midiPort;
  const char* machine = std::getenv("QUORV_MACHINE");
  // Set before the parse, so the environment gives the default and --machine replaces it. getenv
  // returns null for an unset variable, which must not be assigned to a string.
  s.machine = machine ? machine : "";
  app.add_option("FILE", options.files, "the module or sample files, played one after another; - reads standard input")
      ->required();

  Shown(app.add_option("--start", options.start, "begin at this many seconds into the song (renders and live play)")
            ->check(SongSecondsCheck),
        kPlaying, "SECONDS");
  Shown(app.add_option("--end", options.end, "stop at this many seconds into the song, counting its repeats")
            ->check(SongSecondsCheck),
        kPlaying, "SECONDS");
  Shown(app.add_option("--song-end", s.songEnd,
                       "0 (default): the song ends where it would play a row again (a jump back or the end of the "
                       "order list), 1: at the end of the order list, ignoring jumps back, 2: never (it restarts)")
            ->check(CLI::Range(0, 2)),
        kPlaying, "0|1|2");
  Shown(app.add_option("--repeat", s.repeat, "with --song-end 0: plays of the loop after the first; -1 for ever (default 0)")
            ->check(CLI::Range(-1, 1 << 20)),
        kPlaying, "N");
  // Held as text because the option takes words; the check lets just these two through, and the
  // enum is chosen from them after the parse.
  std::string rules = "faithful";
  Shown(app.add_option("--rules", rules,
                       "faithful (default): this player's own rules (the show's); tracker: each format as its tracker "
                       "played it (XM as FastTracker 2, MOD as ProTracker, S3M as Scream Tracker 3, MTM as "
                       "MultiTracker, 669 as Composer 669)")
            ->check(CLI::IsMember({"faithful", "tracker"})),
        kPlaying, "faithful|tracker");
  // The value is optional: a bare --midi leaves midiPort empty yet still counts as given.
  auto* midi = Shown(app.add_option("--midi", midiPort,
                                    "play the file's instruments live from an ALSA MIDI input port (its number or part "
                                    "of its name; default: the first keyboard)")
                         ->expected(0, 1),
                     kPlaying, "[PORT]");
  Shown(app.add_option("--midi-file", options.midiFile,
                       "play the file's instruments from a text file of timed MIDI bytes, one event a line: "
                       "<milliseconds of output> <hex bytes...>; with -o a render")
            ->excludes(midi),
        kPlaying, "FILE");
  Shown(app.add_flag("--info", options.info, "show each file's facts and exit"), kPlaying);
  Shown(app.add_flag("-q,--quiet", options.quiet, "print nothing but errors"), kPlaying);

  Shown(app.add_option("-o,--wav", options.output,
                       "render to FILE (.wav or .flac; - for a WAV on stdout) as fast as possible, or into a FOLDER "
                       "(an existing directory or a path ending in /) as FOLDER/NAME.wav for each file"),
        kRendering, "FILE|FOLDER/");
  Shown(app.add_flag("--flac", options.flac, "renders into a folder are FLAC files"), kRendering);
  Shown(app.add_flag("--float", options.floatSamples, "32-bit float WAV samples"), kRendering);
  Shown(app.add_flag("--replaygain", options.replayGain, "write ReplayGain track gain and peak tags into FLAC files"),
        kRendering);
  Shown(app.add_option("--max-seconds", options.maxSeconds, "longest render, above 0 and at most 86400 (default 1200)")
            ->check(MaxSecondsCheck),
        kRendering, "SECONDS");
  Shown(app.add_flag("--trace", options.trace,
                     "print <frame> <order> <pattern> <row> <speed> <tempo> for every row on stdout "
                     "(renders in virtual time; with -o into that file)"),
        kRendering);

  // This is only the outer range: the player may settle on another rate for the chosen card and
  // mode, which NoteRate reports.
  Shown(app.add_option("--rate", s.rate,
                       "mixing rate (default 44100): 8000..192000 on the default machine; a named card plays "
                       "8000..46000, and 8-bit stereo on cards before DSP 4 (card=sbpro) 8000..21740")
            ->check(CLI::Range(kMinRate, kMaxRate)),
        kSound, "HZ");
  Shown(app.add_option("--mode", s.mode,
                       "0 8-bit stereo, 1 16-bit stereo (default), 2 8-bit mono, 3 16-bit mono (a Sound Blaster 16 "
                       "plays 16 bits, the cards before it 8; a Sound Blaster 2 mono)")
            ->check(CLI::Range(0, 3)),
        kSound, "0..3");
  Shown(app.add_flag("--interpolate,!--no-interpolate", s.interpolate, "linear interpolation (default: on)"), kSound);
  Shown(app.add_option("--filter", s.filterPasses, "output filter passes, 0 = off (default)")->check(CLI::Range(0, 255)),
        kSound, "PASSES");
  Shown(app.add_option("--amp", s.amplification, "amplification (default: from the channel count)")
            ->check(CLI::Range(0, 65535)),
        kSound, "A");
  Shown(app.add_option("--pan", s.panning, "stereo separation -64..64 (default: the file's pans)")
            ->check(CLI::Range(-64, 64)),
        kSound, "P");
  Shown(app.add_option("--master", s.masterVolume, "master volume 0..64 (default 64)")->check(CLI::Range(0, 64)),
        kSound, "V");

  Shown(app.add_option("--machine", s.machine, "the virtual PC, e.g. card=sbpro,xms=0 (default: QUORV_MACHINE)"),
        kMachine, "PROFILE");
  Shown(app.set_help_flag("-h,--help", "this help"), kPlaying);
  Shown(app.set_version_flag("--version", std::string("zrvplay ") + QUORV_VERSION, "print the version and exit"), kPlaying);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help, version or error text. It returns 0 for the first two; CLI11's own
    // error codes are folded into the one usage status.
    int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  // The count, not the text, tells whether --midi was given. This has to come before Conflict,
  // which reads options.midiPort.
  if (midi->count() > 0) options.midiPort = midiPort;
  s.rules = rules == "tracker" ? zrv::Rules::Tracker : zrv::Rules::Faithful;
  if (std::string conflict = Conflict(options); !conflict.empty()) {
    std::cerr << "zrvplay: " << conflict << "\n";
    return kExitUsage;
  }
  try {
    return Dispatch(options);
  } catch (const std::exception& e) {
    // LoadPlayer turns zrv::Error and refused settings into exit codes itself; other standard
    // exceptions that leave a run end here.
    std::cerr << "zrvplay: " << e.what() << "\n";
    return kExitSoftware;
  }
}
