// zrvplay playing a file's instruments from MIDI: renders from a file of timed bytes, the single
// key of a sample file, and the refusals of what cannot work.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = QUORV_CORPUS_DIR;
const std::string kJuho = kCorpus + "/juho-ihana_paiva.xm";

// Two instruments of the song, running status, the volume controller and the pedal.
constexpr const char* kTake =
    "0    C0 00\n"
    "10   90 3C 64 40 64\n"
    "500  80 3C 00 40 00\n"
    "600  C0 03\n"
    "610  90 43 7F\n"
    "900  B0 07 40\n"
    "1000 B0 40 7F\n"
    "1100 80 43 00\n"
    "1600 B0 40 00\n"
    "2000\n";

struct Result {
  int code;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// 16-bit samples of a WAV file above 1000 in size.
size_t Loud(const std::string& wav) {
  size_t n = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    int16_t v = int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8);
    n += v > 1000 || v < -1000;
  }
  return n;
}

class ZrvplayMidi : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir / "take.txt") << kTake; }

  Result Run(const std::string& args) {
    std::string command = "env -u BLASTER -u QUORV_MACHINE " + std::string(ZRVPLAY) + " " + args + " >/dev/null 2>" +
                          (dir / "err").string() + " </dev/null";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "err")};
  }

  testfiles::ScratchDir scratch_{"zrvplay-midi"};
  fs::path dir = scratch_.Path();
};

TEST_F(ZrvplayMidi, ARenderFromAMidiFileIsTheSameOnEveryRunAndStore) {
  std::vector<std::string> renders;
  for (const char* machine : {"card=sb16", "card=sb16", "card=sb16,xms=0"}) {
    fs::path out = dir / "take.wav";
    Result r = Run("--machine " + std::string(machine) + " --midi-file " + (dir / "take.txt").string() + " -o " +
                   out.string() + " " + kJuho);
    ASSERT_EQ(r.code, 0) << r.err;
    renders.push_back(Slurp(out));
  }
  const std::string& wav = renders[0];
  const size_t frames = (wav.size() - 44) / 4;
  EXPECT_GT(frames, 2u * 44100);  // the take's 2 seconds, then the stop
  EXPECT_LT(frames, 4u * 44100);
  EXPECT_GT(Loud(wav), 44100u);
  EXPECT_EQ(renders[1], wav);
  EXPECT_EQ(renders[2], wav);
}

// Without a MIDI source a sample file plays its key once, on any card: the render lasts as long as
// the sample does at its own rate.
TEST_F(ZrvplayMidi, ASampleFilePlaysItsKeyOnceOnAnyCard) {
  struct Case {
    const char* file;
    const char* machine;
    double sampleSeconds;  // its length at its C4 speed
  };
  for (const Case& c : {Case{"blip8.wav", "card=sb16", 3800 / 16000.0}, Case{"blip.wav", "card=sb16", 3800 / 16000.0},
                        Case{"blip.wav", "card=sbpro", 3800 / 16000.0}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.machine);
    fs::path out = dir / "blip.wav";
    Result r = Run("--machine " + std::string(c.machine) + " --mode 3 --rate 22050 -o " + out.string() + " " +
                   kCorpus + "/" + c.file);
    if (r.code != 0) {
      ADD_FAILURE() << "exit " << r.code << ": " << r.err;
      continue;
    }
    const std::string wav = Slurp(out);
    const bool wide = std::string(c.machine) == "card=sb16";
    const size_t frames = (wav.size() - 44) / (wide ? 2 : 1);
    const uint32_t rate = uint8_t(wav[24]) | uint8_t(wav[25]) << 8 | uint32_t(uint8_t(wav[26])) << 16;
    EXPECT_NEAR(double(frames), c.sampleSeconds * rate, 128);  // a few blocks of the mixer at most
    if (wide) {
      EXPECT_GT(Loud(wav), 100u);
    }
  }
}

TEST_F(ZrvplayMidi, WhatCannotWorkIsRefused) {
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const std::string take = (dir / "take.txt").string();
  const std::string out = (dir / "x.wav").string();
  std::ofstream(dir / "bad.txt") << "0 90 3C\n10 90 3C 1FF\n";
  for (const Case& c : {
           Case{"--midi -o " + out + " " + kJuho, 64,
                "zrvplay: --midi plays live; a render takes its notes from --midi-file\n"},
           Case{"--midi-file " + take + " --trace " + kJuho, 64, "--trace follows the song's rows"},
           Case{"--midi --midi-file " + take + " " + kJuho, 64, "excludes"},
           Case{"--midi-file " + (dir / "bad.txt").string() + " -o " + out + " " + kJuho, 64,
                "bad.txt: line 2: \"1FF\" is not a byte in hexadecimal\n"},
           Case{"--machine card=sbpro --midi-file " + take + " -o " + out + " " + kJuho, 64,
                "zrvplay: MIDI input needs the MPU-401 of a Sound Blaster 16 (--machine card=sb16)\n"},
       }) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Where the machine has no ALSA sequencer (containers, CI) the port cannot be opened: one line, and
// the exit code of an unavailable service.
TEST_F(ZrvplayMidi, WithoutASequencerMidiInputSaysSoInOneLine) {
  if (fs::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
  Result r = Run("--midi " + kJuho);
  EXPECT_EQ(r.code, 69);
  EXPECT_EQ(r.err.rfind("zrvplay: --midi: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
