/*
 * Checks two dot scenes: a sphere that morphs into a second shape, and a pair of balls of which
 * one circles. The Begin calls fill the buffers held in sphereState and ballState, so a test has
 * to call one before it reads points. Drawing updates the point arrays in place, which lets the
 * tests compare coordinates and screen positions directly instead of searching for pixels. The
 * last test runs complete frames between guarded buffers and checks that the sphere scene gives
 * its memory back.
 */
#include <algorithm>

#include "scenes/dots.h"
#include "scenes/dots_b.h"
#include "scenes/dots_a.h"
#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using gfx::Point3;
using gfx::ProjPoint;
using scenes::ballState;
using scenes::sphereState;

// Works for Point3 and ProjPoint alike, and widens the coordinates to int so that they compare
// with plain literals.
template <typename P>
std::vector<int> Xyz(const P& p) {
  return {p.x, p.y, p.z};
}

// Copies the points out, because later draw calls overwrite the arrays and the tests compare
// states from different frames. The length is fixed at kSpherePoints, so this must not be used on
// the ball arrays.
std::vector<Point3> Points(platform::FarPtr array) {
  const Point3* p = scenes::As<Point3>(array);
  return std::vector<Point3>(p, p + scenes::kSpherePoints);
}

// Compares as many points as a holds, so b must be at least as long.
bool Same(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](const Point3& p, const Point3& q) {
    return p.x == q.x && p.y == q.y && p.z == q.z;
  });
}

// The limits start inverted, minimum at the far edge and maximum at 0, so the first on-screen
// point added sets both.
struct Bounds {
  int minX = 320, maxX = 0, minY = 200, maxY = 0;
  void Add(gfx::ScreenPos p) {
    minX = std::min<int>(minX, p.sx), maxX = std::max<int>(maxX, p.sx);
    minY = std::min<int>(minY, p.sy), maxY = std::max<int>(maxY, p.sy);
  }
};

class DotsTest : public fixture::SceneTest {};

TEST_F(DotsTest, TheSphereAndItsSecondShapeStartAndEndWhereTheAnglesSay) {
  scenes::DotsABegin();
  std::vector<Point3> a = Points(sphereState.shapeA), b = Points(sphereState.shapeB);
  EXPECT_EQ(Xyz(a.front()), (std::vector<int>{0, 0, 50}));
  EXPECT_EQ(Xyz(b.front()), (std::vector<int>{0, 0, 55}));
  // The last point is near the pole, not on it: z = 50 cos 176 = -49.9, x = 50 sin 176 cos 352 =
  // 3.5 and y = -0.5, which give -50, 3 and 0 here.
  EXPECT_EQ(Xyz(a.back()), (std::vector<int>{3, 0, -50}));  // theta 176, phi 352
  EXPECT_EQ(Xyz(b.back()), (std::vector<int>{4, 8, -55}));
  EXPECT_TRUE(Same(Points(sphereState.current), a));
  EXPECT_EQ(sphereState.morphCounter, 0);
}

TEST_F(DotsTest, TheBallsAreSpheresOfRadius24) {
  scenes::DotsBBegin();
  const ProjPoint* m1 = scenes::As<ProjPoint>(ballState.model1);
  const ProjPoint* m2 = scenes::As<ProjPoint>(ballState.model2);
  EXPECT_EQ(Xyz(m1[0]), (std::vector<int>{0, 0, 24}));
  // Here z = 24 cos 168 = -23.5, x = 24 sin 168 cos 345 = 4.8 and y = -1.3, giving -23, 5 and -1.
  EXPECT_EQ(Xyz(m1[143]), (std::vector<int>{5, -1, -23}));  // theta 168, phi 345
  for (int k = 0; k < scenes::kBallPoints; ++k) ASSERT_EQ(Xyz(m1[k]), Xyz(m2[k])) << k;
}

