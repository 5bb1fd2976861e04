// Running zrvplay as a user would, in a directory of the test's own, and reading what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_file.h"

namespace zrvtest {

namespace fs = std::filesystem;

const std::string kCorpus = QUORV_CORPUS_DIR;
const std::string kJuho = kCorpus + "/juho-ihana_paiva.xm";

struct Result {
  int code;
  std::string out, err;
};

inline std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Samples above 1000 in size among the 16-bit little-endian ones in bytes, from byte `from` on.
inline size_t LoudSamples(const std::string& bytes, size_t from = 0) {
  size_t loud = 0;
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    int16_t v = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    loud += v > 1000 || v < -1000;
  }
  return loud;
}

struct Sound {
  bool read = false;
  int rate = 0, channels = 0, format = 0;
  sf_count_t frames = 0;
  std::vector<int16_t> samples;
};

inline Sound ReadSound(const fs::path& path) {
  Sound s;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return s;
  s.read = true;
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.format = info.format;
  s.frames = info.frames;
  s.samples.resize(size_t(info.frames * info.channels));
  sf_readf_short(f, s.samples.data(), info.frames);
  sf_close(f);
  return s;
}

// Files in a directory of the test's own, removed after it.
class ZrvplayRun : public ::testing::Test {
 protected:

  // Runs zrvplay with arguments (a shell word list) and no BLASTER of the host's: the machine sets
  // one; environment: NAME=VALUE words to set. Standard input is the file input, or empty.
  Result Run(const std::string& args, const std::string& input = "/dev/null", const std::string& environment = "") {
    std::string command = "env -u BLASTER -u QUORV_MACHINE " + environment + " " + std::string(ZRVPLAY) + " " + args + " >" +
                          (dir / "out").string() + " 2>" + (dir / "err").string() + " <" + input;
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
  }

  testfiles::ScratchDir scratch_{"zrvplay"};
  fs::path dir = scratch_.Path();
};

}  // namespace zrvtest
