/*
 * Checks the DOS-style helpers: looking up environment variables, comparing and upper-casing text
 * without regard to case, and delaying on the virtual clock.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/clock.h"
#include "platform/machine.h"
#include "player/mem/dos_services.h"

namespace {

using namespace zrv;

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("WINDIR", "C:\\WINDOWS", 1);
    setenv("QUORVTESTLONGER", "= =value", 1);
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  }
  void TearDown() override {
    // The environment belongs to the process and would otherwise leak into later tests.
    unsetenv("WINDIR");
    unsetenv("QUORVTESTLONGER");
  }
};

TEST_F(Environment, LookupIgnoresCaseAndPointsAtTheValue) {
  auto windir = EnvLookup("windir");
  ASSERT_TRUE(windir);
  EXPECT_EQ(CStrToText(*windir), "C:\\WINDOWS");
  auto prefix = EnvLookup("quorvtest");  // a name that merely begins with it matches too
  ASSERT_TRUE(prefix);
  // The variable reads QUORVTESTLONGER== =value, so behind the shorter name remain LONGER, the
  // separating '=' and the value itself.
  EXPECT_EQ(CStrToText(*prefix), "LONGER== =value");
  auto skipped = EnvLookup("QuorvTestLonger");
  ASSERT_TRUE(skipped);
  EXPECT_EQ(CStrToText(*skipped), "value");  // blanks and '=' after the name are skipped
  EXPECT_FALSE(EnvLookup("QUORV_NOT_SET_ANYWHERE"));
}

TEST(TextHelpers, CaseAndLength) {
  EXPECT_EQ(UpperCaseText("demomus.xm 1"), "DEMOMUS.XM 1");
  // The length of 7 ends the comparison before the '=', which is how a name can be matched inside
  // a longer text.
  EXPECT_EQ(CStrCompareNoCase("BlAsTeR=", "blaster", 7), 0);
  EXPECT_NE(CStrCompareNoCase("BLASTER", "BLASTEX", 7), 0);
  EXPECT_EQ(CStrCompareNoCase("ab", "ab", 5), 0);  // both end together
}

TEST(DelayUnits, EachUnitIsAMillisecondOfMachineTime) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  platform::Nanos start = platform::Now();
  // In virtual time the clock moves by exactly the requested 63 units, so equality can be tested.
  DelayUnits(63);
  EXPECT_EQ(platform::Now() - start, 63 * kDelayUnitNanos);
}

}  // namespace
