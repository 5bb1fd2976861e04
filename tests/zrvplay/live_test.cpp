// Live play as a user sees it: zrvplay in a tmux pane on SDL's dummy sound driver, driven by keys.
#include <chrono>
#include <regex>
#include <thread>

#include "tests/zrvplay/run.h"
#include "tests/command_output.h"

namespace {

using namespace zrvtest;

const std::string kTdz3 = kCorpus + "/tdz3.mod";

// A detached tmux session of the given width running one command.
class Pane {
 public:
  Pane(const std::string& name, int columns, const std::string& command) : name_(name) {
    std::string start = "tmux new-session -d -s " + name_ + " -x " + std::to_string(columns) +
                        " -y 20 \"env -u BLASTER -u QUORV_MACHINE SDL_AUDIODRIVER=dummy " + command +
                        "; sleep 30\" 2>/dev/null";
    started_ = std::system(start.c_str()) == 0;
  }
  ~Pane() { std::system(("tmux kill-session -t " + name_ + " 2>/dev/null").c_str()); }

  bool Started() const { return started_; }
  void Keys(const std::string& keys) { std::system(("tmux send-keys -t " + name_ + " " + keys).c_str()); }
  // The screen with wrapped lines joined, as the program wrote them.
  std::string Screen() {
    return testcommand::CommandOutput("tmux capture-pane -p -J -t " + name_);
  }
  // The screen once its last status line matches, or the last screen seen.
  bool WaitFor(const std::string& pattern, std::string& screen) {
    const std::regex wanted(pattern);
    for (int i = 0; i < 400; ++i) {
      screen = Screen();
      if (std::regex_search(LastStatus(screen), wanted)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  static std::string LastStatus(const std::string& screen) {
    size_t at = screen.rfind("order ");
    if (at == std::string::npos) return "";
    size_t start = screen.rfind('\n', at);
    size_t end = screen.find('\n', at);
    return screen.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
  }

 private:
  std::string name_;
  bool started_ = false;
};

class ZrvplayLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  }
  std::string Name() const {
    return "zrvplay-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
};

TEST_F(ZrvplayLive, KeysMoveOrdersMuteChannelsAndChangeFiles) {
  Pane pane(Name(), 160, std::string(ZRVPLAY) + " " + kJuho + " " + kTdz3);
  ASSERT_TRUE(pane.Started());
  std::string screen;
  struct Step {
    const char* keys;    // "" for none: the status as it starts
    const char* status;  // what the status line shows then
  };
  for (Step step : {Step{"", R"(order 1/19 .*voices \d/4 volume 64 )"}, Step{"Right", R"(order 2/19 )"},
                    Step{"Right Right Left", R"(order 3/19 )"}, Step{"2", R"(volume 64 muted 2 )"},
                    Step{"Down Down", R"(volume 56 muted 2 )"}, Step{"2", R"(volume 56 \d)"}, Step{"h", R"(order 3/19)"}}) {
    SCOPED_TRACE(step.keys);
    if (*step.keys) pane.Keys(step.keys);
    ASSERT_TRUE(pane.WaitFor(step.status, screen)) << screen;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(pane.Screen().find("1..9, 0      mute / unmute channels 1..10"), std::string::npos) << pane.Screen();
  pane.Keys("n");
  ASSERT_TRUE(pane.WaitFor(R"(order 1/1 .*voices \d/3 volume 64 )", screen)) << screen;
  EXPECT_NE(screen.find("tdz3.mod"), std::string::npos) << screen;
  pane.Keys("q");
  ASSERT_TRUE(pane.WaitFor(R"(order 1/1)", screen));
}

// The status line is cut to the pane's width, never wrapped, and redrawn in place.
TEST_F(ZrvplayLive, TheStatusLineFitsANarrowPane) {
  Pane pane(Name(), 60, std::string(ZRVPLAY) + " " + kJuho);
  ASSERT_TRUE(pane.Started());
  std::string screen;
  ASSERT_TRUE(pane.WaitFor(R"(order 1/19 pattern \d+ row \d+)", screen)) << screen;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few redraws
  screen = pane.Screen();
  const std::string status = Pane::LastStatus(screen);
  EXPECT_LE(status.size(), 60u) << status;
  size_t lines = 0;
  for (size_t at = 0; (at = screen.find("order ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << screen;  // drawn over itself, not line after line
}

// With no sound device the files are checked first, then one line names the way out.
TEST_F(ZrvplayLive, WithoutASoundDeviceItSaysHowToRenderInOneLine) {
  std::string err = "/tmp/zrvplay-nodevice-" + std::to_string(getpid());
  std::string run = "env -u BLASTER SDL_AUDIODRIVER=nosuchdriver " + std::string(ZRVPLAY) + " ";
  int status = std::system((run + kTdz3 + " 2>" + err + " </dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 69);
  std::string text = Slurp(err);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("-o FILE"), std::string::npos) << text;
  // A file that cannot be played is told before the device is tried for the others.
  status = std::system((run + kTdz3 + " missing.xm 2>" + err + " </dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 69);
  text = Slurp(err);
  EXPECT_EQ(text.rfind("zrvplay: missing.xm: Error 2 : File not found\nzrvplay: no sound device", 0), 0u) << text;
  // With nothing to play, the device is not tried at all.
  status = std::system((run + "missing.xm 2>" + err + " </dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(Slurp(err), "zrvplay: missing.xm: Error 2 : File not found\n");
  fs::remove(err);
}

// A playlist goes past the files that cannot be played: each is named with its error, the others
// play, and the exit status is the first failure's number, or 0 when every file played.
TEST(ZrvplayPlaylist, SkipsWhatCannotBePlayedAndExitsWithTheFirstFailure) {
  testfiles::ScratchDir scratch("playlist");
  const fs::path dir = scratch.Path();
  std::ofstream(dir / "notes.txt") << "not a module at all";
  const std::string blip = kCorpus + "/blip.wav";
  auto play = [&](const std::string& files, std::string& err) {
    const fs::path raw = dir / "played.raw";
    fs::remove(raw);
    std::string command = "cd " + dir.string() + " && env -u BLASTER -u QUORV_MACHINE SDL_AUDIODRIVER=disk " +
                          "SDL_DISKAUDIOFILE=" + raw.string() + " " + ZRVPLAY + " " + files + " 2>err </dev/null";
    int status = std::system(command.c_str());
    err = Slurp(dir / "err");
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, LoudSamples(Slurp(raw))};
  };
  std::string err;
  const auto [aloneCode, aloneLoud] = play(blip, err);
  ASSERT_EQ(aloneCode, 0) << err;
  ASSERT_GT(aloneLoud, 0u);
  EXPECT_EQ(play(blip + " " + blip, err), std::pair(0, 2 * aloneLoud)) << err;
  EXPECT_EQ(play("notes.txt " + blip + " missing.xm " + blip, err), std::pair(24, 2 * aloneLoud)) << err;
  EXPECT_EQ(err, "zrvplay: notes.txt: Error 24 : Unknown file type\nzrvplay: missing.xm: Error 2 : File not found\n");
  EXPECT_EQ(play(blip + " missing.xm notes.txt", err), std::pair(2, aloneLoud)) << err;
}

}  // namespace
