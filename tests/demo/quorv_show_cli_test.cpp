// quorv as users call it for the show: the trace, the recorders, the answers on stdin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
};

class QuorvShowCli : public ::testing::Test {
 protected:

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs quorv with the answer on stdin; stdout and stderr kept apart.
  Outcome Quorv(const std::string& answer, const std::string& arguments, const std::string& env = "") {
    std::ofstream(dir / "answer") << answer << "\n";
    std::string command = env + " " + QUORV_BINARY + " " + arguments + " < " + (dir / "answer").string() +
                          " > " + (dir / "out").string() + " 2> " + (dir / "err").string();
    Outcome run;
    int status = std::system(command.c_str());
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Read(dir / "out");
    run.err = Read(dir / "err");
    return run;
  }
  // Runs quorv with stdout and stderr on a terminal of its own (a pseudo-terminal whose other end
  // the test reads) and the answer on stdin; out is what the terminal received.
  Outcome QuorvOnTerminal(const std::string& answer, const std::vector<std::string>& arguments) {
    Outcome run;
    std::ofstream(dir / "answer") << answer << "\n";
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return run;
    std::vector<char*> argv{const_cast<char*>(QUORV_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string side = ptsname(terminal);
    std::string input = (dir / "answer").string();
    pid_t child = fork();
    if (child == 0) {
      int screen = open(side.c_str(), O_RDWR | O_NOCTTY);
      int in = open(input.c_str(), O_RDONLY);
      if (screen < 0 || in < 0) _exit(127);
      dup2(in, 0);
      dup2(screen, 1);
      dup2(screen, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Read while it runs, so that a full terminal never stops it; the end of its output comes as
    // EIO once no process holds the other side any more.
    char chunk[4096];
    for (;;) {
      ssize_t n = read(terminal, chunk, sizeof chunk);
      if (n > 0) run.out.append(chunk, size_t(n));
      else if (n < 0 && errno == EINTR) continue;
      else break;
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  testfiles::ScratchDir scratch_{"quorv-show-cli"};
  fs::path dir = scratch_.Path();
};

// The progress lines in a terminal's transcript, in order, with what came after the last one.
struct ProgressLines {
  std::vector<std::string> lines;
  std::string after;
};
ProgressLines FindProgressLines(const std::string& transcript) {
  ProgressLines found;
  const std::regex line(R"(\rquorv: recording [^\r\n]*)");
  auto last = transcript.cbegin();
  for (std::sregex_iterator it(transcript.begin(), transcript.end(), line), end; it != end; ++it) {
    found.lines.push_back(it->str().substr(1));
    last = transcript.cbegin() + it->position() + it->length();
  }
  found.after.assign(last, transcript.cend());
  return found;
}

// What clears a line of that many characters and returns to its start.
std::string Cleared(size_t chars) {
  std::string blank(chars + 2, ' ');
  blank.front() = blank.back() = '\r';
  return blank;
}

TEST_F(QuorvShowCli, TraceGivesARowLineAtEachRowStartAndTheExit) {
  Outcome run = Quorv("1", "--headless --trace --esc-at 25");
  EXPECT_EQ(run.code, 0);
  std::istringstream lines(run.err);
  std::string line;
  std::vector<std::string> seen;
  const std::regex rowLine(R"((\d+) row (\d+) ([a-z]+))");
  std::smatch m;
  long last = -1;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, rowLine)) {
      EXPECT_GE(std::stol(m[1]), last);
      last = std::stol(m[1]);
      seen.push_back(m[2].str() + " " + m[3].str());
    } else {
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d+ exit 0)"))) << line;
      EXPECT_GE(std::stol(line), 25000);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 logo", "2 presents", "3 reveal", "4 title", "5 flames"}));
}

TEST_F(QuorvShowCli, TheWholeShowRendersTheSameTwiceWithItsSoundAndAFrameOfEachScene) {
  // One shot in every row, by the trace of the generated song.
  const char* shots = "0.5,4,8.5,15,40,75,100,120,140,158,170,185,200,210";
  for (const char* run : {"a", "b"}) {
    fs::path frames = dir / (std::string("frames-") + run);
    Outcome o = Quorv("1", std::string("--headless --wav ") + (dir / run).string() + ".wav --frames " +
                               frames.string() + " --shots " + shots);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator{}), 14);
  }
  std::string a = Read(dir / "a.wav");
  EXPECT_GT(a.size(), 200u * 44100 * 4);  // the whole song, more than 200 s of 16-bit stereo
  EXPECT_EQ(a, Read(dir / "b.wav"));
  for (const auto& entry : fs::directory_iterator(dir / "frames-a")) {
    EXPECT_EQ(Read(entry.path()), Read(dir / "frames-b" / entry.path().filename())) << entry.path();
  }
}

TEST_F(QuorvShowCli, VideoWithoutFfmpegSaysSoInOneLine) {
  Outcome run = Quorv("1", "--headless --video " + (dir / "show.mp4").string(), "PATH=/nonexistent");
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "quorv: ffmpeg is not installed: install it (for example apt-get install ffmpeg) to record video\n");
}

// With ffmpeg present (scripts/setup installs it): a file with the show's pictures at the
// retrace rate and its sound, as ffprobe reads them.
TEST_F(QuorvShowCli, VideoHoldsThePicturesAndTheSound) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  fs::path video = dir / "show.mp4";
  Outcome run = Quorv("1", "--headless --esc-at 3 --video " + video.string());
  ASSERT_EQ(run.code, 0) << run.err;
  std::string probe = "ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate,sample_rate,"
                      "channels,duration -of compact=nokey=0 " + video.string() + " > " + (dir / "probe").string();
  ASSERT_EQ(std::system(probe.c_str()), 0);
  std::string streams = Read(dir / "probe");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(streams, m, std::regex(R"(codec_type=video\|width=640\|height=480\|r_frame_rate=(\d+)/(\d+)\|duration=([0-9.]+))")))
      << streams;
  EXPECT_NEAR(std::stod(m[1]) / std::stod(m[2]), 70.086, 0.001);  // one picture per retrace
  EXPECT_GE(std::stod(m[3]), 3.0);
  ASSERT_TRUE(std::regex_search(streams, m, std::regex(R"(codec_type=audio\|sample_rate=44100\|channels=2\|r_frame_rate=0/0\|duration=([0-9.]+))")))
      << streams;
  EXPECT_GE(std::stod(m[1]), 3.0);
}

