// What zrvplay writes: exactly what the card plays, and never at the cost of a file that was there.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <thread>

#include "tests/zrvplay/run.h"

namespace {

using namespace zrvtest;
using ZrvplayOutput = ZrvplayRun;

// Runs zrvplay as a separate process and judges it by its exit code, its messages and the files it
// leaves in the test's own directory. Failed loads and refused arguments must leave existing files
// alone, while successful renders are read back and checked for format, length and samples. Most
// tests go through Run, whose captured output lands in that same directory and so shows up in
// listings. The signal test needs a process it can interrupt, so it starts one with Spawn, waits
// on its growing temporary file and only then sends the signal.
const std::string kTdz3 = kCorpus + "/tdz3.mod";

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list, which must itself be in sorted order.
std::vector<fs::path> Listing(const fs::path& dir) {
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The rate zrvplay said it plays, or the one asked for when it said nothing.
int PlayedRate(const std::string& err, int asked) {
  // A message containing "playing 43478 Hz" gives 43478; with no such message the card is taken to
  // have met the requested rate.
  std::smatch m;
  return std::regex_search(err, m, std::regex("playing (\\d+) Hz")) ? std::stoi(m[1]) : asked;
}

TEST_F(ZrvplayOutput, AFailedLoadLeavesTheOutputAsItWas) {
  const std::string kept = "RIFF and some bytes that are not a render\n";
  std::ofstream(dir / "keep.wav", std::ios::binary) << kept;
  // Opening and closing the stream without writing leaves a file of zero bytes, a different case
  // from the text that is no module.
  std::ofstream(dir / "empty.xm").close();
  std::ofstream(dir / "notes.txt") << "not a module";
  struct Case {
    std::string args;
    int code;
  };
  for (const Case& c : {Case{(dir / "empty.xm").string(), 24}, Case{(dir / "notes.txt").string(), 24},
                        Case{(dir / "missing.xm").string(), 2}, Case{"--machine card=none " + kTdz3, 11},
                        Case{"--machine card=sb17 " + kTdz3, 64}}) {
    SCOPED_TRACE(c.args);
    Result r = Run("-o " + (dir / "keep.wav").string() + " " + c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(Slurp(dir / "keep.wav"), kept);
    // The exact listing also catches a leftover temporary file; "err" and "out" belong in it
    // because Run redirects into this directory.
    EXPECT_EQ(Listing(dir), (std::vector<fs::path>{"empty.xm", "err", "keep.wav", "notes.txt", "out"}));
  }
}

// The same file is named in four ways: directly, through dot segments, by symlink and by hard
// link. A hard link has a resolved path of its own, so comparing paths alone would miss it; the
// files' identity has to be compared.
TEST_F(ZrvplayOutput, TheFileBeingPlayedIsNeverTheOutput) {
  fs::create_directories(dir / "sub");
  fs::copy_file(kCorpus + "/blip.wav", dir / "sub/in.wav");
  fs::create_symlink(dir / "sub/in.wav", dir / "link.wav");
  fs::create_hard_link(dir / "sub/in.wav", dir / "hard.wav");
  const std::string original = Slurp(dir / "sub/in.wav");
  const std::string in = (dir / "sub/in.wav").string();
  for (const std::string& out : {in, (dir / "sub/../sub/./in.wav").string(), (dir / "link.wav").string(),
                                 (dir / "hard.wav").string()}) {
    SCOPED_TRACE(out);
    Result r = Run("-o " + out + " " + in);
    EXPECT_EQ(r.code, 64);
    EXPECT_NE(r.err.find("is the file to be played"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir / "sub/in.wav"), original);
  }
  EXPECT_EQ(Run("-o " + in + " " + (dir / "link.wav").string()).code, 64);  // the other way round
}

// A symlinked output stays a link; the file it points to gets the render.
TEST_F(ZrvplayOutput, ASymlinkedOutputReplacesTheFileItPointsTo) {
  fs::create_directories(dir / "renders");
  std::ofstream(dir / "renders/take.wav") << "an older take";
  // The link's target is relative, so it resolves from the link's own directory and not from the
  // working directory of the test.
  fs::create_symlink("renders/take.wav", dir / "latest.wav");
  Result r = Run("-o " + (dir / "latest.wav").string() + " " + kTdz3);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "latest.wav"));
  Sound s = ReadSound(dir / "renders/take.wav");
  EXPECT_TRUE(s.read);
  EXPECT_GT(s.frames, 7 * 44100);
  EXPECT_EQ(Listing(dir / "renders"), std::vector<fs::path>{"take.wav"});  // no temporary file left
}

// The shell's exec keeps the process id across the change of program, and env does the same when
// it starts zrvplay. The returned pid is therefore zrvplay's own, and a signal sent to it does not
// stop at a shell in between. The caller must collect the child with waitpid.
pid_t Spawn(const std::string& command) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The render's temporary file beside its target (hidden, keeping the extension), once it holds
// some frames.
bool WaitForFrames(const fs::path& dir, uintmax_t bytes) {
  for (int i = 0; i < 2000; ++i) {
    for (const auto& e : fs::directory_iterator(dir)) {
      std::error_code ec;
      const std::string name = e.path().filename().string();
      if (name.starts_with(".song-") && name.ends_with(".wav") && fs::file_size(e.path(), ec) > bytes) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(ZrvplayOutput, AStopSignalEndsTheRenderWithAValidShorterFile) {
  struct Case {
    int signal, code;
  };
  // The expected codes follow the shell's convention of 128 plus the signal number: SIGINT is 2,
  // hence 130.
  for (Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    fs::path out = dir / "song.wav";
    const std::string args = " --mode 3 --rate 8000 " + kCorpus + "/ponylips.mod";
    pid_t pid = Spawn("env -u BLASTER -u QUORV_MACHINE " + std::string(ZRVPLAY) +
                      " --repeat -1 --max-seconds 86400 -q -o " + out.string() + args + " 2>/dev/null");
    EXPECT_TRUE(WaitForFrames(dir, 1 << 20));  // the signal is sent anyway, so that no render is left running
    kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by the signal's default action does not count as exited, so passing this
    // check means zrvplay handled the signal and ended by itself.
    if (!WIFEXITED(status)) {
      ADD_FAILURE() << "the render did not exit by itself: status " << status;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    Sound cut = ReadSound(out);
    if (!cut.read) {
      ADD_FAILURE() << "the cut file does not read";
      continue;
    }
    EXPECT_EQ(cut.channels, 1);
    // Mode 3 on the default card writes 16-bit mono, two bytes a frame, so the 1 MiB waited for is
    // about 524288 frames, or 65 seconds at 8000 Hz.
    EXPECT_GT(cut.frames, (1 << 20) / 2);
    EXPECT_LT(cut.frames, 86400LL * 8000);
    EXPECT_EQ(fs::file_size(out), 44 + 2 * uintmax_t(cut.frames));  // the header tells every frame written
    // They are the frames a render of that length gives.
    char seconds[32];
    // One frame at 8000 Hz lasts 0.000125 s, so six decimals are enough to name the exact frame:
    // 600001 frames become 75.000125.
    std::snprintf(seconds, sizeof seconds, "%.6f", double(cut.frames) / 8000);
    Result whole = Run("--repeat -1 --max-seconds " + std::string(seconds) + " -o " + (dir / "ref.wav").string() + args);
    if (whole.code != 0) {
      ADD_FAILURE() << "exit " << whole.code << ": " << whole.err;
      continue;
    }
    EXPECT_EQ(ReadSound(dir / "ref.wav").samples, cut.samples);
    // The next signal's render starts without this one's output, so a file found later cannot be a
    // stale one.
    fs::remove(out);
  }
}

// The hidden temporaries beside a target, whatever their name.
std::vector<fs::path> Temporaries(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const fs::path& name : Listing(dir)) {
    if (name.string().starts_with(".")) found.push_back(name);
  }
  return found;
}

// A signal that ends zrvplay its default way takes the unfinished file with it, and leaves what
// the target was.
TEST_F(ZrvplayOutput, ASignalThatEndsTheRenderRemovesItsTemporary) {
  for (int signal : {SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(dir / "song.wav") << "an older take";
    pid_t pid = Spawn("env -u BLASTER -u QUORV_MACHINE " + std::string(ZRVPLAY) +
                      " --repeat -1 --max-seconds 86400 -q --mode 3 --rate 8000 -o " + (dir / "song.wav").string() +
                      " " + kCorpus + "/ponylips.mod 2>/dev/null");
    EXPECT_TRUE(WaitForFrames(dir, 1 << 16));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(Temporaries(dir), std::vector<fs::path>{});
    EXPECT_EQ(Slurp(dir / "song.wav"), "an older take");
  }
}

// Nothing is written to a device or FIFO but the sound: they are written into, never replaced.
TEST_F(ZrvplayOutput, ADeviceOrAFifoBehindALinkIsWrittenIntoWhereItIs) {
  ASSERT_EQ(Run("-o " + (dir / "file.wav").string() + " " + kTdz3).code, 0);
  const Sound file = ReadSound(dir / "file.wav");
  ASSERT_TRUE(file.read);

  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0) << std::strerror(errno);
  fs::create_symlink("fifo", dir / "fifo.wav");
  std::string heard;
  std::thread reader([&] { heard = Slurp(dir / "fifo"); });
  Result r = Run("-o " + (dir / "fifo.wav").string() + " " + kTdz3);
  reader.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  std::ofstream(dir / "heard.wav", std::ios::binary) << heard;
  Sound s = ReadSound(dir / "heard.wav");
  EXPECT_TRUE(s.read);
  EXPECT_EQ(s.samples, file.samples);

  if (geteuid() != 0) GTEST_SKIP() << "making a device node takes root";
  ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  fs::create_symlink("null", dir / "null.wav");
  r = Run("-o " + (dir / "null.wav").string() + " " + kTdz3);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file(dir / "null"));
  EXPECT_TRUE(fs::is_symlink(dir / "null.wav"));
  EXPECT_EQ(Temporaries(dir), std::vector<fs::path>{});
}

// A full disk on stdout, or behind the output's name, is named as the cause.
TEST_F(ZrvplayOutput, AFullOutputIsNamedAndExits74) {
  std::vector<std::string> cases = {"--trace " + kTdz3, "--info " + kTdz3, "-o - " + kTdz3};
  // A node of the scratch folder's own, so that a zrvplay that replaced it would not replace /dev/full.
  if (mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    fs::create_symlink("full", dir / "full.wav");
    cases.push_back("-o " + (dir / "full.wav").string() + " " + kTdz3);
  }
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    std::string command = "env -u BLASTER -u QUORV_MACHINE " + std::string(ZRVPLAY) + " -q " + args +
                          " >/dev/full 2>" + (dir / "err").string() + " </dev/null";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 74) << "status " << status;
    const std::string err = Slurp(dir / "err");
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  }
  if (cases.size() == 3) GTEST_SKIP() << "making a device node takes root: a full device by name was left out";
}

// The sound garbles a terminal: refused before a byte goes to it, as stdout or by name.
TEST_F(ZrvplayOutput, ATerminalIsRefusedBeforeAnythingIsWritten) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string side = ptsname(terminal);
  for (const std::string& redirect : {"-o - " + kTdz3 + " >" + side, "-o " + side + " " + kTdz3 + " >/dev/null"}) {
    SCOPED_TRACE(redirect);
    std::string command = "env -u BLASTER -u QUORV_MACHINE " + std::string(ZRVPLAY) + " " + redirect + " 2>" +
                          (dir / "err").string() + " </dev/null";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 73) << "status " << status;
    EXPECT_NE(Slurp(dir / "err").find("is a terminal"), std::string::npos) << Slurp(dir / "err");
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_LT(read(terminal, &byte, 1), 1);
  }
  close(terminal);
}

