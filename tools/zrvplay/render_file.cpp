// A render in virtual time: frames pulled from the player into a sound file, or only for the row
// trace, as fast as the machine goes, with progress on a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/sound_file.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr size_t kRenderFrames = 4096;
// Rows begin only at the start of a 16-frame block under the faithful rules: a trace that renders
// block by block sees each row begin in the block it took. Under the tracker rules a row begins on
// any frame, and the trace renders frame by frame.
constexpr size_t kTraceFrames = 16;
size_t TraceFrames(const Options& options) {
  return options.settings.rules == zrv::Rules::Tracker ? 1 : kTraceFrames;
}
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kProgressBarWidth = 48;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

struct Progress {
  bool shown = false;
  double totalSeconds = 0;
  std::chrono::steady_clock::time_point lastDraw{};
};

void DrawProgress(Progress& p, double seconds, bool force) {
  if (!p.shown) return;
  auto now = std::chrono::steady_clock::now();
  if (!force && now - p.lastDraw < kRedraw) return;
  p.lastDraw = now;
  double fraction = p.totalSeconds > 0 ? seconds / p.totalSeconds : 1;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", int(std::clamp(fraction, 0.0, 1.0) * 100));
  DrawLine(FitLine(ProgressBar(fraction, kProgressBarWidth) + " " + percent + "  " + Clock(seconds) + " / " +
                       Clock(p.totalSeconds),
                   TerminalColumns()));
}

void PrintTraceRow(const zrv::Position& at, uint64_t frame) {
  std::printf("%llu %d %d %d %d %d\n", static_cast<unsigned long long>(frame), at.order, at.pattern, at.row, at.speed,
              at.tempo);
}

// The output's checks that need no module: its kind, and that it is none of the files read.
int CheckOutput(const Options& options, const std::string& out) {
  if (out.empty()) return 0;
  for (const std::string& file : options.files) {
    if (out != "-" && SameFile(out, file)) {
      std::cerr << "zrvplay: " << out << ": is the file to be played; it is not written over\n";
      return kExitUsage;
    }
  }
  if (out != "-" && !options.midiFile.empty() && SameFile(out, options.midiFile)) {
    std::cerr << "zrvplay: " << out << ": is the --midi-file; it is not written over\n";
    return kExitUsage;
  }
  if (std::string refusal = host::OutputRefusal(out); !refusal.empty()) {
    std::cerr << "zrvplay: " << refusal << "\n";
    return kExitOutput;
  }
  if (host::SoundFileKindOf(out) == host::SoundFileKind::None) {
    std::cerr << "zrvplay: " << out << ": the sound file must end in .wav or .flac\n";
    return kExitOutput;
  }
  return 0;
}

// A folder named with a '/' at its end is made when it is not there.
int MakeFolder(const Options& options) {
  if (!OutputIsFolder(options.output) || ::mkdir(options.output.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  std::cerr << "zrvplay: " << options.output << ": " << std::strerror(errno) << "\n";
  return kExitOutput;
}

int RenderOne(const Options& options, const std::string& file, const std::string& output) {
  if (int code = CheckOutput(options, output)) return code;
  int code = 0;
  std::optional<zrv::Player> loaded = LoadPlayer(file, options, code);
  if (!loaded) return code;
  zrv::Player& player = *loaded;
  NoteRate(options, player);
  MidiFeed feed;
  if (!MidiFeedStart(feed, player, options, code)) return code;
  SkipToStart(player, options);

  const uint32_t rate = player.Rate();
  const int channels = player.Channels();
  const uint64_t maxFrames = std::min(uint64_t(std::llround(options.maxSeconds * rate)), FramesToEnd(options, rate));
  const bool toFile = !output.empty();
  Progress progress;
  progress.shown = toFile && !options.quiet && isatty(STDERR_FILENO);
  host::SoundFormat format{rate, channels, player.Bits(), maxFrames, options.floatSamples, options.replayGain};
  // The song's length costs a run of the tick clock: it is worked out only where it is seen, on
  // the progress line or in the file's own shape.
  if (!feed.active && (progress.shown || (toFile && host::SoundFileWriter::LengthShapesFile(output, format)))) {
    const double songSeconds = player.Describe().seconds - options.start;
    if (std::isfinite(songSeconds)) {
      format.mostFrames = std::min(maxFrames, uint64_t(std::ceil(std::max(songSeconds, 0.0) * rate)));
    }
  }
  progress.totalSeconds = double(format.mostFrames) / rate;
  std::string error;
  host::SoundFileWriter writer;
  if (toFile && !writer.Open(output, format, error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitOutput;
  }
  CatchStopSignals();

  std::vector<int16_t> buffer(kRenderFrames * size_t(channels));
  const size_t step = options.trace ? TraceFrames(options) : kRenderFrames;
  const uint64_t skipped = StartFrame(options, rate);  // steps keep to the song's blocks from its start
  uint64_t frames = 0, rows = player.RowsPlayed();  // rows before --start are not traced
  bool ended = false;
  while (frames < maxFrames && !StopSignal()) {
    uint64_t untilEvent = MidiFeedSend(feed, player, frames);
    size_t wanted = size_t(std::min<uint64_t>({step - (skipped + frames) % step, maxFrames - frames, std::max<uint64_t>(untilEvent, 1)}));
    size_t got = player.Render(buffer.data(), wanted);
    if (options.trace && player.RowsPlayed() != rows) {
      rows = player.RowsPlayed();
      PrintTraceRow(player.Where(), frames);
      if (std::ferror(stdout)) break;  // told below
    }
    if (toFile && !writer.Write(buffer.data(), got, error)) {
      std::cerr << "zrvplay: " << error << "\n";
      return kExitIoError;
    }
    frames += got;
    DrawProgress(progress, double(frames) / rate, false);
    if (got < wanted || MidiFeedDone(feed, player, frames)) {
      ended = true;
      break;
    }
  }
  DrawProgress(progress, double(frames) / rate, true);
  if (progress.shown) std::fputc('\n', stderr);
  MidiFeedStop(feed);
  if (int failed = StdoutWritten()) return failed;
  if (toFile && !writer.Finish(error)) {
    std::cerr << "zrvplay: " << error << "\n";
    return kExitIoError;
  }
  if (int signal = StopSignal()) {
    Notice(options, file + ": stopped at " + Clock(double(frames) / rate) + " by a signal");
    return kExitSignal + signal;
  }
  if (!ended && !player.Ended() && frames < FramesToEnd(options, rate)) {
    Notice(options, file + ": cut at " + Clock(options.maxSeconds) + " by --max-seconds");
  }
  return 0;
}

}  // namespace

// Into a folder each file is rendered; the first failure is the exit status.
int RunRender(const Options& options) {
  if (int code = MakeFolder(options)) return code;
  int failure = 0;
  for (const std::string& file : options.files) {
    const int code = RenderOne(options, file, OutputFor(options, file));
    if (code == kExitUsage || code >= kExitSignal || code == kExitIoError) return code;
    if (!failure) failure = code;
  }
  return failure;
}

}  // namespace zrvplay
