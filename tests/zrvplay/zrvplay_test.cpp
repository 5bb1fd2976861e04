#include <algorithm>
#include <regex>

#include "tests/zrvplay/run.h"

namespace {

using namespace zrvtest;
using ZrvplayTest = ZrvplayRun;

size_t Loud(const Sound& s) {
  size_t n = 0;
  for (int16_t v : s.samples) n += v > 1000 || v < -1000;
  return n;
}

// ZRV_SIMD caps the mixer's vector level without changing a frame; a value it does not know is named
// in one line and the render goes on at the processor's level.
TEST_F(ZrvplayTest, ZrvSimdChangesNoFrameAndAnUnknownValueIsNamedOnce) {
  const std::string song = kCorpus + "/xyce-dans_la_rue.xm";
  ASSERT_EQ(Run("-q --max-seconds 20 -o " + (dir / "own.wav").string() + " " + song).code, 0);
  const Sound own = ReadSound(dir / "own.wav");
  ASSERT_GT(Loud(own), own.samples.size() / 10);
  for (const std::string level : {"sse2", "avx2", "avx512", "neon"}) {
    SCOPED_TRACE(level);
    const fs::path out = dir / (level + ".wav");
    Result r = Run("-q --max-seconds 20 -o " + out.string() + " " + song, "/dev/null", "ZRV_SIMD=" + level);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadSound(out).samples, own.samples);
    const bool known = level != "neon";
    EXPECT_EQ(r.err, known ? "" : "zrv: ZRV_SIMD=neon is not sse2, avx2 or avx512; ignored\n");
  }
}

TEST_F(ZrvplayTest, RendersOnEveryCardAndSampleStore) {
  struct Case {
    const char* machine;
    int mode, rate;
  };
  std::vector<std::string> stores;
  for (Case c : {Case{"card=sb16", 1, 44100}, Case{"card=sb16,xms=0,ems=4M", 1, 44100},
                 Case{"card=sb16,xms=0", 1, 44100}, Case{"card=sb16,irq=10,hdma=7", 3, 44100},
                 Case{"card=sbpro", 0, 21739}, Case{"card=sbpro,irq=7,dma=3", 2, 43478}, Case{"card=sb2", 0, 43478}}) {
    SCOPED_TRACE(c.machine);
    fs::path out = dir / "out.wav";
    Result r = Run("--machine " + std::string(c.machine) + " --mode " + std::to_string(c.mode) +
                   " --max-seconds 4 -o " + out.string() + " " + kJuho);
    if (r.code != 0) {
      ADD_FAILURE() << "exit " << r.code << ": " << r.err;
      continue;
    }
    Sound s = ReadSound(out);
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_GE(s.frames, 4 * c.rate);
    EXPECT_LT(s.frames, 5 * c.rate);  // then the stop: a fade and the buffer's time
    EXPECT_GT(Loud(s), s.samples.size() / 10);
    if (c.rate == 44100 && c.mode == 1) stores.push_back(Slurp(out));
  }
  ASSERT_EQ(stores.size(), 3u);
  EXPECT_TRUE(stores[0] == stores[1] && stores[1] == stores[2]);  // XMS, EMS, conventional: the same sound
}

// The default machine writes the rate asked for, the whole song long; a named card plays its own.
TEST_F(ZrvplayTest, RendersAtTheRateAskedForUnlessACardIsNamed) {
  const std::string tdz3 = kCorpus + "/tdz3.mod";
  constexpr double kSeconds = 7.782, kTick = 2.5 / 125;  // its duration, at the default tempo throughout
  struct Case {
    std::string machine;
    int asked, written;
  };
  for (const Case& c : {Case{"", 48000, 48000}, Case{"", 96000, 96000}, Case{"", 192000, 192000},
                        Case{"--machine card=sb16", 48000, 46000}}) {
    SCOPED_TRACE(c.machine + " " + std::to_string(c.asked));
    const fs::path out = dir / "rate.wav";
    Result r = Run("-q " + c.machine + " --rate " + std::to_string(c.asked) + " -o " + out.string() + " " + tdz3);
    ASSERT_EQ(r.code, 0) << r.err;
    const Sound s = ReadSound(out);
    EXPECT_EQ(s.rate, c.written);
    EXPECT_NEAR(double(s.frames) / c.written, kSeconds, kTick);
    EXPECT_GT(Loud(s), s.samples.size() / 10);
  }
}

