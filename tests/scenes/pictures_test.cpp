/*
 * Checks the still pictures of the show: a logo, a small centred picture, a title that slides in
 * from the top, and a rose. The fixture writes its own picture files before a test starts, so the
 * expected pixels and colours are known exactly. PictureBegin comes first, as it blackens the
 * palette and provides PictureBuffer. The title takes two stages: ShowTitle sets the colours over
 * an empty screen, and RevealTitle then brings in the rows.
 */
#include "scenes/pictures.h"

#include "platform/runtime.h"
#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using scenes::pictureState;

class PicturesTest : public fixture::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WritePicture("dm-zelta.pcx", logo, 320, logoColours);
    WritePicture("presents.pcx", presents, 102, presentsColours);
    WritePicture("dm-quorv.pcx", title, 320, titleColours);
    WritePicture("rose.pcx", rose, 320, roseColours);
  }
  Bytes logo = fixture::Pattern(64000, 1), title = fixture::Pattern(64000, 2), rose = fixture::Pattern(64000, 3);
  // A single value fills the small picture, so the window can be told from the background with one
  // comparison.
  Bytes presents = Bytes(102 * 32, 200);
  fixture::Rgb8 logoColours = fixture::Colours(10), presentsColours = fixture::Colours(20);
  fixture::Rgb8 titleColours = fixture::Colours(30), roseColours = fixture::Colours(40);
};

TEST_F(PicturesTest, TheLogoFadesInAndPresentsSitsOnAUniformBackground) {
  scenes::PictureBegin();
  EXPECT_TRUE(fixture::SamePalette(Dac(), gfx::Palette{}));
  scenes::ShowLogo();
  EXPECT_EQ(Contents(gfx::Screen), logo);
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(logoColours)));
  // The picture buffer must be empty again, although the logo is still on the screen.
  EXPECT_EQ(Contents(pictureState.PictureBuffer), Bytes(64000, 0));

  scenes::ShowPresents();
  Bytes screen = Contents(gfx::Screen);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The 102 × 32 picture is centred: (320 - 102) / 2 = 109 and (200 - 32) / 2 = 84, with the
      // ends at 211 and 116 excluded.
      bool inWindow = x >= 109 && x < 211 && y >= 84 && y < 116;
      wrong += screen[y * 320 + x] != (inWindow ? 200 : 0);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(presentsColours)));
}

// The title slides down with its bottom edge leading; a count above 200 shows the whole picture
// and copies no more than it.
TEST_F(PicturesTest, RevealTitleShowsThePicturesLastRowsAtTheTop) {
  scenes::PictureBegin();
  scenes::ShowTitle();
  // The colours are already set while the screen is black, so the title needs no fade when its
  // rows appear.
  EXPECT_EQ(Contents(gfx::Screen), Bytes(64000, 0));
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(titleColours)));
  GuardHeap({{pictureState.PictureBuffer, 64000}});

  scenes::RevealTitle(0);
  EXPECT_EQ(Contents(gfx::Screen), Bytes(64000, 0));
  scenes::RevealTitle(1);
  Bytes screen = Contents(gfx::Screen);
  EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 320), Bytes(title.begin() + 199 * 320, title.end()));
  EXPECT_EQ(Bytes(screen.begin() + 320, screen.end()), Bytes(63680, 0));
  scenes::RevealTitle(120);
  screen = Contents(gfx::Screen);
  // With n = 120 the top 120 screen rows show title rows 80 to 199, starting at 200 - n.
  EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 120 * 320), Bytes(title.begin() + 80 * 320, title.end()));
  // 200 is the exact height, 201 the first value beyond it and 255 the largest the parameter
  // holds. Unlimited, 255 rows would be 81600 bytes from a buffer of 64000.
  for (uint8_t n : {200, 201, 255}) {
    scenes::RevealTitle(n);
    EXPECT_EQ(Contents(gfx::Screen), title) << int(n);
    EXPECT_TRUE(ScreenTailClean()) << int(n);
  }
  EXPECT_EQ(Damage(), -1);
  uint32_t free = platform::MemAvail();
  scenes::PictureEnd();
  // PictureEnd gives back the one buffer of 64000 bytes.
  EXPECT_EQ(platform::MemAvail(), free + 64000);
}

TEST_F(PicturesTest, TheRoseAppearsAtOnceWithItsColours) {
  scenes::PictureBegin();
  scenes::ShowRose();
  EXPECT_EQ(Contents(gfx::Screen), rose);
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(roseColours)));
}

TEST_F(PicturesTest, AMissingPictureIsNamedAndEndsTheProgram) {
  // SetUp has just written this file, so it is deleted here to make the load fail.
  std::remove((dir.path + "/dm-zelta.pcx").c_str());
  // RunProgram catches the end of the program and returns its exit code. The 0 would come back
  // only if ShowLogo returned normally.
  int code = platform::RunProgram([] {
    scenes::PictureBegin();
    scenes::ShowLogo();
    return 0;
  });
  EXPECT_EQ(code, platform::kDosFileNotFound);
  EXPECT_EQ(fixture::console, "Cannot read picture dm-zelta.pcx: file not found.\r\n");
}

}  // namespace