// The counter runs 1 .. 101 .. 0 .. 1; the dots walk 49 steps toward shape B, 101 back to the
// sphere (reaching it) and 99 to shape B (reaching it).
TEST_F(DotsTest, TheMorphWalksBetweenTheShapesByTheCounter) {
  scenes::DotsABegin();
  std::vector<Point3> a = Points(sphereState.shapeA), b = Points(sphereState.shapeB);
  scenes::DotsAMorphDraw(0);
  EXPECT_EQ(sphereState.morphCounter, 1);
  std::vector<Point3> now = Points(sphereState.current);
  for (int k = 0; k < scenes::kSpherePoints; ++k) {
    // One frame moves a coordinate by at most 1: from 0 toward 5 gives 0 + 1 - 0 = 1, from 5
    // toward 0 gives 4, and equal values stay.
    auto step = [](int from, int to) { return from + (to > from) - (to < from); };
    EXPECT_EQ(Xyz(now[k]), (std::vector<int>{step(a[k].x, b[k].x), step(a[k].y, b[k].y), step(a[k].z, b[k].z)})) << k;
  }
  std::vector<std::pair<int, int>> counters;  // after frame n, the counter
  std::vector<Point3> before;
  for (int n = 2; n <= 251; ++n) {
    scenes::DotsAMorphDraw(uint16_t(n % 361));
    scenes::FillBuffer(sphereState.frame, 0);
    // Samples both turning points: the counter reaches 101 and falls to 100 on the next frame,
    // then reaches 0 and rises to 1.
    if (n == 101 || n == 102 || n == 202 || n == 203) counters.push_back({n, sphereState.morphCounter});
    if (n == 49) before = Points(sphereState.current);
    if (n == 50) {
      EXPECT_TRUE(Same(Points(sphereState.current), before)) << "the dots rest at 50";
      EXPECT_FALSE(Same(before, b));
    }
    // On the way down the counter is 202 - n, so frame 151 has 51, the last value before the
    // resting point 50. Frames 51 to 151 are the 101 steps back to the sphere.
    if (n == 151) {
      EXPECT_TRUE(Same(Points(sphereState.current), a));
    }
  }
  EXPECT_EQ(counters, (std::vector<std::pair<int, int>>{{101, 101}, {102, 100}, {202, 0}, {203, 1}}));
  // After frame 202 the counter is n - 202, so the loop stops at 49. Frames 153 to 251 are the 99
  // steps that complete shape B, which the first 49 could not.
  EXPECT_TRUE(Same(Points(sphereState.current), b));
  EXPECT_FALSE(Same(a, b));
}

TEST_F(DotsTest, DepthColoursAndTheirPaletteLeaveEntry127Alone) {
  // The colour is z + 90 with a lower limit of 10, so -80 and -81 share one. The top has no such
  // limit: 165 gives 255, and 166 gives 256, whose low byte is 0.
  const std::pair<int16_t, int> colours[] = {{37, 127}, {-81, 10}, {-80, 10}, {-79, 11}, {0, 90}, {165, 255}, {166, 0}};
  for (auto [z, colour] : colours) EXPECT_EQ(scenes::DotColour(z), colour) << z;
  // Entry 127 gets a recognisable value first, so that a palette write over it would show.
  gfx::SetDacEntry(127, 7, 8, 9);
  scenes::SetDotsPalette();
  gfx::Palette dac = Dac();
  // Entries 0 to 63 rise in blue, and 64 to 126 add red and green as i - 63. From 128 a second
  // ramp uses i - 128, reaching white at 191 and staying there.
  const std::pair<int, std::vector<int>> entries[] = {
      {0, {0, 0, 0}}, {62, {0, 0, 62}}, {63, {0, 0, 63}}, {64, {1, 1, 63}}, {126, {63, 63, 63}},
      {127, {7, 8, 9}}, {128, {0, 0, 63}}, {191, {63, 63, 63}}, {192, {63, 63, 63}}, {255, {63, 63, 63}}};
  for (const auto& [i, rgb] : entries) EXPECT_EQ((std::vector<int>{dac[i].r, dac[i].g, dac[i].b}), rgb) << i;
}