// Without --headless and without a display: one line says so, and the run is the headless one,
// in virtual time and without a sound device, so its recording matches a --headless run's.
TEST_F(QuorvShowCli, WithoutADisplayItSaysSoInOneLineAndRunsHeadless) {
  const std::string recording = "--esc-at 2 --wav ";
  Outcome headless = Quorv("1", "--headless " + recording + (dir / "headless.wav").string());
  ASSERT_EQ(headless.code, 0) << headless.err;
  struct Case {
    const char* env;
    const char* line;  // a regular expression for the whole of stderr
  };
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       R"(quorv: no display \(neither DISPLAY nor WAYLAND_DISPLAY is set\); running headless\n)"},
      {"SDL_VIDEODRIVER=nosuchdriver", R"(quorv: cannot open a window: [^\n]*; running headless\n)"},
  };
  for (const Case& c : cases) {
    fs::path wav = dir / "without-display.wav";
    Outcome run = Quorv("1", recording + wav.string(), c.env);
    EXPECT_EQ(run.code, 0) << c.env;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.line))) << c.env << ": " << run.err;
    EXPECT_NE(run.out.find("Kervol/Zeltaron"), std::string::npos) << c.env;
    EXPECT_EQ(Read(wav), Read(dir / "headless.wav")) << c.env;
    fs::remove(wav);
  }
}

