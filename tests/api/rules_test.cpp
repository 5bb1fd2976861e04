// The choice of rules: the faithful ones unless asked, each format's tracker when asked, and a
// faithful player that renders as it did before the choice existed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrv/zrv.h"

namespace {

const std::string kCorpus = QUORV_CORPUS_DIR;

struct RulesCase {
  const char* file;
  const char* tracker;
};

TEST(Rules, EachFormatPlaysByItsTrackerWhenAskedAndFaithfullyOtherwise) {
  const RulesCase cases[] = {
      {"juho-ihana_paiva.xm", "FastTracker 2"}, {"ponylips.mod", "ProTracker"},
      {"mm2flash.s3m", "Scream Tracker 3"},     {"tempo.mtm", "MultiTracker"},
      {"sonic_boom.669", "Composer 669"},       {"blip.wav", "FastTracker 2"},
  };
  for (const RulesCase& c : cases) {
    SCOPED_TRACE(c.file);
    zrv::Settings tracker;
    tracker.rules = zrv::Rules::Tracker;
    EXPECT_EQ(zrv::Player::FromFile(kCorpus + "/" + c.file, tracker).Describe().rules, c.tracker);
    EXPECT_EQ(zrv::Player::FromFile(kCorpus + "/" + c.file).Describe().rules, "faithful");
  }
}

}  // namespace
