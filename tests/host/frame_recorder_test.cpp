// The PNG frame recorder in virtual time: which frames it writes, under which names, and that the
// files read back with the pixels and the scaled palette that were on screen.
#include "host/frame_recorder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "host/colour.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "tests/host/draw_fade.h"

namespace {

namespace fs = std::filesystem;
using hosttest::DrawAndFade;
using hosttest::FadeColour;
using hosttest::kFadeFrames;
using hosttest::PatternIndex;

struct Png {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;
};

// Reads an 8-bit indexed PNG; false with a reason on any other file. Holds no C++ object with a
// destructor across the setjmp.
bool ReadPngInto(std::FILE* file, Png& out, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error callbacks given, libpng reports a failure by jumping back here, so this branch
  // frees both structs for an error in the reading calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "libpng error";
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  // The palette and the rows belong to libpng's structs, so both are copied out before the destroy
  // call.
  if (png_get_PLTE(png, info, &colours, &count) == PNG_INFO_PLTE) out.palette.assign(colours, colours + count);
  png_bytepp rows = png_get_rows(png, info);
  // One byte is one pixel only in this format; otherwise pixels stays empty, and ExpectFadeFrame
  // stops at its format checks before using it.
  if (out.bitDepth == 8 && out.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (uint32_t y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Uses ADD_FAILURE because the ASSERT macros need a function returning void. The test is marked
// failed but goes on, with an empty Png if the file did not open.
Png ReadPng(const fs::path& path) {
  Png result;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return result;
  }
  std::string error;
  if (!ReadPngInto(file, result, error)) ADD_FAILURE() << path << ": " << error;
  std::fclose(file);
  return result;
}

// A directory is iterated in no fixed order, hence the sort; with zero-padded names it is also the
// order of time.
std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string FrameName(int64_t millis) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%07lld.png", static_cast<long long>(millis));
  return name;
}

std::string MillisName(uint64_t frame) { return FrameName(platform::FrameStart(frame) / 1'000'000); }

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture after the given number of fade steps, as the recorder must have stored it.
void ExpectFadeFrame(const Png& png, int step) {
  ASSERT_EQ(png.width, 320u);
  ASSERT_EQ(png.height, 200u);
  ASSERT_EQ(png.bitDepth, 8);
  ASSERT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    gfx::Rgb c = FadeColour(i, step);
    EXPECT_EQ(png.palette[i].red, host::kDacTo8Bit[c.r]) << "entry " << i << " step " << step;
    EXPECT_EQ(png.palette[i].green, host::kDacTo8Bit[c.g]) << "entry " << i << " step " << step;
    EXPECT_EQ(png.palette[i].blue, host::kDacTo8Bit[c.b]) << "entry " << i << " step " << step;
  }
  ASSERT_EQ(png.pixels.size(), 64000u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(png.pixels[y * 320 + x], PatternIndex(x, y)) << x << "," << y;
  }
}

class FrameRecorderTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart. The directory is cleared here but not
  // made: FrameRecorderStart makes it, and a test below checks that a rejected start does not.
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("quorv-frames-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  }
  void TearDown() override {
    // Stops the recorder before its directory goes. Some tests have stopped it already, so a
    // second stop must do no harm.
    host::FrameRecorderStop();
    fs::remove_all(dir);
  }
  // No shots means that each changed frame is written; with shots, only the frames shown at those
  // times, given in seconds.
  void Start(const std::vector<double>& shots = {}) {
    std::string error;
    ASSERT_TRUE(host::FrameRecorderStart(dir.string(), shots, error)) << error;
  }
  fs::path dir;
};

TEST(DacScaling, RoundsSixBitsToNearestEightBitValue) {
  const std::array<std::pair<int, int>, 6> cases = {{{0, 0}, {1, 4}, {2, 8}, {31, 125}, {32, 130}, {63, 255}}};
  for (auto [six, eight] : cases) EXPECT_EQ(host::kDacTo8Bit[six], eight) << six;
  for (int v = 0; v < 64; ++v) {
    // 31 gives 125.48 and 32 gives 129.52, hence 125 and 130 above. The factor reduces to 85/21,
    // whose odd divisor rules out an exact half.
    double exact = v * 255.0 / 63.0;
    EXPECT_LT(std::abs(host::kDacTo8Bit[v] - exact), 0.5) << v;  // never a tie, so strictly nearer
  }
}

// Frame k (k = 1..64) shows the palette after k - 1 fade steps; frame 65 repeats frame 64.
TEST_F(FrameRecorderTest, WritesEveryChangedFrameOfAFade) {
  Start();
  DrawAndFade();
  host::FrameRecorderStop();
  EXPECT_EQ(host::FrameRecorderError(), "");
  std::vector<std::string> expected;
  for (uint64_t k = 1; k <= kFadeFrames; ++k) expected.push_back(MillisName(k));
  // An exact match also shows that the retrace ending DrawAndFade, whose picture has not changed,
  // added no file.
  ASSERT_EQ(FileNames(dir), expected);
  for (int step : {0, 1, 17, 62, 63}) {
    SCOPED_TRACE(step);
    ExpectFadeFrame(ReadPng(dir / MillisName(step + 1)), step);
  }
}

TEST_F(FrameRecorderTest, SkipsUnchangedFramesAndTextModeButNotTheFirstFrameAfterIt) {
  Start();
  DrawAndFade();
  const size_t afterFade = FileNames(dir).size();
  for (int i = 0; i < 5; ++i) gfx::WaitRetrace();
  EXPECT_EQ(FileNames(dir).size(), afterFade) << "unchanged frames were written";

  // Pixel 12345 is x 185, y 38 (38 * 320 + 185), where the ramp holds 223, so the stored index
  // becomes 222.
  gfx::Pixels(gfx::Screen)[12345] ^= 1;
  gfx::WaitRetrace();
  EXPECT_EQ(FileNames(dir).size(), afterFade + 1) << "a one-pixel change was missed";
  EXPECT_EQ(ReadPng(dir / MillisName(platform::VgaFrameNumber())).pixels[12345], PatternIndex(185, 38) ^ 1);

  gfx::SetDacEntry(200, 1, 2, 3);
  gfx::WaitRetrace();
  EXPECT_EQ(FileNames(dir).size(), afterFade + 2) << "a one-entry palette change was missed";

  gfx::Palette shown;
  gfx::ReadDac(shown);
  std::vector<uint8_t> screen(gfx::Pixels(gfx::Screen), gfx::Pixels(gfx::Screen) + 64000);
  gfx::SetVideoMode(platform::kTextMode);
  for (int i = 0; i < 3; ++i) gfx::WaitRetrace();
  EXPECT_EQ(FileNames(dir).size(), afterFade + 2) << "text mode was recorded";

  // The same picture again after text mode: the viewer saw it change, so it is written.
  gfx::SetVideoMode(platform::kGraphicsMode);
  // Palette and pixels are both put back before the next retrace; a retrace in between would show
  // some other picture and add a file of its own.
  gfx::WriteDac(shown);
  std::copy(screen.begin(), screen.end(), gfx::Pixels(gfx::Screen));
  gfx::WaitRetrace();
  EXPECT_EQ(FileNames(dir).size(), afterFade + 3);
}

// Shot T shows the frame of the last retrace start at or before T. Frame k shows step k - 1.
TEST_F(FrameRecorderTest, ShotsWriteTheFrameShownAtEachTime) {
  // A shot at an exact retrace start passes through a double, and losing even a nanosecond on the
  // way would pick the frame before.
  auto seconds = [](platform::Nanos ns) { return double(ns) / 1e9; };
  struct Case {
    platform::Nanos at;
    int step;  // -1: no file
  };
  const std::vector<Case> cases = {
      {0, -1},                                        // before the first retrace
      {platform::FrameStart(1) - 1000, -1},           // still before it
      {platform::FrameStart(1), 0},                   // exactly at a retrace start: the new frame
      {platform::FrameStart(5) - 1'000'000, 3},       // just before one: the frame before
      {platform::FrameStart(5), 4},
      {platform::FrameStart(40) + 7'000'000, 39},     // half-way between two retraces
      {platform::FrameStart(64), 63},
      {platform::FrameStart(200), -1},                // after the recording stopped
  };
  std::vector<double> shots;
  for (auto it = cases.rbegin(); it != cases.rend(); ++it) shots.push_back(seconds(it->at));  // any order
  Start(shots);
  DrawAndFade();
  host::FrameRecorderStop();
  // DrawAndFade ends at frame 65, so 140 more retraces reach 205 and pass the shot at frame 200
  // with the recorder stopped.
  for (int i = 0; i < 140; ++i) gfx::WaitRetrace();

  std::vector<std::string> expected;
  for (const Case& c : cases) {
    if (c.step < 0) continue;
    // A shot's file is named after the time asked for, rounded to the millisecond, not after the
    // start of the frame it shows.
    std::string name = FrameName(std::llround(seconds(c.at) * 1000));
    expected.push_back(name);
    SCOPED_TRACE(name);
    ExpectFadeFrame(ReadPng(dir / name), c.step);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FileNames(dir), expected);
}

TEST_F(FrameRecorderTest, ShotDuringTextModeWritesNothing) {
  // The first five retraces pass the shot at frame 3 in text mode; the next five, in graphics
  // mode, pass the one at frame 8.
  Start({double(platform::FrameStart(3)) / 1e9, double(platform::FrameStart(8)) / 1e9});
  for (int i = 0; i < 5; ++i) gfx::WaitRetrace();  // text mode since boot
  gfx::SetVideoMode(platform::kGraphicsMode);
  for (int i = 0; i < 5; ++i) gfx::WaitRetrace();
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{FrameName(platform::FrameStart(8) / 1'000'000)});
}

