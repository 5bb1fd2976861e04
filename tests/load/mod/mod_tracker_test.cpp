// MOD files under the tracker rules: Soundtracker's 15-sample files count loop starts in bytes.
#include <gtest/gtest.h>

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

}  // namespace
