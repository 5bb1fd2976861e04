#include "scenes/stars.h"

#include "gfx/frame_clock.h"
#include "platform/cpu.h"
#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using gfx::Point3;
using scenes::starState;

class StarsTest : public fixture::SceneTest {
 protected:
  // Every star parked at (10, 10) on screen with colour 0, except those a test sets.
  static void Park() {
    for (Point3& s : starState.stars) s = {-150, -90, 0};
  }
  static uint8_t At(int x, int y) { return gfx::Pixels(starState.frame)[y * 320 + x]; }
};

TEST_F(StarsTest, BeginPlacesTheStarsFromSeedZeroThenSeedsTheReplacements) {
  scenes::StarsBegin();
  const Point3& first = starState.stars[0];
  EXPECT_EQ((std::vector<int>{first.x, first.y, first.z}), (std::vector<int>{-160, -94, 43}));
  for (const Point3& s : starState.stars) {
    EXPECT_TRUE(s.x >= -160 && s.x < 160 && s.y >= -100 && s.y < 100 && s.z >= 0 && s.z < 50)
        << s.x << "," << s.y << "," << s.z;
  }
  EXPECT_EQ(gfx::RandomSeed, scenes::kStarSeed);
  gfx::Palette dac = Dac();
  EXPECT_EQ((std::vector<int>{dac[40].r, dac[40].g, dac[40].b}), (std::vector<int>{40, 40, 40}));
  EXPECT_EQ((std::vector<int>{dac[64].r, dac[64].g, dac[64].b}), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ((std::vector<int>{dac[255].r, dac[255].g, dac[255].b}), (std::vector<int>{0, 0, 0}));
}

// A star is replaced when it leaves the rectangle 0..310 x 0..198 or passes z = 250 - s; the new
// one takes z, x and y from the generator in that order.
TEST_F(StarsTest, StarsMoveOrAreReplacedByTheRule) {
  scenes::StarsBegin();
  Park();
  auto& st = starState.stars;
  st[0] = {0, 0, 249};    // 249 > 250 - 2
  st[1] = {151, 0, 0};    // projects to column 311
  st[2] = {150, 0, 0};    // column 310 stays
  st[3] = {0, 0, 248};    // 248 is not above 248
  st[4] = {0, 99, 0};     // row 199
  gfx::RandomSeed = 100;
  scenes::StarsDraw(2);

  uint32_t seed = gfx::RandomSeed;
  gfx::RandomSeed = 100;
  for (int k : {0, 1, 4}) {
    int16_t z = int16_t(gfx::RandomBelow(200) - 200), x = int16_t(gfx::RandomBelow(320) - 160);
    int16_t y = int16_t(gfx::RandomBelow(200) - 100);
    EXPECT_EQ((std::vector<int>{st[k].x, st[k].y, st[k].z}), (std::vector<int>{x, y, z})) << k;
  }
  EXPECT_EQ(gfx::RandomSeed, seed);
  EXPECT_EQ((std::vector<int>{st[2].x, st[2].y, st[2].z}), (std::vector<int>{150, 0, 2}));
  EXPECT_EQ(st[3].z, 250);
}

TEST_F(StarsTest, BrightnessGrowsWithNearnessAndIsDrawnWhereTheStarWas) {
  scenes::StarsBegin();
  Park();
  auto& st = starState.stars;
  st[0] = {0, 0, 0};      // f = 1, new z 1: colour 0
  st[1] = {20, 0, 125};   // new z 126: colour 63, drawn at its place before the move
  st[2] = {-40, 0, 40};   // new z 41: colour 20
  st[3] = {0, 20, -5};    // still behind: colour 0
  scenes::StarsDraw(1);
  EXPECT_EQ(At(160, 100), 0);
  EXPECT_EQ(At(160 + gfx::Round(20 * 256.0L / 131), 100), 63);
  EXPECT_EQ(At(160 + gfx::Round(-40 * 256.0L / 216), 100), 20);
  EXPECT_EQ(st[3].z, -4);
}

// A replaced star writes colour 0 at its old offset, which may wrap onto a star drawn before it.
TEST_F(StarsTest, AReplacedStarBlanksItsWrappedOldPosition) {
  scenes::StarsBegin();
  Park();
  GuardHeap({{starState.frame, 64000}});
  auto& st = starState.stars;
  st[0] = {-75, -44, 128};  // f = 2: (10, 12), bright
  st[1] = {170, -89, 0};    // (330, 11): offset 3850, the same byte as (10, 12)
  st[2] = {0, 100, 0};      // (160, 200): offset 64160, past the buffer
  st[3] = {-161, -101, 0};  // (-1, -1): offset 65215
  scenes::StarsDraw(1);
  EXPECT_EQ(At(10, 12), 0);
  st[0] = {-75, -44, 128};
  st[1] = {0, 0, 0};
  scenes::StarsDraw(1);
  EXPECT_EQ(At(10, 12), 63);
  EXPECT_EQ(Damage(), -1);
}

TEST_F(StarsTest, TheSpeedIsOnePlusThePendingTicks) {
  scenes::StarsBegin();
  Park();
  gfx::ClockStart();
  gfx::ClockReset();
  scenes::StarsFrame();
  EXPECT_EQ(starState.stars[0].z, 1);  // no tick pending
  gfx::ClockReset();
  while (gfx::frameClock.Ticks < 3) platform::Hlt();
  scenes::StarsFrame();
  EXPECT_EQ(starState.stars[0].z, 5);
  EXPECT_EQ(Contents(starState.frame), Bytes(64000, 0));
  EXPECT_TRUE(ScreenTailClean());
}

}  // namespace
