// Which tracker a MOD plays as under the tracker rules: its tag, its channels and the octaves of its
// notes decide, as they decide for the players that know these trackers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_fixture.h"
#include "zrv/zrv.h"

namespace {

struct TrackerCase {
  const char* what;
  std::string tag;
  int channels;
  std::vector<uint16_t> periods;  // one note each on the first rows
  const char* tracker;
};

std::string TrackerOf(const TrackerCase& c) {
  modfix::Module m;
  m.tag = c.tag;
  m.channels = c.channels;
  m.samples.push_back(modfix::Counting(16));
  for (size_t i = 0; i < c.periods.size(); ++i) m.cells.push_back({.row = uint8_t(i), .sample = 1, .period = c.periods[i]});
  const std::vector<uint8_t> file = modfix::Build(m);
  zrv::Settings settings;
  settings.rules = zrv::Rules::Tracker;
  return zrv::Player::FromMemory(file.data(), file.size(), settings).Describe().rules;
}

TEST(ModTracker, TagChannelsAndNoteRangeChooseTheTracker) {
  const TrackerCase cases[] = {
      // ProTracker's octaves run from C-1 (period 856) to B-3 (period 113).
      {"M.K. inside the octaves", "M.K.", 4, {856, 428, 113}, "ProTracker"},
      {"M!K! inside the octaves", "M!K!", 4, {428}, "ProTracker"},
      {"M.K. with a note above B-3", "M.K.", 4, {428, 107}, "FastTracker 2"},
      {"M.K. with a note below C-1", "M.K.", 4, {907, 428}, "FastTracker 2"},
      {"another 4-channel tag", "FLT4", 4, {428}, "FastTracker 2"},
      {"a channel-count tag", "6CHN", 6, {428}, "FastTracker 2"},
      {"15 samples, untagged", "", 4, {428}, "Soundtracker"},
  };
  for (const TrackerCase& c : cases) EXPECT_EQ(TrackerOf(c), c.tracker) << c.what;
}

}  // namespace