TEST_F(ZrvplayTest, TraceHasOneLinePerRowAndAgreesWithTheRender) {
  Result alone = Run("--trace --max-seconds 10 " + kJuho);
  ASSERT_EQ(alone.code, 0) << alone.err;
  std::istringstream lines(alone.out);
  std::string line;
  std::regex format(R"((\d+) (\d+) (\d+) (\d+) (\d+) (\d+))");
  std::vector<uint64_t> frames;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format)) << line;
    frames.push_back(std::stoull(m[1]));
  }
  ASSERT_GT(frames.size(), 50u);
  // 44099 Hz at tempo 90: 612 passes of 2 frames a tick; speed 6; a tick is processed at the start
  // of the block its last pass falls into.
  EXPECT_EQ(frames[0], (6 * 612 - 1) / 8 * 16);
  EXPECT_EQ(frames[1] - frames[0], 6u * 612 * 2);
  EXPECT_EQ(alone.out.substr(0, alone.out.find('\n')), "7328 0 7 0 6 90");
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);

  Result both = Run("--trace --max-seconds 10 -o " + (dir / "t.flac").string() + " " + kJuho);
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(both.out, alone.out);
  EXPECT_GE(ReadSound(dir / "t.flac").frames, 10 * 44100);
}

TEST_F(ZrvplayTest, TrackerTraceGivesEachRowItsOwnFrame) {
  Result r = Run("--trace --rules tracker --max-seconds 2 " + kJuho);
  ASSERT_EQ(r.code, 0) << r.err;
  // The first row on the first tick; at tempo 90 a tick of 1225 frames (2.5 × 44100 / 90), speed 6.
  EXPECT_EQ(r.out.substr(0, 52), "0 0 7 0 6 90\n7350 0 7 1 6 90\n14700 0 7 2 6 90\n22050 ") << r.out;
}

TEST_F(ZrvplayTest, InfoDescribesTheModuleAndItsStore) {
  Result r = Run("--info " + kJuho);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("channels      4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("title         ihana paiva\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sample store  XMS\n"), std::string::npos) << r.out;
  r = Run("--info --machine card=none,xms=0,ems=4M " + kJuho);  // no card needed to describe a file
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("sample store  EMS\n"), std::string::npos) << r.out;
}

// Over several files, each that cannot be described is named with its error, the others are
// described one after another, and the exit status is the first failure's number.
TEST_F(ZrvplayTest, InfoOverSeveralFilesGoesPastTheBadOnes) {
  std::ofstream(dir / "notes.txt") << "not a module at all";
  const std::string tdz3 = kCorpus + "/tdz3.mod";
  Result r = Run("--info " + (dir / "notes.txt").string() + " " + tdz3 + " " + (dir / "missing.xm").string() + " " + kJuho);
  EXPECT_EQ(r.code, 24);
  EXPECT_EQ(r.err, "zrvplay: " + (dir / "notes.txt").string() + ": Error 24 : Unknown file type\nzrvplay: " +
                       (dir / "missing.xm").string() + ": Error 2 : File not found\n");
  EXPECT_EQ(r.out.rfind("file          " + tdz3 + "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\nfile          " + kJuho + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(Run("--info " + tdz3 + " " + kJuho).code, 0);
}

// Characters shown, not bytes, of UTF-8 text.
size_t Shown(const std::string& text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// A 4-channel MOD of one empty pattern whose first samples have names of code page 437 bytes.
std::vector<uint8_t> ModWithNames(const std::vector<std::string>& names) {
  std::vector<uint8_t> m(1084 + 1024, 0);
  for (size_t i = 0; i < names.size(); ++i) std::copy(names[i].begin(), names[i].end(), m.begin() + 20 + 30 * long(i));
  m[950] = 1;  // song length
  std::copy_n("M.K.", 4, m.begin() + 1080);
  return m;
}

// The sample table shows names in UTF-8, its columns lined up by the characters shown.
TEST_F(ZrvplayTest, InfoLinesUpNamesByTheCharactersShown) {
  const std::vector<uint8_t> mod = ModWithNames({"Caf\x82", "plain", "\xC9\xCD\xCD\xBB box"});
  std::ofstream(dir / "names.mod", std::ios::binary).write(reinterpret_cast<const char*>(mod.data()), long(mod.size()));
  Result r = Run("--info " + (dir / "names.mod").string());
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t table = r.out.find("\n smp  ");
  ASSERT_NE(table, std::string::npos) << r.out;
  std::istringstream lines(r.out.substr(table + 1));
  std::string header, line;
  std::getline(lines, header);
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 31u) << r.out;
  EXPECT_EQ(rows[0].substr(0, 12), "   1  Caf\u00E9 ") << rows[0];
  EXPECT_EQ(rows[2].substr(0, 23), "   3  \u2554\u2550\u2550\u2557 box ") << rows[2];
  for (const std::string& row : rows) EXPECT_EQ(Shown(row), Shown(header)) << row;
}

TEST_F(ZrvplayTest, FailuresExitWithTheirNumberAndMessage) {
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  fs::path out = dir / "x.wav";
  fs::path text = dir / "notes.txt";
  std::ofstream(text) << "not a module at all";
  for (const Case& c : {Case{"-o " + out.string() + " " + text.string(), 24, "Error 24 : Unknown file type\n"},
                        Case{"-o " + out.string() + " " + (dir / "missing.xm").string(), 2, "Error 2 : File not found\n"},
                        Case{"--machine card=none -o " + out.string() + " " + kJuho, 11,
                             "Error 11 : Sound Blaster card not found\n"},
                        Case{"--machine card=sb16,irq=3 -o " + out.string() + " " + kJuho, 12,
                             "Error 12 : Invalid IRQ line\n"},
                        Case{"--machine card=sbpro,heap=40K -o " + out.string() + " " + kJuho, 15,
                             "Error 15 : Insufficient DOS memory, initialization impossible\n"},
                        Case{"-o " + (dir / "x.mp3").string() + " " + kJuho, 73, ".wav or .flac"},
                        Case{"--machine card=sb17 " + kJuho, 64, "invalid machine setting"},
                        Case{"--mode 4 " + kJuho, 64, "--mode"},
                        Case{"--rate 200000 -o " + out.string() + " " + kJuho, 64,
                             "--rate: Value 200000 not in range 8000 to 192000"},
                        Case{"", 64, "FILE is required"}}) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));  // no file is left behind by a failed render
  }
  EXPECT_EQ(Run("--version").out, "zrvplay " QUORV_VERSION_TEXT "\n");
  EXPECT_EQ(Run("--help").code, 0);
}