// The recording has the channels the chosen quality plays: the mono choices one, holding the
// sound both sides of the stereo file had.
TEST_F(QuorvShowCli, EachQualityIsRecordedInTheChannelsItPlays) {
  struct Case {
    const char* answer;
    int channels;
  };
  for (const Case& c : {Case{"0", 2}, Case{"1", 2}, Case{"2", 1}, Case{"3", 1}}) {
    SCOPED_TRACE(c.answer);
    const fs::path wav = dir / (std::string("choice") + c.answer + ".wav");
    Outcome run = Quorv(c.answer, "--headless --esc-at 3 --wav " + wav.string());
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string bytes = Read(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(uint8_t(bytes[22]), c.channels);                        // the format's channels
    EXPECT_EQ(uint8_t(bytes[34]), 16);                                // bits a sample
    EXPECT_EQ(uint8_t(bytes[32]), 2 * c.channels);                    // bytes a frame
    EXPECT_EQ(bytes.substr(36, 4), "data");
    const size_t frames = (bytes.size() - 44) / size_t(2 * c.channels);
    EXPECT_GT(frames, 44100u);
    size_t loud = 0;  // the song is heard in the first channel
    for (size_t f = 0; f < frames; ++f) {
      const int16_t v = int16_t(uint8_t(bytes[44 + 2 * c.channels * f]) | uint8_t(bytes[45 + 2 * c.channels * f]) << 8);
      loud += v > 1000 || v < -1000;
    }
    EXPECT_GT(loud, 1000u);
  }
}

// A data file that is missing or damaged is named: the song on stderr beside the player's message
// on the console (the show still ends with its credits and 0), a picture on the console with the
// DOS error as exit code.
TEST_F(QuorvShowCli, AMissingOrDamagedDataFileIsNamed) {
  const fs::path song = fs::path(QUORV_DATA_DIR) / "demomus.xm";
  struct Case {
    const char* name;
    std::string songBytes;  // "" leaves the song out
    int code;
    std::string err, out;
  };
  const std::string junk = "not a module at all\n";
  const Case cases[] = {
      {"no-song", "", 0, "demomus.xm: Error 2 : File not found\n", "\nError 2 : File not found\n"},
      {"junk-song", junk, 0, "demomus.xm: Error 24 : Unknown file type\n", "\nError 24 : Unknown file type\n"},
      {"no-pictures", Read(song), 2, "", "Cannot read picture dm-zelta.pcx: file not found.\n"},
  };
  for (const Case& c : cases) {
    fs::path data = dir / c.name;
    fs::create_directories(data);
    if (!c.songBytes.empty()) std::ofstream(data / "demomus.xm", std::ios::binary) << c.songBytes;
    Outcome run = Quorv("1", "--headless --data " + data.string());
    EXPECT_EQ(run.code, c.code) << c.name;
    EXPECT_EQ(run.err, c.err.empty() ? "" : "quorv: " + (data / c.err).string()) << c.name;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << c.name << ": " << run.out;
  }
}

// A long headless recording counts its virtual seconds on a terminal, once a second, against the
// run's length (the scene's, the time of --esc-at or the song's last timeline order), and clears
// the line before other text and at the end. Into a file it writes nothing.
TEST_F(QuorvShowCli, AHeadlessRecordingShowsItsProgressOnATerminalOnly) {
  fs::path frames = dir / "frames";
  std::vector<std::string> scene{"--headless", "--scene", "wire", "--seconds", "3", "--frames", frames.string()};
  Outcome run = QuorvOnTerminal("", scene);
  ASSERT_EQ(run.code, 0) << run.out;
  ProgressLines progress = FindProgressLines(run.out);
  EXPECT_EQ(progress.lines, (std::vector<std::string>{
                                "quorv: recording 0 s of about 3 s (0 %)", "quorv: recording 1 s of about 3 s (33 %)",
                                "quorv: recording 2 s of about 3 s (66 %)", "quorv: recording 3 s of about 3 s (100 %)"}))
      << run.out;
  EXPECT_EQ(progress.after, Cleared(progress.lines.back().size()));

  std::string argumentLine;
  for (const std::string& argument : scene) argumentLine += " " + argument;
  Outcome intoAFile = Quorv("", argumentLine);
  EXPECT_EQ(intoAFile.code, 0);
  EXPECT_EQ(intoAFile.err, "");

  run = QuorvOnTerminal("1", {"--headless", "--esc-at", "2.5", "--frames", frames.string()});
  ASSERT_EQ(run.code, 0) << run.out;
  progress = FindProgressLines(run.out);
  ASSERT_EQ(progress.lines.size(), 3u) << run.out;
  EXPECT_EQ(progress.lines.back(), "quorv: recording 2 s of about 3 s (80 %)");
  EXPECT_EQ(progress.after.rfind(Cleared(progress.lines.back().size()) + "Special thanx to:", 0), 0u) << "the credits share the progress line";
  EXPECT_LT(run.out.find("lculos...\r"), run.out.find("\rquorv: recording")) << "drawn within the console's text";
}

// The hidden files in a folder: temporaries left behind.
std::vector<std::string> HiddenFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(".")) found.push_back(e.path().filename().string());
  }
  return found;
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}

