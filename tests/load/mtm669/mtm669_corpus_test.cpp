// The MTM and 669 files of the corpus: each loads through the load driver and renders to its end,
// and its row timeline agrees with openmpt123's where our rules agree with its (where installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "player/control/cycle.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"
#include "tests/command_output.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr uint32_t kRate = 44100;

struct TimelineRow {
  int order, pattern, row;
  int ticks;       // how long the row lasted
  double seconds;  // when it was read, from the first row
};

bool operator==(const TimelineRow& a, const TimelineRow& b) {
  return a.order == b.order && a.pattern == b.pattern && a.row == b.row;
}

std::string Position(const TimelineRow& r) {
  return std::to_string(r.order) + ":" + std::to_string(r.pattern) + ":" + std::to_string(r.row);
}

// Ours, tick by tick: ends at the song's end or at the first row read a second time (where
// openmpt123 ends a song that loops).
std::vector<TimelineRow> OurTimeline() {
  std::vector<TimelineRow> rows;
  std::set<std::pair<int, int>> seen;
  double now = 0, first = -1;
  int tick = 0, lastTick = 0;
  while (!replay->songEnded && tick < 1000000) {
    const int order = replay->orderPosition, row = replay->row;
    const uint32_t before = replay->rowsRead;
    ReplayTick();
    ++tick;
    if (replay->rowsRead != before) {
      if (!rows.empty()) rows.back().ticks = tick - lastTick;
      if (!seen.insert({order, row}).second) return rows;
      if (first < 0) first = now;
      rows.push_back({order, song->orders[order], row, 0, now - first});
      lastTick = tick;
    }
    now += 2.0 * tickClock->tickThreshold / kRate;
  }
  if (!rows.empty()) rows.back().ticks = replay->speed == 0 ? 256 : replay->speed;
  return rows;
}

int NumberAfter(const std::string& line, const std::string& key) {
  size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  at += key.size();
  while (at < line.size() && (line[at] == ':' || line[at] == '.' || line[at] == ' ')) ++at;
  return std::atoi(line.c_str() + at);
}

// openmpt123's rows from its progress display, every 10 ms of rendering (it needs a terminal to
// show it, which script gives it); empty when either is not installed.
std::vector<TimelineRow> PeerTimeline(const fs::path& file, const fs::path& scratch) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1 && command -v script >/dev/null 2>&1") != 0) return {};
  const std::string command = "script -qc \"openmpt123 --batch --progress --update 1 --period 10 --samplerate 8000 "
                              "--force -o '" + scratch.string() + "' '" + file.string() + "'\" /dev/null </dev/null";
  const std::string display = testcommand::CommandOutput(command);
  std::vector<TimelineRow> rows;
  std::string line;
  TimelineRow shown{-1, -1, -1, 0, 0};
  bool fresh = false;
  for (char c : display) {
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    if (line.starts_with("Player")) {
      TimelineRow now{NumberAfter(line, "Ord"), NumberAfter(line, "Pat"), NumberAfter(line, "Row"),
                      NumberAfter(line, "Spd"), 0};
      fresh = !(now == shown);
      shown = now;
    } else if (line.starts_with("Position") && fresh) {
      int minutes = 0;
      double seconds = 0;
      if (std::sscanf(line.c_str(), "Position...: %d:%lf", &minutes, &seconds) != 2) return {};
      shown.seconds = minutes * 60 + seconds;
      rows.push_back(shown);
      fresh = false;
    }
    line.clear();
  }
  fs::remove(scratch);
  if (rows.empty()) return rows;
  // After the last row the display shows the first row again: that row is not played.
  if (rows.size() > 1 && rows.back() == rows.front()) rows.pop_back();
  const double first = rows.front().seconds;
  for (TimelineRow& r : rows) r.seconds -= first;
  return rows;
}

struct CorpusCase {
  const char* file;
  // Rows whose lengths are compared; the sequence of rows is compared in full.
  size_t timedRows;
  bool sameTickLength;  // the two players' ticks last as long
};

// Known differences, kept out of the comparison:
// - MTM Fxx of 0x20 and above sets the tempo only; openmpt123 also sets the speed to 6, and Fxx
//   below 0x20 sets its tempo back to 125 (tempo.mtm from its row 0:32 on);
// - a 669 tick lasts 2.5 / 75 s here, 2.5 / 78 s in openmpt123: 669 rows are compared in ticks;
// - the first row is read after speed − 1 silent ticks: times count from the first row.
const CorpusCase kCases[] = {
    {"tempo.mtm", 32, true},
    {"pattern_jump_mtm_break.mtm", SIZE_MAX, true},
    {"sonic_boom.669", SIZE_MAX, false},
};

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, LoadsAndRendersToItsEnd) {
  const fs::path file = fs::path(QUORV_CORPUS_DIR) / GetParam().file;
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_EQ(LoadModule(file.parent_path().string(), file.filename().string()), 0);
  StartLoadedSong(kRate, 1);
  std::vector<int16_t> audio;
  uint32_t frames = 0;
  std::vector<RowTime> rows = Timeline(kRate * 600, &frames, &audio);
  EXPECT_TRUE(replay->songEnded);
  EXPECT_GT(rows.size(), 16u);
  EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](int16_t x) { return x != 0; }));
  fs::path wav = fs::path(QUORV_TEST_OUTPUT_DIR) / (file.stem().string() + ".wav");
  EXPECT_TRUE(WriteWav(wav.string(), audio, kRate, 2)) << wav;
}

TEST_P(Corpus, RowTimelineAgreesWithOpenmpt) {
  const CorpusCase& c = GetParam();
  const fs::path file = fs::path(QUORV_CORPUS_DIR) / c.file;
  std::vector<TimelineRow> theirs =
      PeerTimeline(file, fs::path(QUORV_TEST_OUTPUT_DIR) / (std::string(c.file) + ".peer.wav"));
  if (theirs.empty()) GTEST_SKIP() << "openmpt123 or script is not installed";
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_EQ(LoadModule(file.parent_path().string(), file.filename().string()), 0);
  StartLoadedSong(kRate, 0);
  std::vector<TimelineRow> ours = OurTimeline();

  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(Position(ours[i]), Position(theirs[i])) << "row " << i;
    if (i >= c.timedRows) continue;
    EXPECT_EQ(ours[i].ticks, theirs[i].ticks) << "row " << i << " " << Position(ours[i]);
    // openmpt123 shows a row up to 10 ms after it began.
    if (c.sameTickLength) {
      EXPECT_NEAR(ours[i].seconds, theirs[i].seconds, 0.012) << "row " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MtmAnd669, Corpus, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zrv
