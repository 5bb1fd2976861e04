// The show run in-process on virtual machines, with the generated data files and scripted answers.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/show.h"
#include "host/window.h"
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/runtime.h"
#include "player/mix/states.h"
#include "tests/temp_file.h"

namespace {

std::deque<std::string> answers;
std::string console;
void (*whileTheMenuWaits)() = nullptr;  // called when the menu reads its answer

constexpr const char* kCredits =
    "Special thanx to:\r\n"
    "        Ivo/pxq, for awesome tutorials.\r\n"
    "        Tolpe, for kewl time compensation method.\r\n"
    "\r\n"
    "See you next demo!\r\n"
    "\r\n"
    "                       Kervol/Zeltaron\r\n";
constexpr const char* kMenu =
    "Elegir calidad de audio:\r\n\r\n"
    "0 -  8 bit Stereo (*CUIDADO* Falla en algunos sistemas)\r\n"
    "1 -  16 bit Stereo\r\n"
    "2 -  8 bit mono (recomendado para Sbpro)\r\n"
    "3 -  16 bit mono\r\n"
    "Otra tecla - Salir.\r\n\r\n";
constexpr const char* kProgress = "\xFA Doing some c\xA0lculos...\r\n";

struct ShowRun {
  int code = -1;
  std::vector<int> rows;
  std::vector<uint16_t> orders;  // the order position at each row's start
  bool clockRestored = false;
  uint32_t playedRate = 0;
};

// The show on a machine booted in virtual time, with the hosts the test attached after the boot.
ShowRun RunShowOnBootedMachine(const std::string& answer, double escAtSeconds = -1,
                               const std::string& dataDir = QUORV_DATA_DIR) {
  answers = {answer};
  console.clear();
  platform::SetConsoleHooks({[](const uint8_t* b, size_t n) { console.append(reinterpret_cast<const char*>(b), n); },
                             [](std::string& line) {
                               if (whileTheMenuWaits) whileTheMenuWaits();
                               if (answers.empty()) return false;
                               line = answers.front();
                               answers.pop_front();
                               return true;
                             }});
  platform::DosSetCurrentDirectory(dataDir);
  if (escAtSeconds >= 0) {
    platform::KeyboardSchedule(platform::Nanos(escAtSeconds * 1e9), platform::kScanEsc);
  }
  ShowRun run;
  run.code = platform::RunProgram(demo::ShowMain);
  for (const demo::RowStart& r : demo::showTrace) {
    run.rows.push_back(r.row);
    run.orders.push_back(r.orderPosition);
  }
  run.clockRestored = platform::PitChannel0().divisor == 65536 && platform::PitChannel0().mode == 3 &&
                      platform::GetVector(platform::kUserTickVector) == platform::BiosUserTickStub();
  run.playedRate = zrv::mix->rate;  // the rate the card plays, as the mixer took it
  platform::SetConsoleHooks({nullptr, nullptr});
  return run;
}

ShowRun RunShow(const std::string& answer, const std::string& machine = "", double escAtSeconds = -1,
                const std::string& dataDir = QUORV_DATA_DIR) {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  EXPECT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
  return RunShowOnBootedMachine(answer, escAtSeconds, dataDir);
}

std::vector<int> RowsUpTo(int last) {
  std::vector<int> rows;
  for (int n = 1; n <= last; ++n) rows.push_back(n);
  return rows;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Show, AnswerOnePlaysEveryRowAtItsTriggerAndEndsWithTheCredits) {
  ShowRun run = RunShow("1");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.rows, RowsUpTo(14));
  ASSERT_EQ(run.orders.size(), 14u);
  // Rows 2, 3 and 5 start once the position is at least 1, 2 and 4; the others at exactly their
  // predecessor's trigger. Row 4 follows the reveal, inside the title's orders.
  EXPECT_EQ(run.orders[0], 0);
  EXPECT_GE(run.orders[1], 1);
  EXPECT_GE(run.orders[2], 2);
  EXPECT_LT(run.orders[3], 4);
  EXPECT_GE(run.orders[4], 4);
  const uint16_t exact[] = {10, 14, 18, 19, 23, 25, 27, 29, 31};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(run.orders[5 + i], exact[i]) << "row " << 6 + i;
  EXPECT_EQ(console, std::string(kMenu) + kProgress + kCredits);
  EXPECT_TRUE(run.clockRestored);
}