TEST_F(FrameRecorderTest, IdenticalRunsGiveIdenticalFiles) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> runs[2];
  for (auto& run : runs) {
    // Booting again restarts the virtual clock, so both runs get the same file names; clearing the
    // directory keeps the first run's files out of the second list.
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    fs::remove_all(dir);
    Start();
    DrawAndFade();
    host::FrameRecorderStop();
    for (const std::string& name : FileNames(dir)) run.emplace_back(name, Bytes(dir / name));
  }
  // Without this count two empty runs would compare equal.
  ASSERT_EQ(runs[0].size(), size_t(kFadeFrames));
  EXPECT_TRUE(runs[0] == runs[1]);
}

TEST_F(FrameRecorderTest, StartingTwiceInOneBootRecordsEachFrameOnce) {
  const double shot = double(platform::FrameStart(9)) / 1e9;
  for (const std::vector<double>& shots : {std::vector<double>{}, std::vector<double>{shot}}) {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    fs::remove_all(dir);
    Start(shots);
    // Starts again with no stop in between, which must leave a single recording: 64 files without
    // shots, one with the shot at frame 9.
    Start(shots);
    DrawAndFade();
    host::FrameRecorderStop();
    EXPECT_EQ(FileNames(dir).size(), shots.empty() ? size_t(kFadeFrames) : 1u);
    EXPECT_EQ(host::FrameRecorderError(), "");
  }
}

