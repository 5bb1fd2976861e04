/*
 * Checks a scene that lays a text picture over a background, lifted by a random number of rows in
 * each frame. The calls build on one another: GreetBegin, then GreetShowBackground, then
 * GreetLoadText, after which frames can be composed. Composition happens in the work buffer, which
 * must equal the background beforehand because transparent text pixels leave it as it is. The
 * tests rebuild the expected picture in Composed and compare it with the buffers and the screen.
 */
#include "scenes/greetings.h"

#include <set>

#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using scenes::greetState;

class GreetingsTest : public fixture::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Text rows alternate between glyph pixels and the transparent colour 0.
    for (int i = 0; i < 64000; ++i) text[i] = (i / 320 + i) % 3 == 0 ? 0 : uint8_t(1 + (i / 320) % 200);
    text[0] = 0;
    WritePicture("fr-greet.pcx", background, 320, backgroundColours);
    WritePicture("greetext.pcx", text, 320, fixture::Colours(60));
  }
  // The work buffer after laying the text over the background r rows higher.
  Bytes Composed(int r) const {
    Bytes out = background;
    for (int i = 0; i < 64000; ++i) {
      // Past the end of the text the source is pixel 0. With r = 3 this begins at i = 63040, as
      // 63040 + 960 = 64000.
      int j = i + 320 * r < 64000 ? i + 320 * r : 0;
      if (text[j] != 0) out[i] = text[j];
    }
    return out;
  }

  Bytes background = fixture::Pattern(64000, 8), text = Bytes(64000);
  fixture::Rgb8 backgroundColours = fixture::Colours(70);
};

TEST_F(GreetingsTest, TheBackgroundFadesInAndTheTextKeepsItsColours) {
  scenes::GreetBegin();
  scenes::GreetShowBackground();
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(backgroundColours)));
  Bytes screen = Contents(gfx::Screen);
  // 63040 is 197 × 320: the last three rows of the screen stay black.
  EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 63040), Bytes(background.begin(), background.begin() + 63040));
  EXPECT_EQ(Bytes(screen.begin() + 63040, screen.end()), Bytes(960, 0));
  EXPECT_EQ(Contents(greetState.background), background);
  scenes::GreetLoadText("greetext.pcx");
  // The text picture has a palette of its own; loading it must not replace the background's.
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(backgroundColours)));
  EXPECT_EQ(Contents(greetState.text), text);
}

// Colour 0 of the text is transparent; the text rises by r rows, and the last r rows of the work
// buffer take the text's pixel 0.
TEST_F(GreetingsTest, TheTextRisesByTheOffsetOverTheBackground) {
  scenes::GreetBegin();
  scenes::GreetShowBackground();
  scenes::GreetLoadText("greetext.pcx");
  for (uint16_t r : {0, 1, 3}) {
    scenes::GreetCompose(r);
    EXPECT_EQ(Contents(greetState.work), Composed(r)) << r;
    // Composing writes into the work buffer, so the background is put back before the next offset.
    gfx::BlockCopy(greetState.background, greetState.work, 64000);
  }
  text[0] = 77;
  // Pixel 0 becomes opaque in both the expected text and the loaded one, which makes the fill of
  // the last rows visible.
  gfx::Pixels(greetState.text)[0] = 77;
  scenes::GreetCompose(3);
  Bytes work = Contents(greetState.work);
  EXPECT_EQ(Bytes(work.begin() + 197 * 320, work.end()), Bytes(960, 77));
  EXPECT_EQ(work, Composed(3));
}

TEST_F(GreetingsTest, FramesDrawRandomOffsetsAndNeverWriteTheLastThreeRows) {
  scenes::GreetBegin();
  scenes::GreetShowBackground();
  scenes::GreetLoadText("greetext.pcx");
  GuardHeap({{greetState.work, 64000}, {greetState.text, 64000}, {greetState.background, 64000}});
  gfx::RandomSeed = 1234;
  std::set<uint16_t> lifts;
  for (int frame = 0; frame < 8; ++frame) {
    // Draws the offset that the frame is about to draw, then restores the seed so that GreetFrame
    // gets the same number.
    uint32_t seed = gfx::RandomSeed;
    uint16_t r = gfx::RandomBelow(4);
    gfx::RandomSeed = seed;
    lifts.insert(r);
    scenes::GreetFrame();
    Bytes screen = Contents(gfx::Screen), want = Composed(r);
    EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 63040), Bytes(want.begin(), want.begin() + 63040)) << frame;
    EXPECT_EQ(Bytes(screen.begin() + 63040, screen.end()), Bytes(960, 0));
    // The frame must restore the background itself, or text from one frame would remain under the
    // next.
    EXPECT_EQ(Contents(greetState.work), background);
  }
  // With a single offset in all eight frames the comparison would prove little about the lift.
  EXPECT_GT(lifts.size(), 1u);
  EXPECT_EQ(Damage(), -1);
  EXPECT_TRUE(ScreenTailClean());
}

TEST_F(GreetingsTest, EndReleasesTheBuffersAndFadesToBlack) {
  // Measured before GreetBegin, so the balance covers what the scene allocates. No text is loaded
  // here, and GreetEnd has to cope with that.
  uint32_t free = platform::MemAvail();
  scenes::GreetBegin();
  scenes::GreetShowBackground();
  scenes::GreetEnd();
  EXPECT_EQ(platform::MemAvail(), free);
  EXPECT_TRUE(fixture::SamePalette(Dac(), gfx::Palette{}));
}

}  // namespace