// Checked before the module is read: a missing module would be named instead. A directory is
// no refusal: it is the folder of the renders, where nothing is made for a module that fails.
TEST_F(ZrvplayOutput, AnOutputThatIsTheMidiFileIsRefusedAtOnce) {
  const std::string events = "0 90 3C 40\n500 80 3C 00\n";
  std::ofstream(dir / "notes.wav") << events;
  fs::create_directories(dir / "renders.wav");
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  const std::string missing = (dir / "missing.xm").string();
  for (const Case& c : {Case{"--midi-file " + (dir / "notes.wav").string() + " -o " + (dir / "notes.wav").string(), 64,
                             "is the --midi-file"},
                        Case{"-o " + (dir / "renders.wav").string(), 2, "missing.xm: Error 2 : File not found"}}) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args + " " + missing);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(Slurp(dir / "notes.wav"), events);
  EXPECT_TRUE(fs::is_empty(dir / "renders.wav"));
}

// The temporary's name takes a few more characters than the target's: it is cut to fit the folder.
TEST_F(ZrvplayOutput, ATargetNameAsLongAsTheFolderTakesRenders) {
  const fs::path out = dir / (std::string(251, 'n') + ".wav");
  Result r = Run("-o " + out.string() + " " + kTdz3);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NEAR(double(ReadSound(out).frames) / 44100, 7.78, 0.05);
  EXPECT_EQ(Temporaries(dir), std::vector<fs::path>{});
}

