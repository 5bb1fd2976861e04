/*
 * Builds and takes down the surroundings of a run, for the show and for a single scene alike.
 * SessionOpen boots the machine, opens the window or falls back to virtual time, then starts the
 * recorders and the sound device. What did start is noted in the file-wide session state, and
 * SessionClose uses it to stop just those parts and settle the exit code. The program itself has
 * to run between the two calls.
 */
#include "demo/session.h"

#include <cstdio>
#include <filesystem>

#include "host/frame_recorder.h"
#include "host/progress_line.h"
#include "host/sound_device.h"
#include "host/sound_recorder.h"
#include "host/stop_signals.h"
#include "host/terminal.h"
#include "host/video_recorder.h"
#include "host/window.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace demo {
namespace {

constexpr const char* kSongName = "demomus.xm";
constexpr int kSetUpFailed = 2;

// Each flag is set only once its part has started, so SessionClose can also clean up after a
// set-up that stopped halfway.
struct SessionState {
  bool headless = false;
  bool window = false;
  bool frames = false;
  bool wav = false;
  bool video = false;
  bool soundDevice = false;
  bool progress = false;
  double escAtSeconds = -1;
};
SessionState session;

// A stop signal is Esc: the show or the scene ends its own way and the recorders finish their files.
void PressEscOnStop(void* /*the session*/, platform::Nanos) {
  // Checked at each retrace, so a signal takes effect only while the machine's time advances.
  if (host::StopSignal()) platform::KeyboardDeliver(platform::kScanEsc);
}

bool Fail(const std::string& error, int& exitCode) {
  std::fprintf(stderr, "quorv: %s\n", error.c_str());
  exitCode = kSetUpFailed;
  return false;
}

}  // namespace

std::string DefaultDataDirectory() {
  std::error_code error;
  if (std::filesystem::exists(kSongName, error)) return ".";
  // An installed quorv has its data in the installation, wherever that was put.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Where the link cannot be read, the error code is set instead of an exception thrown, and the
  // build's directory is used.
  if (!error) {
    const std::filesystem::path installed = (program.parent_path() / QUORV_INSTALLED_DATA_DIR).lexically_normal();
    if (std::filesystem::exists(installed / kSongName, error)) return installed.string();
  }
  return QUORV_DATA_DIR;
}

platform::Nanos Seconds(double s) {
  // 9e9 seconds are 9e18 ns, just below the signed 64-bit limit of about 9.22e18. NaN fails the
  // comparison too and gives kNever.
  return s < 9e9 ? platform::Nanos(s * double(platform::kNanosPerSecond)) : platform::kNever;
}

bool SessionOpen(const SessionOptions& options, bool& headless, int& exitCode) {
  session = SessionState{};
  platform::Profile profile;
  std::string error;
  if (!platform::ChooseProfile(options.machine, profile, error)) return Fail(error, exitCode);
  headless = options.headless;
  platform::Boot(profile, headless ? platform::TimeMode::Virtual : platform::TimeMode::RealTime);
  if (!headless && !host::WindowOpen(options.fullScreen, error)) {
    std::fprintf(stderr, "quorv: %s; running headless\n", error.c_str());
    headless = true;
    // The first Boot chose real time for the window, so the machine is booted again with the
    // virtual clock.
    platform::Boot(profile, platform::TimeMode::Virtual);
  }
  session.headless = headless;
  platform::AddRetraceListener(PressEscOnStop, nullptr);
  session.escAtSeconds = options.escAtSeconds;
  session.window = !headless;
  if (options.escAtSeconds >= 0) platform::KeyboardSchedule(Seconds(options.escAtSeconds), platform::kScanEsc);
  host::TerminalAttach();
  platform::DosSetCurrentDirectory(options.dataDir.empty() ? DefaultDataDirectory() : options.dataDir);
  bool ok = true;
  // Each start sets ok along with its flag. After the first failure the later ones are skipped,
  // which keeps error at the message of the one that failed.
  if (!options.framesDir.empty()) ok = session.frames = host::FrameRecorderStart(options.framesDir, options.shots, error);
  if (ok && !options.wavPath.empty()) ok = session.wav = host::SoundRecorderStart(options.wavPath, error);
  if (ok && !options.videoPath.empty()) ok = session.video = host::VideoRecorderStart(options.videoPath, error);
  if (ok && options.sound && !headless && !host::SoundDeviceOpen(error)) {
    std::fprintf(stderr, "quorv: %s; playing without sound\n", error.c_str());
  } else if (ok && options.sound && !headless) {
    session.soundDevice = true;
  }
  if (!ok) {
    // Stops the recorders already started and closes the window. SessionClose has its own error
    // string, so the message for Fail survives.
    SessionClose(0);
    return Fail(error, exitCode);
  }
  return true;
}

bool SessionWantsProgress() { return session.headless && (session.frames || session.video); }

void SessionShowProgress(double totalSeconds) {
  double escAt = session.escAtSeconds;
  // With Esc at 5 s, a length of 10 s or an unknown one (0) both become 5 s.
  if (escAt >= 0 && (!(totalSeconds > 0) || escAt < totalSeconds)) totalSeconds = escAt;
  host::ProgressLineStart(totalSeconds);
  session.progress = true;
}

int SessionClose(int code) {
  if (session.progress) host::ProgressLineStop();  // before any message of the recorders
  std::string error;
  // Reads error after the stop call in its argument has filled it. A code that is already nonzero
  // is kept.
  auto report = [&](bool ok) {
    if (ok) return;
    std::fprintf(stderr, "quorv: %s\n", error.c_str());
    if (code == 0) code = kSetUpFailed;
  };
  if (session.frames) {
    host::FrameRecorderStop();
    error = host::FrameRecorderError();
    report(error.empty());
  }
  if (session.wav) report(host::SoundRecorderStop(error));
  if (session.video) report(host::VideoRecorderStop(error));
  if (session.soundDevice) host::SoundDeviceClose();
  if (session.window) host::WindowClose();
  session = SessionState{};
  return host::StopSignal() ? host::StopExitCode() : code;
}

}  // namespace demo
