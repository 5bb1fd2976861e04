// S3M files under the tracker rules: the channel pans of the header's pan table, and Adlib
// instruments that load as silent ones.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "player/control/context.h"
#include "player/control/load_driver.h"
#include "player/control/player.h"
#include "player/load/song.h"
#include "player/mem/errors.h"
#include "s3m_fixture.h"

namespace {

using namespace zrv;
using s3mfix::Cell;
using s3mfix::Module;

s3mfix::Sample PlainSample() {
  s3mfix::Sample s;
  s.data.assign(32, 0x90);
  return s;
}

class S3mTrackerFiles : public ::testing::Test {
 protected:
  void SetUp() override { platform::Boot(platform::Profile{}, platform::TimeMode::Virtual); }
  std::string Load(const Module& m, bool trackerRules) {
    PlayerSetRules(trackerRules ? 1 : 0);
    PlayerLoadModule(s3mfix::WriteTemp(s3mfix::Build(m)));
    return PlayerErrorText(PlayerError);
  }
};

TEST_F(S3mTrackerFiles, ThePanTableSetsTheChannelsItHasAnEntryFor) {
  Module m;
  m.samples = {PlainSample()};
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, s3mfix::Note(4, 0), 1}})};
  std::array<uint8_t, 32> pans{};
  pans[0] = 0x20 | 0x0;  // far left
  pans[1] = 0x20 | 0x7;  // centre
  pans[2] = 0x20 | 0xF;  // far right
  pans[3] = 0x0F;        // no 0x20: the channel keeps the pan of its setting
  pans[4] = 0x20 | 0xC;
  m.panTable = pans;
  struct Case {
    int channel;
    int32_t tracker, faithful;
  };
  // Channels 0, 2, 4 are left ones by their settings (0, 1, 2), 1 and 3 right ones (8, 9).
  const Case cases[] = {{0, -64, -32}, {1, 0, 32}, {2, 64, -32}, {3, 32, 32}, {4, 40, -32}};
  ASSERT_EQ(Load(m, true), "");
  for (const Case& c : cases) EXPECT_EQ(song->channelPan[c.channel], c.tracker) << c.channel;
  ASSERT_EQ(Load(m, false), "");
  for (const Case& c : cases) EXPECT_EQ(song->channelPan[c.channel], c.faithful) << c.channel;
}

TEST_F(S3mTrackerFiles, AnAdlibInstrumentLoadsAsAnEmptyOneUnderTheTrackerRules) {
  Module m;
  m.samples = {PlainSample(), PlainSample()};
  m.samples[0].type = 2;  // an Adlib melody instrument: its header holds FM registers
  m.samples[0].length = 0x7FFFFFF0;
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, s3mfix::Note(4, 0), 1}, Cell{0, 1, s3mfix::Note(4, 0), 2}})};
  EXPECT_EQ(Load(m, false), "Error 22 : Adlib instruments not supported");
  ASSERT_EQ(Load(m, true), "");
  EXPECT_EQ(song->samples[0].length, -1);
  EXPECT_EQ(song->samples[0].storedLength, 0);
  EXPECT_EQ(song->samples[1].storedLength, 32);  // the sampled instrument after it as before
}

}  // namespace