TEST(Show, EveryQualityPlaysAndIsAdaptedToTheCard) {
  struct Case {
    const char* answer;
    const char* machine;
    uint32_t rate;  // what the card plays for the mix rate of 44100
  };
  const Case cases[] = {
      {"0", "", 44099},            // on a DSP 4, 8-bit stereo becomes 16-bit stereo
      {"2", "", 44099},
      {"3", "", 44099},
      {"0", "card=sbpro", 21739},  // the Pro's 8-bit stereo is limited
      {"256", "card=sbpro", 21739},  // taken modulo 256: choice 0
      {"2", "card=sbpro", 43478},
  };
  for (const Case& c : cases) {
    ShowRun run = RunShow(c.answer, c.machine, 25);
    EXPECT_EQ(run.code, 0) << c.answer << " " << c.machine;
    EXPECT_EQ(run.rows, RowsUpTo(5)) << c.answer << " " << c.machine;
    EXPECT_EQ(run.playedRate, c.rate) << c.answer << " " << c.machine;
    EXPECT_TRUE(EndsWith(console, kCredits));
  }
}

TEST(Show, AnAnswerAboveThreeSkipsTheShow) {
  for (const char* answer : {"7", "-1", "4"}) {
    ShowRun run = RunShow(answer);
    EXPECT_EQ(run.code, 0) << answer;
    EXPECT_TRUE(run.rows.empty()) << answer;
    EXPECT_EQ(console, std::string(kMenu) + kCredits) << answer;
    EXPECT_TRUE(run.clockRestored) << answer;
  }
}

TEST(Show, AnAnswerThatIsNoNumberEndsWith106AndTheClockStopped) {
  ShowRun run = RunShow("x");
  EXPECT_EQ(run.code, 106);
  EXPECT_EQ(console, std::string(kMenu) + "Runtime error 106: invalid numeric format (\"x\" is not a number).\r\n");
  EXPECT_TRUE(run.clockRestored);
}

TEST(Show, AMissingSongPrintsOneEmptyLineAndTheMessageThenTheCredits) {
  const testfiles::ScratchDir empty("quorv-nosong");
  ShowRun run = RunShow("1", "", -1, empty.Path().string());
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.rows.empty());
  EXPECT_EQ(console, std::string(kMenu) + "\r\nError 2 : File not found\r\n" + kCredits);
  EXPECT_TRUE(run.clockRestored);
}

TEST(Show, EscEndsTheShowAfterTheCurrentFadeFrameOrEffect) {
  struct Case {
    double seconds;
    int lastRow;
  };
  const Case cases[] = {
      {0.5, 1},   // during the logo's fade in: the fade ends, then the first Esc test
      {8.5, 3},   // during the title reveal
      {70, 6},    // in the tunnel
      {200, 13},  // in the greetings
  };
  for (const Case& c : cases) {
    ShowRun run = RunShow("1", "", c.seconds);
    EXPECT_EQ(run.code, 0) << c.seconds;
    EXPECT_EQ(run.rows, RowsUpTo(c.lastRow)) << c.seconds;
    EXPECT_TRUE(EndsWith(console, kCredits)) << c.seconds;
    EXPECT_TRUE(run.clockRestored) << c.seconds;
  }
}

TEST(Show, WithoutACardTheMessageAndItsNumberAsExitCode) {
  ShowRun run = RunShow("1", "card=none");
  EXPECT_EQ(run.code, 11);
  EXPECT_EQ(console, std::string(kMenu) + "Error 11 : Sound Blaster card not found\r\n");
  EXPECT_TRUE(run.clockRestored);
}

TEST(Show, AMachineTooSmallForTheScenesEndsWith203AndTheClockStopped) {
  ShowRun run = RunShow("1", "heap=160K");
  EXPECT_EQ(run.code, 203);
  EXPECT_NE(console.find(kProgress), std::string::npos) << "the song was loaded";
  EXPECT_TRUE(EndsWith(console, "Runtime error 203: heap overflow.\r\n")) << console;
  EXPECT_TRUE(run.clockRestored);
}

// The window of a show with a display: nothing on the screen while the menu asks on the terminal,
// then the pictures from the show's first graphics frame on.
TEST(ShowWindow, IsMadeWhenTheGraphicsStartNotWhileTheMenuWaits) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  // The software renderer: an OpenGL one goes through Mesa's EGL, which leaks at exit.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  static host::WindowStatus atMenu;
  atMenu = {};
  atMenu.made = true;  // stays so if the menu never asked
  whileTheMenuWaits = [] { atMenu = host::WindowQuery(); };
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  std::string error;
  ASSERT_TRUE(host::WindowOpen(false, error)) << error;
  ShowRun run = RunShowOnBootedMachine("1", 2);
  host::WindowStatus atEnd = host::WindowQuery();
  host::WindowClose();
  whileTheMenuWaits = nullptr;
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(atMenu.made) << "a window stood on the screen while the menu waited";
  EXPECT_TRUE(atEnd.made);
  EXPECT_GT(atEnd.presentedFrames, 100u) << "two seconds of the logo at 70 Hz";
  EXPECT_FALSE(atEnd.shown) << "still shown in text mode, with the credits";
}

}  // namespace
