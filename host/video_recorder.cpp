/*
 * Captures the screen at each retrace and the card's sound, and has ffmpeg make a video of them in
 * two passes. VideoRecorderStart runs an encoder that reads raw pictures from a pipe into a
 * temporary file, while OnSound collects samples beside it; VideoRecorderStop ends both and runs
 * ffmpeg again to join them. The callbacks share one VideoState with these two: its recording flag
 * gates them, and writeFailed carries a failure in either to the stop.
 */
#include "host/video_recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/colour.h"
#include "host/output_path.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/soundblaster.h"
#include "platform/vga.h"

extern char** environ;

namespace host {
namespace {

constexpr const char* kFrameRate = "70.086";  // the retrace rate of the VGA's 400-line modes
constexpr const char* kPictureScale = "scale=640:480:flags=neighbor";  // 320 x 200 filled a 4:3 screen

struct VideoState {
  bool recording = false;
  std::string path;
  std::filesystem::path workDir;
  pid_t encoder = -1;
  int pipe = -1;
  std::FILE* sound = nullptr;
  uint32_t soundRate = 0;
  bool writeFailed = false;
  std::array<uint8_t, platform::kScreenBytes * 3> rgb{};
};
VideoState video;
OutputFile videoOutput;  // the destination, which ffmpeg writes by name

// Empty PATH entries are skipped, not read as the current directory: "a::b" looks in a and b only.
// The result is empty when nothing is found or PATH is unset.
std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Starts the program with these arguments; with stdinPipe, its standard input is a new pipe whose
// writing end is returned there.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int* stdinPipe) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (stdinPipe) {
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // The child must not keep the writing end, or its standard input would never end when the
    // recorder closes the pipe.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (stdinPipe) {
    // Once the parent's copy of the reading end is closed, a dead encoder leaves no reader, and
    // the next write fails instead of blocking.
    close(fds[0]);
    if (rc != 0) close(fds[1]);
    else *stdinPipe = fds[1];
  }
  return rc == 0 ? pid : -1;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A pipe may take a frame in pieces, so this loops until none is left; an encoder that falls
// behind holds up the caller here. After a failure nothing more is sent, for the rest of the
// recording.
void WriteAll(const uint8_t* bytes, size_t count) {
  while (count > 0 && !video.writeFailed) {
    ssize_t n = write(video.pipe, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      video.writeFailed = true;
      return;
    }
    bytes += n;
    count -= size_t(n);
  }
}

// Every retrace is one video frame; text mode shows as black.
void OnRetrace(void* /*one recorder*/, platform::Nanos) {
  // The listener stays registered after VideoRecorderStop, so this test is what keeps later
  // retraces out.
  if (!video.recording) return;
  if (platform::VgaMode() == platform::kGraphicsMode) {
    const platform::Dac& dac = platform::VgaDac();
    const uint8_t* pixels = platform::RealPtr(platform::kVideoMemory);
    for (uint32_t i = 0; i < platform::kScreenBytes; ++i) {
      // A pixel is an index into the DAC's colour triples: value 5 reads entries 15 to 17. The
      // mask keeps each level within 0 to 63 for the table lookup.
      for (int c = 0; c < 3; ++c) video.rgb[i * 3 + c] = kDacTo8Bit[dac[pixels[i] * 3 + c] & 63];
    }
  } else {
    // The raw stream has no timestamps, so leaving out a frame would shorten the pictures against
    // the sound.
    video.rgb.fill(0);
  }
  WriteAll(video.rgb.data(), video.rgb.size());
}

void OnSound(void* /*one recorder*/, const int16_t* frames, uint32_t count, uint32_t rate) {
  if (!video.recording || !video.sound) return;
  if (video.soundRate == 0) video.soundRate = rate;
  if (std::fwrite(frames, sizeof(int16_t) * 2, count, video.sound) != count) video.writeFailed = true;
}

}  // namespace

bool VideoRecorderStart(const std::string& path, std::string& error) {
  std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    error = "ffmpeg is not installed: install it (for example apt-get install ffmpeg) to record video";
    return false;
  }
  char workTemplate[] = "/tmp/quorv-video-XXXXXX";
  if (!mkdtemp(workTemplate)) {
    error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
    return false;
  }
  if (!videoOutput.Open(path, error)) {
    std::filesystem::remove_all(workTemplate);
    return false;
  }
  video = VideoState{};
  video.path = path;
  video.workDir = workTemplate;
  video.sound = std::fopen((video.workDir / "sound.raw").c_str(), "wb");
  std::signal(SIGPIPE, SIG_IGN);  // a dead encoder shows as a failed write, not a killed show
  // ffmpeg cuts the pipe's bytes into pictures by size alone, so each frame sent must be exactly
  // 320 x 200 x 3 = 192000 bytes. FFV1 is lossless, which leaves any loss of quality to the final
  // pass.
  video.encoder = Spawn(ffmpeg,
                        {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pixel_format", "rgb24",
                         "-video_size", "320x200", "-framerate", kFrameRate, "-i", "pipe:0", "-c:v", "ffv1",
                         (video.workDir / "pictures.mkv").string()},
                        &video.pipe);
  if (!video.sound || video.encoder < 0) {
    error = "cannot start " + ffmpeg;
    if (video.sound) std::fclose(video.sound);
    std::filesystem::remove_all(video.workDir);
    videoOutput.Abandon();
    return false;
  }
  video.recording = true;
  platform::AddRetraceListener(OnRetrace, nullptr);
  platform::AddSoundSink(OnSound, nullptr);
  return true;
}

bool VideoRecorderStop(std::string& error) {
  if (!video.recording) return true;
  video.recording = false;
  platform::RemoveSoundSink(OnSound, nullptr);
  // Closing the pipe is what tells the encoder its input has ended; waiting for it before that
  // would never return. The fclose after it flushes buffered samples before the second ffmpeg
  // reads them.
  close(video.pipe);
  std::fclose(video.sound);
  // Succeeded stands first so that the encoder is waited for even when a write has failed.
  bool ok = Succeeded(video.encoder) && !video.writeFailed;
  if (ok) {
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y"};
    // Raw samples carry no header, so their format, rate and channel count must stand before their
    // -i. A rate still at 0 means no sound came, and the video is made without a sound input.
    if (video.soundRate > 0) {
      args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(video.soundRate), "-ac", "2", "-i",
                               (video.workDir / "sound.raw").string()});
    }
    args.insert(args.end(), {"-i", (video.workDir / "pictures.mkv").string(), "-vf", kPictureScale,
                             "-pix_fmt", "yuv420p", videoOutput.WritePath()});
    pid_t mux = Spawn(FindOnPath("ffmpeg"), args, nullptr);
    ok = mux >= 0 && Succeeded(mux);
  }
  std::filesystem::remove_all(video.workDir);
  if (!ok) {
    error = "ffmpeg could not write " + video.path;
    videoOutput.Abandon();
    return false;
  }
  return videoOutput.Commit(error);
}

}  // namespace host
