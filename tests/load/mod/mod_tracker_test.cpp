// MOD files under the tracker rules: Soundtracker's 15-sample files count loop starts in bytes and
// play a looped sample's loop alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "zrv/zrv.h"

namespace {

TEST(ModTrackerFiles, LoopStartsOfFifteenSampleFilesCountBytesUnderTheTrackerRules) {
  struct Case {
    const char* tag;
    uint32_t tracker, faithful;  // loop start in bytes of a loop start field of 100
  };
  const Case cases[] = {{"", 100, 200}, {"M.K.", 200, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    modfix::Module m;
    m.tag = c.tag;
    modfix::Sample s;
    s.data.assign(800, 0x40);
    s.loopStartWords = 100;
    s.loopLengthWords = 50;
    m.samples = {s};
    m.cells = {modfix::Cell{0, 0, 0, 1, 428}};
    const std::vector<uint8_t> bytes = modfix::Build(m);
    zrv::Settings tracker;
    tracker.rules = zrv::Rules::Tracker;
    const zrv::Info got = zrv::Player::FromMemory(bytes.data(), bytes.size(), tracker).Describe();
    const zrv::Info faithful = zrv::Player::FromMemory(bytes.data(), bytes.size()).Describe();
    EXPECT_EQ(got.samples.at(0).loopStart, c.tracker);
    EXPECT_EQ(got.samples.at(0).loopLength, 100u);
    EXPECT_EQ(faithful.samples.at(0).loopStart, c.faithful);
  }
}

// A sample of 400 bytes at +64 before a loop of 200 bytes at -64: the sign of the first sound
// tells where the note started.
TEST(ModTrackerFiles, FifteenSampleFilesPlayALoopedSampleFromItsLoopUnderTheTrackerRules) {
  struct Case {
    const char* tag;
    zrv::Rules rules;
    uint16_t loopStartField;  // bytes in 15-sample files, words in ProTracker's
    bool startsInTheLoop;
  };
  const Case cases[] = {
      {"", zrv::Rules::Tracker, 400, true},
      {"", zrv::Rules::Faithful, 200, false},
      {"M.K.", zrv::Rules::Tracker, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.rules == zrv::Rules::Tracker ? " tracker" : " faithful"));
    modfix::Module m;
    m.tag = c.tag;
    modfix::Sample s;
    s.data.assign(400, 0x40);
    s.data.insert(s.data.end(), 200, 0xC0);
    s.loopStartWords = c.loopStartField;
    s.loopLengthWords = 100;
    m.samples = {s};
    m.cells = {modfix::Cell{0, 0, 0, 1, 428}};
    const std::vector<uint8_t> bytes = modfix::Build(m);
    zrv::Settings settings;
    settings.rules = c.rules;
    settings.mode = zrv::OutputMode::Mono16;
    zrv::Player player = zrv::Player::FromMemory(bytes.data(), bytes.size(), settings);
    std::vector<int16_t> frames(player.Rate());
    frames.resize(player.Render(frames.data(), frames.size()));
    const auto first = std::find_if(frames.begin(), frames.end(), [](int16_t f) { return f != 0; });
    ASSERT_NE(first, frames.end());
    EXPECT_EQ(*first < 0, c.startsInTheLoop);
  }
}

}  // namespace