TEST_F(ZrvplayOutput, MaxSecondsTakesAboveZeroToADay) {
  fs::path out = dir / "x.wav";
  // The list covers both ends of the range, a value just past a day, and text that is no number.
  // NaN needs its own case because every ordered comparison with it is false, so a check that only
  // rejects too small or too large would let it pass.
  for (const char* bad : {"0", "-1", "nan", "inf", "1e10", "86400.5", "ten"}) {
    SCOPED_TRACE(bad);
    Result r = Run("--max-seconds " + std::string(bad) + " -o " + out.string() + " " + kTdz3);
    EXPECT_EQ(r.code, 64);
    EXPECT_NE(r.err.find("--max-seconds"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  Result cut = Run("--max-seconds 2.5 -o " + out.string() + " " + kTdz3);
  ASSERT_EQ(cut.code, 0) << cut.err;
  EXPECT_NE(cut.err.find("cut at"), std::string::npos) << cut.err;
  EXPECT_EQ(ReadSound(out).frames, 2.5 * 44100);
  // Exactly one day is still accepted, and the song ends long before it, so no message about a cut
  // may appear.
  Result whole = Run("--max-seconds 86400 -o " + out.string() + " " + kTdz3);
  EXPECT_EQ(whole.err, "");
  // One second does cut this song of 7.78 seconds, so the silence here comes from -q.
  EXPECT_EQ(Run("-q --max-seconds 1 -o " + out.string() + " " + kTdz3).err, "");
}

// The file holds what the card plays: a Sound Blaster 16 plays 16 bits in every mode, the cards
// before it 8, and a Sound Blaster 2 only mono.
TEST_F(ZrvplayOutput, TheFileHasTheCardsBitsChannelsAndRate) {
  struct Case {
    const char* machine;
    int mode;
    const char* extension;
    int channels, subtype;
  };
  // Eight-bit samples are unsigned in WAV but signed in FLAC, so the same card gives a different
  // subtype for each extension.
  for (Case c : {Case{"card=sbpro", 0, ".wav", 2, SF_FORMAT_PCM_U8}, Case{"card=sbpro", 2, ".wav", 1, SF_FORMAT_PCM_U8},
                 Case{"card=sbpro", 1, ".wav", 2, SF_FORMAT_PCM_U8}, Case{"card=sb2", 0, ".wav", 1, SF_FORMAT_PCM_U8},
                 Case{"card=sbpro", 2, ".flac", 1, SF_FORMAT_PCM_S8}, Case{"card=sb16", 0, ".wav", 2, SF_FORMAT_PCM_16},
                 Case{"card=sb16", 3, ".flac", 1, SF_FORMAT_PCM_16}}) {
    SCOPED_TRACE(std::string(c.machine) + " mode " + std::to_string(c.mode) + c.extension);
    fs::path out = dir / (std::string("x") + c.extension);
    Result r = Run("--machine " + std::string(c.machine) + " --mode " + std::to_string(c.mode) + " -o " +
                   out.string() + " " + kTdz3);
    if (r.code != 0) {
      ADD_FAILURE() << "exit " << r.code << ": " << r.err;
      continue;
    }
    Sound s = ReadSound(out);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.format & SF_FORMAT_SUBMASK, c.subtype);
    EXPECT_EQ(s.rate, PlayedRate(r.err, 44100));
    // Dividing by the file's own rate makes the expected length the same for every card, whatever
    // rate it really plays.
    EXPECT_NEAR(double(s.frames) / s.rate, 7.78, 0.05);
  }
}

TEST_F(ZrvplayOutput, DashWritesAWavOnStdout) {
  ASSERT_EQ(Run("--mode 3 -o " + (dir / "file.wav").string() + " " + kTdz3).code, 0);
  const Sound file = ReadSound(dir / "file.wav");
  // A pipe cannot be rewound to complete a header, unlike the regular file behind Run's
  // redirection, so both kinds of stdout are tried. The pipeline's status is that of cat; a
  // failure of zrvplay shows only when the piped file is read.
  std::string piped = "env -u BLASTER " + std::string(ZRVPLAY) + " --mode 3 -o - " + kTdz3 + " | cat > " +
                      (dir / "piped.wav").string();
  ASSERT_EQ(std::system(piped.c_str()), 0);
  Result redirected = Run("--mode 3 -o - " + kTdz3);
  ASSERT_EQ(redirected.code, 0) << redirected.err;
  for (const fs::path& p : {dir / "piped.wav", dir / "out"}) {
    SCOPED_TRACE(p.string());
    Sound s = ReadSound(p);
    if (!s.read) {
      ADD_FAILURE() << "it does not read";
      continue;
    }
    EXPECT_EQ(s.rate, file.rate);
    EXPECT_EQ(s.channels, 1);
    // Samples are compared instead of bytes, so the headers are free to differ.
    EXPECT_EQ(s.samples, file.samples);
  }
}

// The loader's name field holds 80 characters; no path a user types is refused for its length.
TEST_F(ZrvplayOutput, AModuleUnderALongPathPlaysAndRenders) {
  // The parts add up to 202 characters even before the scratch directory, yet each name stays
  // below the usual limit of 255 for one path component.
  fs::path folder = dir / std::string(60, 'f') / std::string(40, 'g');
  fs::create_directories(folder);
  fs::path song = folder / (std::string(96, 's') + ".mod");
  fs::copy_file(kTdz3, song);
  ASSERT_GE(song.string().size(), 200u);
  Result info = Run("--info " + song.string());
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("TakeTracker MOD TDZ3"), std::string::npos) << info.out;
  Result render = Run("-o " + (folder / (std::string(90, 'o') + ".wav")).string() + " " + song.string());
  ASSERT_EQ(render.code, 0) << render.err;
  EXPECT_NEAR(double(ReadSound(folder / (std::string(90, 'o') + ".wav")).frames) / 44100, 7.78, 0.05);
  // The dummy driver needs no sound device. timeout sends SIGINT after one second, and
  // --preserve-status passes on zrvplay's own exit code instead of 124; live play ends with 0
  // where an interrupted render gives 130.
  std::string live = "env -u BLASTER SDL_AUDIODRIVER=dummy timeout --preserve-status -s INT 1 " + std::string(ZRVPLAY) +
                     " " + song.string() + " 2>" + (dir / "err").string() + " </dev/null";
  int status = std::system(live.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir / "err");
  EXPECT_EQ(Slurp(dir / "err"), "");
}

}  // namespace