TEST_F(FrameRecorderTest, RejectsADirectoryThatCannotBeMade) {
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  // A plain file, a path below a plain file, and an empty path; each must give a message of one
  // line.
  for (const fs::path& bad : {dir / "file", dir / "file" / "sub", fs::path()}) {
    std::string error;
    EXPECT_FALSE(host::FrameRecorderStart(bad.string(), {}, error)) << bad;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST_F(FrameRecorderTest, RejectsShotTimesThatAreNotTimes) {
  // The valid 1.0 comes first, so checking only the first time would not be enough. The times must
  // also be checked before the directory is made.
  for (double bad : {-0.5, std::nan(""), HUGE_VAL}) {
    std::string error;
    EXPECT_FALSE(host::FrameRecorderStart(dir.string(), {1.0, bad}, error)) << bad;
    EXPECT_NE(error.find("shot time"), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(dir)) << "a rejected start made the directory";
}

TEST_F(FrameRecorderTest, AWriteFailureStopsRecordingAndIsReported) {
  Start();
  gfx::SetVideoMode(platform::kGraphicsMode);
  gfx::WaitRetrace();
  ASSERT_EQ(FileNames(dir).size(), 1u);
  fs::remove_all(dir);
  // The palette change makes the next frame differ, so the recorder has to attempt a write into
  // the missing directory.
  gfx::SetDacEntry(1, 63, 0, 0);
  gfx::WaitRetrace();
  EXPECT_NE(host::FrameRecorderError().find("cannot write"), std::string::npos) << host::FrameRecorderError();
  // With the directory back and the picture changed again a write could succeed, so finding no
  // file shows that recording stayed off after the error.
  fs::create_directories(dir);
  gfx::SetDacEntry(1, 0, 63, 0);
  gfx::WaitRetrace();
  EXPECT_TRUE(FileNames(dir).empty()) << "recording went on after a failure";
}

}  // namespace
