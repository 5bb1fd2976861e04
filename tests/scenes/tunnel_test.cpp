/*
 * Follows the tunnel scene from its lookup tables to the shown picture. TunnelPrecalc fills the
 * angle and distance tables, TunnelBegin adds the texture and palette, and TunnelFrame draws into
 * a buffer and shows it. The tests read those buffers through the shared tunnelState, so the
 * scene's steps must run in that order first.
 */
#include "scenes/tunnel.h"

#include "tests/scenes/scene_fixture.h"

namespace {

using fixture::Bytes;
using scenes::tunnelState;

class TunnelTest : public fixture::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WritePicture("fugtext.pcx", texture, 256, colours);
  }
  // Tables are stored by column, 101 rows each: (160, 100) is entry 160 * 101 + 100 = 16260.
  static uint8_t Angle(int x, int y) { return gfx::Pixels(tunnelState.AngleTable)[x * 101 + y]; }
  static uint8_t Distance(int x, int y) { return gfx::Pixels(tunnelState.DistanceTable)[x * 101 + y]; }
  static uint8_t Frame(int x, int y) { return gfx::Pixels(tunnelState.frame)[y * 320 + x]; }

  Bytes texture = fixture::Pattern(65536, 5);
  fixture::Rgb8 colours = fixture::Colours(50);
};

TEST_F(TunnelTest, TablesHoldHalfTurnAnglesAndInverseDistances) {
  scenes::TunnelPrecalc();
  // 256 steps make a half turn: 0.5586 / pi * 256 = 45.5, rounded to 46.
  EXPECT_EQ(Angle(0, 0), 46);  // arctan(-100 / -160) = 0.5586 rad
  // The entries fit 10000 / distance from the centre: 10000 / 188.7 = 53.
  EXPECT_EQ(Distance(0, 0), 53);
  EXPECT_EQ(Angle(160, 100), 0);
  EXPECT_EQ(Distance(160, 100), 0);
  EXPECT_EQ(Distance(160, 0), 100);
  EXPECT_EQ(Angle(319, 0), uint8_t(-46));  // the low byte of a negative angle
  for (int y = 40; y < 100; ++y) EXPECT_EQ(Angle(160, y), 128) << y;
  for (int x = 0; x < 320; ++x) EXPECT_EQ(Angle(x, 100), 0) << x;
}

TEST_F(TunnelTest, FramesShowTheTextureTurnedAndMirroredInsideTheirBorder) {
  scenes::TunnelPrecalc();
  scenes::TunnelBegin();
  EXPECT_EQ(Contents(tunnelState.TunnelTexture, 65536), texture);
  EXPECT_TRUE(fixture::SamePalette(Dac(), SixBits(colours)));
  // These sizes are multiples of the granule, so GuardHeap's rounding leaves no unwatched slack.
  GuardHeap({{tunnelState.AngleTable, 32320}, {tunnelState.DistanceTable, 32320},
             {tunnelState.TunnelTexture, 65536}, {tunnelState.frame, 64000}});

  for (uint16_t t : {0, 37, 510}) {
    scenes::TunnelFrame(t);
    // The phase is the low byte: 510 gives 254, texture offset 65278.
    uint8_t p = uint8_t(t);
    EXPECT_EQ(Frame(160, 100), texture[p * 256 + p]) << t;  // both table entries are 0 there
    int border = 0, mirror = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        bool inside = y >= 40 && y < 160 && x >= 5 && x <= 315;
        if (!inside) border += Frame(x, y) != 0;
        // Column 0 is left out because its partner, 320, is past the row.
        if (x >= 1 && y <= 98) mirror += Frame(x, y) != Frame(320 - x, 199 - y);
      }
    }
    EXPECT_EQ(border, 0) << t;
    EXPECT_EQ(mirror, 0) << t;
    EXPECT_EQ(Contents(gfx::Screen), Contents(tunnelState.frame)) << t;
  }
  EXPECT_EQ(Damage(), -1);
  EXPECT_TRUE(ScreenTailClean());
}

TEST_F(TunnelTest, ThePhaseWrapsAtTwoFiftySix) {
  scenes::TunnelPrecalc();
  scenes::TunnelBegin();
  scenes::TunnelDraw(0);
  Bytes zero = Contents(tunnelState.frame);
  scenes::TunnelDraw(2);
  EXPECT_NE(Contents(tunnelState.frame), zero);
  scenes::TunnelDraw(256);
  EXPECT_EQ(Contents(tunnelState.frame), zero);
}

TEST_F(TunnelTest, EndReleasesWhateverWasAllocated) {
  uint32_t free = platform::MemAvail();
  scenes::TunnelPrecalc();
  scenes::TunnelBegin();
  scenes::TunnelEnd();
  EXPECT_EQ(platform::MemAvail(), free);
  // Runs on the state the first round left, with no reset between.
  scenes::TunnelPrecalc();  // tables only, as when the show ends before the tunnel
  scenes::TunnelEnd();
  EXPECT_EQ(platform::MemAvail(), free);
}

}  // namespace