// For every angle the timeline hands in, the drawn dots stay well inside the screen.
TEST_F(DotsTest, EveryAngleKeepsTheDotsOnScreen) {
  scenes::DotsABegin();
  Bounds sphere;
  Point3 work[scenes::kSpherePoints], copy[scenes::kSpherePoints];
  for (platform::FarPtr shape : {sphereState.shapeA, sphereState.shapeB}) {
    for (uint16_t a = 0; a <= 360; ++a) {
      gfx::RotateChain(scenes::As<Point3>(shape), work, copy, scenes::kSpherePoints, a);
      for (const Point3& p : work) sphere.Add(gfx::ProjectPoint(p.x, p.y, p.z, 128));
    }
  }
  EXPECT_GE(sphere.minX, 73);
  EXPECT_LE(sphere.maxX, 233);
  EXPECT_GE(sphere.minY, 2);
  EXPECT_LE(sphere.maxY, 198);

  scenes::DotsBBegin();
  Bounds balls;
  for (uint16_t a = 0; a <= 360; ++a) {
    scenes::DotsBDraw(a);
    scenes::FillBuffer(ballState.frame, 0);
    // After a draw these arrays hold the screen positions of the two balls, so the bounds cover
    // both.
    for (platform::FarPtr array : {ballState.work, ballState.placed}) {
      const ProjPoint* p = scenes::As<ProjPoint>(array);
      for (int k = 0; k < scenes::kBallPoints; ++k) balls.Add({p[k].sx, p[k].sy});
    }
  }
  EXPECT_GE(balls.minX, 48);
  EXPECT_LE(balls.maxX, 272);
  EXPECT_GE(balls.minY, 22);
  EXPECT_LE(balls.maxY, 178);
}

TEST_F(DotsTest, TheSecondBallCirclesOnTheEllipse) {
  scenes::DotsBBegin();
  const ProjPoint* model = scenes::As<ProjPoint>(ballState.model2);
  const ProjPoint* placed = scenes::As<ProjPoint>(ballState.placed);
  // The shift is (80 sin a, 50 cos a). An angle of 400 acts as 40: 80 sin 40 = 51.4 and 50 cos 40
  // = 38.3, so (51, 38).
  const std::pair<uint16_t, std::pair<int, int>> shifts[] = {{0, {0, 50}}, {90, {80, 0}}, {400, {51, 38}}};
  for (auto [a, shift] : shifts) {
    scenes::DotsBDraw(a);
    for (int k = 0; k < scenes::kBallPoints; ++k) {
      EXPECT_EQ(Xyz(placed[k]), (std::vector<int>{model[k].x + shift.first, model[k].y + shift.second, model[k].z}))
          << a << " " << k;
    }
  }
  // The first point of ball 2 at a = 0 sits above its centre (160, 150).
  scenes::DotsBDraw(0);
  EXPECT_EQ(placed[0].sx, 160);
  // The point is (0, 50, 24) after the shift. Its distance is 128 - 24 = 104, so y projects to 50
  // × 128 / 104 = 61.5, rounded to 62, plus the screen centre 100.
  EXPECT_EQ(placed[0].sy, gfx::Round(50 * 128.0L / 104) + 100);
}

TEST_F(DotsTest, FramesStayInsideTheirBuffers) {
  scenes::DotsBBegin();
  // The guards need the buffer addresses, so they are set after Begin.
  GuardHeap({{ballState.frame, 64000}, {ballState.model1, 2000}, {ballState.model2, 2000},
             {ballState.work, 2000}, {ballState.copy, 2000}, {ballState.placed, 2000}});
  for (uint16_t a = 0; a <= 360; a = uint16_t(a + 9)) scenes::DotsBFrame(a);
  EXPECT_EQ(Damage(), -1);
  // A complete frame must leave its buffer cleared, or dots of the previous frame would stay
  // visible.
  EXPECT_EQ(Contents(ballState.frame), Bytes(64000, 0));
  scenes::DotsBEnd();

  scenes::DotsABegin();
  GuardHeap({{sphereState.frame, 64000}, {sphereState.shapeA, 4000}, {sphereState.shapeB, 4000},
             {sphereState.current, 4000}, {sphereState.work, 4000}, {sphereState.copy, 4000}});
  for (uint16_t a = 0; a <= 360; a = uint16_t(a + 9)) scenes::DotsAFrame(a);
  for (uint16_t a = 0; a <= 360; a = uint16_t(a + 9)) scenes::DotsAMorphFrame(a);
  EXPECT_EQ(Damage(), -1);
  Bytes screen = Contents(gfx::Screen);
  // Shows that dots reached the screen, since the guard checks would also pass if nothing were
  // drawn.
  EXPECT_GT(std::count_if(screen.begin(), screen.end(), [](uint8_t v) { return v != 0; }), 500);
  EXPECT_TRUE(ScreenTailClean());
  uint32_t free = platform::MemAvail();
  scenes::DotsAEnd();
  EXPECT_EQ(platform::MemAvail(), free + 64000 + 5 * 4000);
}

}  // namespace