// Live play through SDL's disk driver, ended by Ctrl+C as a user would: the terminal settles, the
// song fades and the program ends normally with what it played in the driver's file.
TEST_F(ZrvplayTest, PlaysLiveThroughTheSoundDevice) {
  fs::path raw = dir / "live.raw";
  std::string command = "env -u BLASTER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw.string() +
                        " timeout --preserve-status -s INT 1.5 " + std::string(ZRVPLAY) + " " + kJuho + " >" +
                        (dir / "out").string() + " 2>" + (dir / "err").string() + " </dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(dir / "err");
  std::string bytes = Slurp(raw);
  EXPECT_GT(bytes.size(), 4u * 44100 / 4);  // a quarter of a second at least
  EXPECT_GT(LoudSamples(bytes), 0u);
}

// Live play from --start stops by itself at --end, having played those frames of the song.
TEST_F(ZrvplayTest, PlaysLiveFromStartToEnd) {
  const std::string tdz3 = kCorpus + "/tdz3.mod";
  ASSERT_EQ(Run("-q --start 2 --end 3 -o " + (dir / "cut.wav").string() + " " + tdz3).code, 0);
  const Sound cut = ReadSound(dir / "cut.wav");
  ASSERT_EQ(cut.frames, 44100);
  fs::path raw = dir / "live.raw";
  std::string command = "env -u BLASTER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw.string() + " timeout 30 " +
                        std::string(ZRVPLAY) + " --start 2 --end 3 " + tdz3 + " >" + (dir / "out").string() + " 2>" +
                        (dir / "err").string() + " </dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(dir / "err");
  const std::string played = Slurp(raw);
  const std::string expected(reinterpret_cast<const char*>(cut.samples.data()), cut.samples.size() * 2);
  EXPECT_NE(played.find(expected), std::string::npos) << "the second second of the song, whole";
  EXPECT_EQ(LoudSamples(played), LoudSamples(expected)) << "and nothing else of it";
}

// Every corpus file renders to its end; at the lowest rate in mono, since what is tested here is the
// way to the end, and whole songs take long under the sanitizers. Song-end mode 1 ignores backward
// jumps, so songs that loop back (B to an earlier order) end too. zob-the-zob.mod has no sample
// data at all and is silent by right.
TEST_F(ZrvplayTest, EveryLoadedCorpusFileRendersToItsEnd) {
  int rendered = 0;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    fs::path out = dir / "song.wav";
    Result r = Run("--song-end 1 --mode 3 --rate 8000 -o " + out.string() + " " + entry.path().string());
    if (r.code != 0) {
      ADD_FAILURE() << "exit " << r.code << ": " << r.err;
      continue;
    }
    Sound s = ReadSound(out);
    EXPECT_EQ(s.rate, 8000);
    EXPECT_GT(s.frames, 8000 / 5);  // the shortest, blip.wav, lasts 0.24 s
    EXPECT_LT(s.frames, 1200LL * 8000);  // it ended by itself, before the render limit
    if (entry.path().filename() != "zob-the-zob.mod") {
      EXPECT_GT(Loud(s), 0u);
    }
    ++rendered;
  }
  EXPECT_EQ(rendered, 13);
}

}  // namespace
