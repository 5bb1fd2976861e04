// Every corpus song rendered plainly ends where the song does: never at --max-seconds, as long as
// --info says, and as long as openmpt123 plays it where that is installed.
#include <cmath>
#include <map>
#include <regex>

#include "tests/zrvplay/run.h"

namespace {

using namespace zrvtest;
using ZrvplayCorpus = ZrvplayRun;

constexpr double kShortestTickSeconds = 2.5 / 255;  // a tick at the fastest tempo

// Where the two players disagree on a song's length, and why; our loaders' timing rules hold.
const std::map<std::string, std::string> kKnownLengthDifferences = {
    {"tempo.mtm", "its tempo commands (tempos 62 to 255 at speeds 1 to 6) are timed otherwise by openmpt123: "
                  "8.70 s here, 10.89 s there"},
    {"sonic_boom.669", "669 rows at speed 4 play at tempo 75 here, about 4 % faster there: 230.2 s, 221.5 s"},
};

double InfoSeconds(const std::string& info) {
  std::smatch m;
  return std::regex_search(info, m, std::regex("duration +([0-9.]+) s")) ? std::stod(m[1]) : -1;
}

// openmpt123's "Duration...: mm:ss.mmm", or -1 when it cannot say.
double OpenmptSeconds(const fs::path& song, const fs::path& dir) {
  std::string command = "openmpt123 --info " + song.string() + " >" + (dir / "mpt").string() + " 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  std::smatch m;
  std::string text = Slurp(dir / "mpt");
  if (!std::regex_search(text, m, std::regex(R"(Duration\.*: (\d+):(\d+\.\d+))"))) return -1;
  return std::stoi(m[1]) * 60 + std::stod(m[2]);
}

std::vector<fs::path> Songs() {
  std::vector<fs::path> songs;
  for (const auto& e : fs::directory_iterator(kCorpus)) {
    if (e.path().extension() != ".md") songs.push_back(e.path());
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

// At 8000 Hz mono, since whole songs take long under the sanitizers; the length does not depend
// on the rate beyond a frame.
TEST_F(ZrvplayCorpus, EveryRenderEndsWhereTheSongDoesAndAsInfoSays) {
  const std::string options = "--mode 3 --rate 8000 ";
  for (const fs::path& song : Songs()) {
    SCOPED_TRACE(song.filename().string());
    fs::path out = dir / "song.wav";
    Result render = Run(options + "-o " + out.string() + " " + song.string());
    if (render.code != 0) {
      ADD_FAILURE() << "exit " << render.code << ": " << render.err;
      continue;
    }
    EXPECT_EQ(render.err.find("cut at"), std::string::npos) << render.err;
    Sound s = ReadSound(out);
    EXPECT_LT(s.frames, 1200LL * 8000);
    Result info = Run(options + "--info " + song.string());
    if (info.code != 0) {
      ADD_FAILURE() << "exit " << info.code << ": " << info.err;
      continue;
    }
    EXPECT_NEAR(double(s.frames) / s.rate, InfoSeconds(info.out), kShortestTickSeconds);
  }
}

TEST_F(ZrvplayCorpus, LengthsAgreeWithOpenmpt) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 is not installed";
  int compared = 0;
  for (const fs::path& song : Songs()) {
    const std::string name = song.filename().string();
    SCOPED_TRACE(name);
    double theirs = OpenmptSeconds(song, dir);
    if (theirs < 0) continue;  // not a module to openmpt123 (a lone sample)
    Result info = Run("--info " + song.string());
    if (info.code != 0) {
      ADD_FAILURE() << "exit " << info.code << ": " << info.err;
      continue;
    }
    double ours = InfoSeconds(info.out);
    bool close = std::abs(ours - theirs) <= 0.01 * theirs + 0.25;
    auto known = kKnownLengthDifferences.find(name);
    if (known == kKnownLengthDifferences.end()) {
      EXPECT_TRUE(close) << "zrvplay " << ours << " s, openmpt123 " << theirs << " s";
    } else {
      EXPECT_FALSE(close) << "no longer differs: " << known->second;
    }
    ++compared;
  }
  EXPECT_EQ(compared, 11);
}

}  // namespace
