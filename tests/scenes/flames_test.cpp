/*
 * Checks a fire effect built from two buffers, in which small blocks are stamped at positions
 * taken from two angles and then blurred into trails. FlamesBegin sets the palette and the
 * backgrounds, FlamesDraw advances the two flame buffers, and FlamesFrame also merges them into
 * the composite and shows it. The flames stay apart by value: FlameA starts from 0 and FlameB from
 * 128, and this offset decides which one is visible in the composite.
 */
#include "scenes/flames.h"

#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using scenes::flameState;

class FlamesTest : public fixture::SceneTest {
 protected:
  // What a fresh flame buffer holds after one frame with its block at (x, y).
  static Bytes OneStamp(uint8_t background, uint8_t colour, int x, int y) {
    Bytes buf(64000, background);
    // The block is 3 pixels wide and 2 high; 320 is one row down. It is stamped before the blur,
    // so the blur spreads it.
    for (int d : {0, 1, 2, 320, 321, 322}) buf[y * 320 + x + d] = colour;
    gfx::BlurCross(buf.data());
    return buf;
  }
};

TEST_F(FlamesTest, BeginSetsTheFourRampsAndTheBackgrounds) {
  scenes::FlamesBegin();
  gfx::Palette dac = Dac();
  // The probes at 10, 74, 138 and 202 are entry 10 of four ramps of 64 colours.
  EXPECT_EQ((std::vector<int>{dac[10].r, dac[10].g, dac[10].b}), (std::vector<int>{10, 0, 0}));
  EXPECT_EQ((std::vector<int>{dac[74].r, dac[74].g, dac[74].b}), (std::vector<int>{63, 10, 0}));
  EXPECT_EQ((std::vector<int>{dac[138].r, dac[138].g, dac[138].b}), (std::vector<int>{0, 0, 10}));
  EXPECT_EQ((std::vector<int>{dac[202].r, dac[202].g, dac[202].b}), (std::vector<int>{10, 10, 63}));
  EXPECT_EQ(Contents(flameState.FlameA), Bytes(64000, 0));
  EXPECT_EQ(Contents(flameState.FlameB), Bytes(64000, 128));
  EXPECT_EQ(Contents(flameState.composite), Bytes(64000, 0));
  EXPECT_EQ(Contents(gfx::Screen), Bytes(64000, 0));
}

struct BlockCase {
  uint16_t angleA, angleB;
  // FlamesDraw takes the angles by reference and may change them, so the value after the call is
  // part of the case.
  uint16_t angleAAfter;
  int ax, ay, bx, by;  // top-left pixels of the two blocks
};

TEST_F(FlamesTest, BlocksAreStampedWhereTheAnglesPutThem) {
  // The second block sits at (160 + 20 sin b, 100 + 60 cos b) for angleB = b. For 198 that is 160
  // - 6.2 and 100 - 57.1, hence (154, 43).
  const BlockCase cases[] = {
      {0, 198, 0, 160, 120, 154, 43},    // the first frame after the title
      {361, 90, 0, 160, 120, 180, 100},  // 361 goes back to 0
      {200, 0, 200, 211, 81, 160, 160},  // b = 40: Round(80 sin 40) = 51, Round(20 cos 200) = -19
  };
  for (const BlockCase& c : cases) {
    // A fresh start per case, because the trail of an earlier block would remain in the buffers
    // and break the comparison with a single stamp.
    scenes::FlamesBegin();
    uint16_t a = c.angleA, b = c.angleB;
    scenes::FlamesDraw(a, b);
    EXPECT_EQ(a, c.angleAAfter);
    EXPECT_EQ(b, c.angleB);
    EXPECT_EQ(Contents(flameState.FlameA), OneStamp(0, 127, c.ax, c.ay)) << c.angleA;
    EXPECT_EQ(Contents(flameState.FlameB), OneStamp(128, 255, c.bx, c.by)) << c.angleB;
    scenes::FlamesEnd();
  }
}

TEST_F(FlamesTest, FlameBCoversTheCompositeFrom144Up) {
  scenes::FlamesBegin();
  uint8_t* b = gfx::Pixels(flameState.FlameB);
  b[100] = 143;  // outside the blurred band, so the values stay as set
  b[101] = 144;
  b[63900] = 255;
  uint16_t angleA = 0, angleB = 0;
  scenes::FlamesFrame(angleA, angleB);
  const uint8_t* composite = gfx::Pixels(flameState.composite);
  EXPECT_EQ(composite[100], 0);
  EXPECT_EQ(composite[101], 144);
  EXPECT_EQ(composite[63900], 255);
  EXPECT_EQ(Contents(gfx::Screen), Contents(flameState.composite));
}

// Many frames: the trails stay inside the blurred band, and nothing outside the buffers is touched.
TEST_F(FlamesTest, TrailsStayInsideTheBandFrameAfterFrame) {
  scenes::FlamesBegin();
  GuardHeap({{flameState.FlameA, 64000}, {flameState.FlameB, 64000}, {flameState.composite, 64000}});
  uint16_t angleA = 0, angleB = 198;
  // At 3 degrees a frame, 400 frames make 1200 degrees, so both angles pass through more than
  // three full turns.
  for (int frame = 0; frame < 400; ++frame) {
    angleA = uint16_t(angleA + 3);
    angleB = uint16_t(angleB + 3);
    scenes::FlamesDraw(angleA, angleB);
  }
  scenes::FlamesFrame(angleA, angleB);
  const uint8_t* a = gfx::Pixels(flameState.FlameA);
  const uint8_t* b = gfx::Pixels(flameState.FlameB);
  int outside = 0, lit = 0;
  for (int i = 0; i < 64000; ++i) {
    // Index 12500 lies in row 39 and 53000 in row 165. Beyond them both buffers must still hold
    // their backgrounds, 0 and 128.
    if (i < 12500 || i > 53000) outside += a[i] != 0 || b[i] != 128;
    lit += a[i] != 0;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(lit, 0);
  EXPECT_EQ(Damage(), -1);
  EXPECT_TRUE(ScreenTailClean());
  uint32_t free = platform::MemAvail();
  scenes::FlamesEnd();
  // The three buffers of 64000 bytes come back, 192000 in total.
  EXPECT_EQ(platform::MemAvail(), free + 3 * 64000);
}

}  // namespace
