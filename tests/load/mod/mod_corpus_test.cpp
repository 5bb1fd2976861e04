// Every MOD of the corpus loads, renders to its end, and reads its rows when openmpt123 does, where
// openmpt123 is installed (its progress display, which needs a terminal, gives the row timeline).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <unistd.h>

#include "mod_test_support.h"
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "tests/command_output.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kMaxFrames = kRate * 60 * 20;

std::vector<fs::path> Mods() {
  std::vector<fs::path> mods;
  for (const auto& entry : fs::directory_iterator(QUORV_CORPUS_DIR)) {
    if (entry.path().extension() == ".mod") mods.push_back(entry.path());
  }
  std::sort(mods.begin(), mods.end());
  return mods;
}

// A row as openmpt123's display showed it: it began after 'after' and before 'by' (seconds).
struct PeerRow {
  double after, by;
  int order, row;
};

// openmpt123's rows up to the song's end, or nothing when openmpt123 or script(1) is missing.
std::optional<std::vector<PeerRow>> OpenmptRows(const fs::path& file, const fs::path& scratch) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1 && command -v script >/dev/null 2>&1") != 0) {
    return std::nullopt;
  }
  const std::string player = "openmpt123 --batch --progress --no-meters --update 10 --buffer 10 --period 5 --force "
                             "--samplerate 44100 --output '" + (scratch / "peer.wav").string() + "' '" +
                             file.string() + "'";
  const std::string text = testcommand::CommandOutput("script -qc \"" + player + "\" /dev/null 2>/dev/null </dev/null");
  const std::regex position(R"(Position\.+: (\d+):(\d+\.\d+))");
  const std::regex status(R"(Ord:*(\d+)/:*\d+ Pat:*\d+ Row:*(\d+))");
  const std::regex duration(R"(Duration\.+: (\d+):(\d+\.\d+))");
  std::smatch m;
  double end = 0;
  if (std::regex_search(text, m, duration)) end = std::stod(m[1]) * 60 + std::stod(m[2]);
  std::vector<PeerRow> rows;
  int order = -1, row = -1;
  double previous = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find_first_of("\r\n", from);
    if (to == std::string::npos) to = text.size();
    const std::string line = text.substr(from, to - from);
    from = to + 1;
    if (std::regex_search(line, m, status)) {
      order = std::stoi(m[1]);
      row = std::stoi(m[2]);
    } else if (std::regex_search(line, m, position) && order >= 0) {
      double t = std::stod(m[1]) * 60 + std::stod(m[2]);
      if (t > end) break;  // past the end the display shows the song's start again
      if (rows.empty() || rows.back().order != order || rows.back().row != row) rows.push_back({previous, t, order, row});
      previous = t;
    }
  }
  return rows;
}

bool EndsTheSong(int order, int row) {
  for (const modtest::Entry& e : modtest::PackedRow(order, row)) {
    if (e.effect == kFxPatternBreak || (e.effect == kFxPositionJump && e.parameter <= order)) return true;
  }
  return false;
}

class CorpusMod : public ::testing::TestWithParam<fs::path> {
 protected:
  testfiles::ScratchDir scratch_{"quorv-mod-corpus"};
  fs::path scratch = scratch_.Path();
};

// Known differences to openmpt123, taken out of the comparison rather than hidden by a tolerance:
// - our first row is read after speed - 1 silent ticks (the tick counter starts at 1); row times
//   are measured from it;
// - a tick lasts 2 x floor(rate x 5 / (tempo x 4)) frames, up to 0.5 % short of openmpt123's
//   rate x 2.5 / tempo, so our rows may come that much earlier;
// - song-end mode 1 ignores a pattern break or a backward position jump in the last order entry,
//   which plays on to its end, where openmpt123 ends the song: our rows past its end stay in that
//   entry, after a row holding such an effect.
TEST_P(CorpusMod, LoadsRendersToItsEndAndReadsItsRowsWhenOpenmptDoes) {
  const fs::path file = GetParam();
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_EQ(LoadModule(file.parent_path().string(), file.filename().string()), 0);
  ASSERT_TRUE(song->format == ModuleKind::Mod);
  StartLoadedSong(kRate, 1);
  std::vector<int16_t> audio;
  uint32_t frames = 0;
  const std::vector<RowTime> ours = Timeline(kMaxFrames, &frames, &audio);
  ASSERT_TRUE(replay->songEnded) << "no end within 20 minutes";
  ASSERT_FALSE(ours.empty());
  // A song whose samples are all empty is silent, as it should be.
  EXPECT_EQ(std::any_of(audio.begin(), audio.end(), [](int16_t x) { return x != 0; }), song->sampleSlotCount > 0);

  const std::optional<std::vector<PeerRow>> theirs = OpenmptRows(file, scratch);
  if (!theirs) GTEST_SKIP() << "openmpt123 or script is not installed";
  ASSERT_FALSE(theirs->empty());
  ASSERT_GE(ours.size(), theirs->size());
  auto seconds = [&](size_t i) { return double(ours[i].frame - ours[0].frame) / kRate; };
  for (size_t i = 0; i < theirs->size(); ++i) {
    const PeerRow& p = (*theirs)[i];
    SCOPED_TRACE("row " + std::to_string(i));
    ASSERT_EQ(ours[i].order, p.order);
    ASSERT_EQ(ours[i].row, p.row);
    const double t = seconds(i);
    EXPECT_GE(t, p.after - 0.003 - 0.005 * t);
    EXPECT_LE(t, p.by + 0.003);
  }
  const PeerRow& last = theirs->back();
  if (ours.size() > theirs->size()) {
    EXPECT_TRUE(EndsTheSong(last.order, last.row)) << last.order << ":" << last.row;
  }
  for (size_t i = theirs->size(); i < ours.size(); ++i) EXPECT_EQ(ours[i].order, last.order) << i;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMod, ::testing::ValuesIn(Mods()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zrv
