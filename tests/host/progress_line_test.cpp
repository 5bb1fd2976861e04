// The text of the progress line; tests/show runs it on a terminal.
#include "host/progress_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ProgressLineText, SecondsDoneOfTheLengthWithinItsBounds) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    double done, total;
    const char* text;
  };
  const Case cases[] = {
      {0, 220, "quorv: recording 0 s of about 220 s (0 %)"},
      {110, 220, "quorv: recording 110 s of about 220 s (50 %)"},
      {219, 220, "quorv: recording 219 s of about 220 s (99 %)"},   // 100 % only when done
      {300, 219.4, "quorv: recording 219 s of about 219 s (100 %)"},  // past an estimate: kept at its end
      {219.2, 219.4, "quorv: recording 219 s of about 219 s (99 %)"},
      {-3, 10, "quorv: recording 0 s of about 10 s (0 %)"},
      {2, 2.5, "quorv: recording 2 s of about 3 s (80 %)"},
      {2.5, 2.5, "quorv: recording 3 s of about 3 s (100 %)"},
      {5, 0, "quorv: recording 5 s"},  // no length known
      {5, -1, "quorv: recording 5 s"},
      {5, kInfinity, "quorv: recording 5 s"},
      {5, std::nan(""), "quorv: recording 5 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ProgressLineText(c.done, c.total), c.text) << c.done << " of " << c.total;
  }
}

}  // namespace
