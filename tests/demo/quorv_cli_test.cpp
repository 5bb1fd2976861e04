// The quorv program as users call it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/command_output.h"

namespace {

struct Outcome {
  int code;
  std::string output;  // stdout and stderr
};

// The arguments reach a shell unquoted, so a caller must quote special characters itself. The
// trailing 2>&1 merges both streams into output.
Outcome Quorv(const std::string& arguments) {
  testcommand::CommandResult run = testcommand::RunCommand(std::string(QUORV_BINARY) + " " + arguments + " 2>&1");
  return {run.code, run.output};
}

TEST(QuorvCli, VersionAndHelp) {
  Outcome run = Quorv("--version");
  EXPECT_EQ(run.code, 0);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(run.output.rfind("quorv ", 0), 0u) << run.output;
  run = Quorv("--help");
  EXPECT_EQ(run.code, 0);
  for (const char* topic : {"--scene", "--fullscreen", "F11 or Alt+Enter"}) {
    EXPECT_NE(run.output.find(topic), std::string::npos) << topic;
  }
}

TEST(QuorvCli, OneSceneRunsHeadlessAndBadOptionsAreRefused) {
  EXPECT_EQ(Quorv("--scene wire --headless --seconds 0.5").code, 0);
  EXPECT_NE(Quorv("--scene sunset --headless --seconds 0.5").code, 0);
  EXPECT_NE(Quorv("--scene wire --headless --seconds 0").code, 0);
  EXPECT_NE(Quorv("--scene wire --headless --shots 1").code, 0);  // shots need --frames
  Outcome run = Quorv("--scene wire --headless --seconds 0.5 --machine heap=lots");
  EXPECT_EQ(run.code, 2);
  // Exactly one newline in the merged streams means that the refusal is a single line, with no
  // usage text or other output around it.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

}  // namespace
