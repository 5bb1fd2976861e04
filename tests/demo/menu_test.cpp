/*
 * Drives the quality menu through console hooks instead of a real console. Answer queues the input
 * lines and runs the menu as a program; the read hook hands the lines out one by one, and the
 * write hook gathers the text in output, which is emptied only in SetUp and so grows over several
 * answers in one test.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "demo/menu.h"
#include "demo/show.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace {

std::deque<std::string> input;
std::string output;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    input.clear();
    output.clear();
    platform::SetConsoleHooks({[](const uint8_t* b, size_t n) { output.append(reinterpret_cast<const char*>(b), n); },
                               [](std::string& line) {
                                 if (input.empty()) return false;
                                 line = input.front();
                                 input.pop_front();
                                 return true;
                               }});
  }
  void TearDown() override { platform::SetConsoleHooks({nullptr, nullptr}); }

  // The menu's answer, or the exit code when reading it ended the program.
  static int Answer(std::deque<std::string> lines) {
    input = std::move(lines);
    // One int carries either the menu's answer or an exit code, so a typed number equal to an
    // error code could not be told from that error.
    return platform::RunProgram([] { return int(demo::QualityMenu()); });
  }
};

TEST_F(MenuTest, TheMenuLinesInOrder) {
  Answer({"1"});
  EXPECT_EQ(output,
            "Elegir calidad de audio:\r\n\r\n"
            "0 -  8 bit Stereo (*CUIDADO* Falla en algunos sistemas)\r\n"
            "1 -  16 bit Stereo\r\n"
            "2 -  8 bit mono (recomendado para Sbpro)\r\n"
            "3 -  16 bit mono\r\n"
            "Otra tecla - Salir.\r\n\r\n");
}

TEST_F(MenuTest, AnswersAreReadAsTheRunTimeReadsAnInteger) {
  struct Case {
    std::deque<std::string> lines;
    int want;
  };
  // The number is the first token up to white space, and all of it must be numeric: "3   junk"
  // gives 3 but "12abc" fails. The result is kept as a byte, so 258 becomes 258 - 256 = 2.
  const Case cases[] = {
      {{"2"}, 2},
      {{"  \t3   junk after the token"}, 3},
      {{"", "   ", "1"}, 1},        // empty lines are skipped
      {{"7"}, 7},
      {{"-1"}, 255},              // kept modulo 256
      {{"256"}, 0},
      {{"+258"}, 2},
      {{}, 0},                    // end of input before any token
      {{"", ""}, 0},
      {{"x"}, platform::kInvalidNumericFormat},
      {{"12abc"}, platform::kInvalidNumericFormat},
      {{"99999999999"}, platform::kInvalidNumericFormat},
      {{"-"}, platform::kInvalidNumericFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.lines), c.want) << (c.lines.empty() ? "(no input)" : c.lines.back());
  }
}

TEST_F(MenuTest, AnInvalidAnswerIsReportedInOneLine) {
  Answer({"  x1 rest"});
  EXPECT_NE(output.find("Runtime error 106: invalid numeric format (\"x1\" is not a number).\r\n"),
            std::string::npos);
}

TEST(ShowAmplification, FollowsTheChannelCountWithTheSixteenBitWrapBelowFour) {
  // The results for 3, 7 and 31 fit 18 * channels - 12, for example 7 * 18 - 12 = 114. For 2 that
  // would be 24, but the wrap adds 8192 and gives 8216.
  EXPECT_EQ(demo::ShowAmplification(7), 114);
  EXPECT_EQ(demo::ShowAmplification(3), 42);
  EXPECT_EQ(demo::ShowAmplification(2), 8216);
  EXPECT_EQ(demo::ShowAmplification(31), 546);
}

}  // namespace