// The recordings replace their targets only with what a show played: one that never starts leaves them.
TEST_F(QuorvShowCli, AShowThatDoesNotStartLeavesTheRecordingsAsTheyWere) {
  std::ofstream(dir / "show.wav") << "an older take";
  Outcome run = Quorv("99", "--headless --wav " + (dir / "show.wav").string());
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Read(dir / "show.wav"), "an older take");
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
}

// SIGTERM ends the show as Esc would: the sound file is complete up to there, under its own name,
// and no frame or recording is left half-written.
TEST_F(QuorvShowCli, AStopSignalEndsTheShowWithItsRecordingsFinished) {
  std::ofstream(dir / "answer") << "1\n";
  const fs::path frames = dir / "frames";
  const std::string command = std::string("exec ") + QUORV_BINARY + " --headless --wav " + (dir / "show.wav").string() +
                              " --frames " + frames.string() + " < " + (dir / "answer").string() + " > /dev/null 2> " +
                              (dir / "err").string();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool recording = false;  // the show's sound has begun under its temporary name
  for (int i = 0; i < 4000 && !recording; ++i) {
    for (const std::string& name : HiddenFiles(dir)) {
      std::error_code ec;
      if (name.ends_with(".wav") && fs::file_size(dir / name, ec) > (1u << 20)) recording = true;
    }
    if (!recording) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(recording);  // the signal is sent anyway, so that no show is left running
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 143) << Read(dir / "err");
  const std::string wav = Read(dir / "show.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_LT(wav.size(), 200u * 44100 * 4) << "the whole show played";
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
  EXPECT_EQ(HiddenFiles(frames), std::vector<std::string>{});
  EXPECT_FALSE(fs::is_empty(frames));
}

// Over the whole show the length known at the start is the song's time to the last timeline
// order: the show ends a moment later, after the last fade.
TEST_F(QuorvShowCli, TheProgressOfTheWholeShowIsMeasuredAgainstItsLength) {
  Outcome traced = Quorv("1", "--headless --trace");
  ASSERT_EQ(traced.code, 0) << traced.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(traced.err, m, std::regex(R"((\d+) exit 0)"))) << traced.err;
  const double showSeconds = std::stod(m[1]) / 1000;

  Outcome run = QuorvOnTerminal("1", {"--headless", "--frames", (dir / "frames").string(), "--shots", "1"});
  ASSERT_EQ(run.code, 0) << run.out;
  ProgressLines progress = FindProgressLines(run.out);
  ASSERT_FALSE(progress.lines.empty()) << run.out;
  ASSERT_TRUE(std::regex_match(progress.lines.back(), m, std::regex(R"(quorv: recording (\d+) s of about \1 s \(100 %\))")))
      << progress.lines.back();
  EXPECT_NEAR(std::stod(m[1]), showSeconds, 3);
  EXPECT_GE(progress.lines.size(), size_t(showSeconds)) << "not a line for every second";
}

}  // namespace
