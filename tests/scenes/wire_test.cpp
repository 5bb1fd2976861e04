/*
 * Checks the wireframe scene by its projected vertices, its drawn frame and its palette. WireBegin
 * must come first; WireDraw then leaves the vertices in wireState.work and the blurred lines in
 * wireState.frame without showing them. WireFrame also copies the picture to the screen and clears
 * the buffer, so the tests of single steps call WireDraw instead.
 */
#include "scenes/wire.h"

#include <algorithm>

#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using gfx::ProjPoint;
using scenes::wireState;

class WireTest : public fixture::SceneTest {};

TEST_F(WireTest, TheFirstVertexProjectsToTheRightOfTheCentreAtAngleZero) {
  scenes::WireBegin();
  scenes::WireDraw(0);
  const ProjPoint* work = scenes::As<ProjPoint>(wireState.work);
  EXPECT_EQ(work[0].x, 40);
  // The divisor is 128 - z, and this vertex has z = 30, hence 98.
  EXPECT_EQ(work[0].sx, 212);  // Round(40 * 128 / 98) + 160
  EXPECT_EQ(work[0].sy, 61);   // Round(-30 * 128 / 98) + 100
}

// At angle 0 the frame is the twelve edges between the projected model vertices, blurred.
TEST_F(WireTest, TheTwelveEdgesAreDrawnBetweenTheProjectedVertices) {
  const int16_t model[8][3] = {{40, -30, 30}, {30, 24, 30},  {-30, 30, 10},  {-30, 30, -30},
                               {30, 50, -30}, {30, -19, -30}, {-30, -30, -13}, {-30, -30, 46}};
  // Vertex numbers count from 1, hence the - 1 below. Edge {1, 8} runs from (212, 61) to (113,
  // 53).
  const int edges[12][2] = {{1, 8}, {2, 3}, {2, 1}, {3, 8}, {5, 4}, {4, 3},
                            {5, 2}, {5, 6}, {6, 1}, {7, 4}, {8, 7}, {7, 6}};
  Bytes want(64000, 0);
  for (const auto& e : edges) {
    const int16_t* a = model[e[0] - 1];
    const int16_t* b = model[e[1] - 1];
    gfx::ScreenPos p = gfx::ProjectPoint(a[0], a[1], a[2], 128), q = gfx::ProjectPoint(b[0], b[1], b[2], 128);
    gfx::DrawLine(p.sx, p.sy, q.sx, q.sy, 63, want.data());
  }
  // One blur after all twelve lines; blurring between lines would soften the earlier ones more
  // than the later.
  gfx::TrailBlur8(want.data());
  scenes::WireBegin();
  scenes::WireDraw(0);
  EXPECT_EQ(Contents(wireState.frame), want);
}

// The rotated, rounded and projected vertices stay in the centre for every angle the timeline
// hands in, so the lines need no clipping.
TEST_F(WireTest, EveryAngleKeepsTheVerticesInTheCentre) {
  scenes::WireBegin();
  // The limits start at the opposite ends so that the first vertex replaces them. They are int16_t
  // because std::min and std::max need both arguments of one type.
  int16_t minX = 320, maxX = 0, minY = 200, maxY = 0;
  for (uint16_t a = 0; a <= 360; ++a) {
    scenes::WireDraw(a);
    const ProjPoint* work = scenes::As<ProjPoint>(wireState.work);
    for (int k = 0; k < 8; ++k) {
      minX = std::min(minX, work[k].sx), maxX = std::max(maxX, work[k].sx);
      minY = std::min(minY, work[k].sy), maxY = std::max(maxY, work[k].sy);
    }
    // WireDraw does not clear the frame, so without this each angle would be drawn over the
    // blurred remains of the last.
    scenes::FillBuffer(wireState.frame, 0);
  }
  EXPECT_GE(minX, 85);
  EXPECT_LE(maxX, 226);
  EXPECT_GE(minY, 26);
  EXPECT_LE(maxY, 172);
}

TEST_F(WireTest, APaletteOfGreysThenWhiteAndAFrameClearedAfterItIsShown) {
  // Planted before WireBegin to show that it leaves this entry alone.
  gfx::SetDacEntry(200, 1, 2, 3);
  scenes::WireBegin();
  gfx::Palette dac = Dac();
  EXPECT_EQ((std::vector<int>{dac[62].r, dac[62].g, dac[62].b}), (std::vector<int>{62, 62, 62}));
  for (int i : {63, 64, 100, 126}) {
    EXPECT_EQ((std::vector<int>{dac[i].r, dac[i].g, dac[i].b}), (std::vector<int>{63, 63, 63})) << i;
  }
  EXPECT_EQ((std::vector<int>{dac[200].r, dac[200].g, dac[200].b}), (std::vector<int>{1, 2, 3}));

  GuardHeap({{wireState.model, 80}, {wireState.work, 80}, {wireState.copy, 80}, {wireState.frame, 64000}});
  scenes::WireFrame(30);
  Bytes screen = Contents(gfx::Screen);
  // The screen must hold the lines although the buffer is already empty, which proves the copy
  // comes before the clearing.
  EXPECT_GT(std::count_if(screen.begin(), screen.end(), [](uint8_t v) { return v != 0; }), 100);
  EXPECT_EQ(Contents(wireState.frame), Bytes(64000, 0));
  for (uint16_t a = 0; a <= 360; a = uint16_t(a + 7)) scenes::WireFrame(a);
  EXPECT_EQ(Damage(), -1);
  EXPECT_TRUE(ScreenTailClean());
}

}  // namespace
