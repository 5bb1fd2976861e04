#include "gfx/primitives.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using gfx::Point3;
using gfx::ProjPoint;
using Buffer = std::vector<uint8_t>;  // exactly 64000 bytes: the sanitizer build sees any overrun

constexpr int kMid = 100 * 320 + 160;

class PrimitivesTest : public ::testing::Test {
 protected:
  void SetUp() override { gfx::BuildDegreeTables(); }
};

TEST_F(PrimitivesTest, PiIsTheNearestExtendedValue) {
  uint64_t mantissa;
  std::memcpy(&mantissa, &gfx::kPi, sizeof mantissa);
  EXPECT_EQ(mantissa, 0xC90FDAA22168C235u);
}

// Built from the extended pi, the table has the exact halves a double computation misses and
// tiny non-zero values where the true sine or cosine is 0.
TEST_F(PrimitivesTest, DegreeTablesCarryTheExtendedResults) {
  const auto& t = gfx::degreeTables;
  EXPECT_EQ(t.sin[0], 0.0);
  EXPECT_EQ(t.cos[0], 1.0);
  EXPECT_EQ(t.sin[90], 1.0);
  EXPECT_EQ(t.cos[360], 1.0);
  EXPECT_EQ(t.sin[30], 0.5);
  EXPECT_EQ(t.cos[60], 0.5);
  EXPECT_EQ(t.sin[150], 0.5);
  EXPECT_EQ(t.sin[210], -0.5);
  EXPECT_DOUBLE_EQ(t.sin[180], -5.0165576126683322694e-20);
  EXPECT_DOUBLE_EQ(t.cos[90], -2.5082788063341661347e-20);
  EXPECT_EQ(gfx::Round(t.sin[30] * 50.0L), 25);
}

TEST_F(PrimitivesTest, RoundGoesToTheEvenNeighbourOnTiesAndKeepsLowSixteenBits) {
  const std::pair<long double, int32_t> cases[] = {
      {2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {-3.5L, -4}, {0.5L, 0}, {1.5L, 2},
      {2.4999L, 2}, {-0.7L, -1}, {45.52L, 46}, {100000.5L, 100000},
  };
  for (auto [v, want] : cases) EXPECT_EQ(gfx::Round(v), want) << double(v);
  EXPECT_EQ(gfx::Round16(70000.0L), 4464);
  EXPECT_EQ(gfx::Round16(-40000.0L), 25536);
  EXPECT_EQ(gfx::Round16(32768.0L), -32768);
  EXPECT_EQ(gfx::Round(3e9L), INT32_MIN);  // outside the 32-bit range
  EXPECT_EQ(gfx::Round(-2147483648.4L), INT32_MIN);
  EXPECT_EQ(gfx::Round(2147483647.4L), INT32_MAX);
  EXPECT_EQ(gfx::Round(2147483647.5L), INT32_MIN);   // the tie rounds up, out of range
  EXPECT_EQ(gfx::Round(-2147483648.5L), INT32_MIN);  // the tie rounds to the even -2^31 itself
  for (long double v : {1e30L, -1e30L, HUGE_VALL, -HUGE_VALL, (long double)NAN}) {
    EXPECT_EQ(gfx::Round(v), INT32_MIN) << double(v);
  }
}

TEST_F(PrimitivesTest, RandomBelowFollowsTheSeedFromZero) {
  gfx::RandomSeed = 0;
  EXPECT_EQ(gfx::RandomBelow(320), 0);
  EXPECT_EQ(gfx::RandomSeed, 1u);
  EXPECT_EQ(gfx::RandomBelow(320), 10);
  EXPECT_EQ(gfx::RandomBelow(320), 275);
  EXPECT_EQ(gfx::RandomBelow(320), 64);
  EXPECT_EQ(gfx::RandomSeed, 870078620u);
  gfx::RandomSeed = 5;
  EXPECT_EQ(gfx::RandomBelow(0), 0);
  EXPECT_EQ(gfx::RandomBelow(1), 0);
}

std::set<std::pair<int, int>> Plotted(const Buffer& buf) {
  std::set<std::pair<int, int>> points;
  for (int i = 0; i < 64000; ++i) {
    if (buf[i] != 0) points.insert({i % 320, i / 320});
  }
  return points;
}

struct LineCase {
  int16_t x1, y1, x2, y2;
  std::set<std::pair<int, int>> pixels;
};

TEST_F(PrimitivesTest, DrawLinePlotsTheLongerSideAndStepsBeforeThePlotOnDiagonals) {
  const LineCase cases[] = {
      {10, 10, 10, 10, {}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {0, 0, 2, 2, {{1, 0}, {2, 1}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
      {3, 5, 0, 5, {{3, 5}, {2, 5}, {1, 5}}},
      {10, 10, 7, 7, {{9, 10}, {8, 9}, {7, 8}}},
      {20, 20, 26, 22, {{20, 20}, {21, 20}, {22, 21}, {23, 21}, {24, 21}, {25, 22}}},
  };
  for (const LineCase& c : cases) {
    Buffer buf(64000, 0);
    gfx::DrawLine(c.x1, c.y1, c.x2, c.y2, 63, buf.data());
    EXPECT_EQ(Plotted(buf), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

// There is no clipping: offsets wrap at 16 bits, and those past the buffer are skipped.
TEST_F(PrimitivesTest, DrawLineSkipsOffsetsPastTheBuffer) {
  Buffer buf(64000, 0);
  gfx::DrawLine(0, 198, 0, 204, 9, buf.data());
  gfx::DrawLine(-1, 0, -1, 3, 9, buf.data());  // 65535, 319, 639: the first is skipped
  EXPECT_EQ(Plotted(buf), (std::set<std::pair<int, int>>{{0, 198}, {0, 199}, {319, 0}, {319, 1}}));
}

TEST_F(PrimitivesTest, RotationsByNinetyAndByAnglesAboveThreeSixty) {
  const Point3 p[1] = {{10, 0, 5}};
  Point3 out[1];
  for (uint16_t angle : {90, 450}) {
    gfx::RotateZ(p, out, 1, angle);
    EXPECT_EQ((std::vector<int16_t>{out[0].x, out[0].y, out[0].z}), (std::vector<int16_t>{0, 10, 5})) << angle;
  }
  gfx::RotateX(p, out, 1, 90);
  EXPECT_EQ((std::vector<int16_t>{out[0].x, out[0].y, out[0].z}), (std::vector<int16_t>{10, -5, 0}));
  gfx::RotateY(p, out, 1, 90);
  EXPECT_EQ((std::vector<int16_t>{out[0].x, out[0].y, out[0].z}), (std::vector<int16_t>{-5, 0, 10}));
  gfx::RotateZ(p, out, 1, 360);
  EXPECT_EQ((std::vector<int16_t>{out[0].x, out[0].y, out[0].z}), (std::vector<int16_t>{10, 0, 5}));
}

// At 30 degrees the sine is exactly one half, so odd coordinates meet ties.
TEST_F(PrimitivesTest, RotationTiesRoundToEven) {
  const ProjPoint p[3] = {{5, 0, 0, 1, 2}, {7, 0, 0, 3, 4}, {-5, 0, 0, 5, 6}};
  ProjPoint out[3];
  gfx::RotateZ(p, out, 3, 30);
  EXPECT_EQ(out[0].y, 2);
  EXPECT_EQ(out[1].y, 4);
  EXPECT_EQ(out[2].y, -2);
  gfx::RotateY(p, out, 3, 30);
  EXPECT_EQ(out[0].z, 2);
  EXPECT_EQ(out[1].z, 4);
}

// Each stage rounds: (1, 1, 1) shrinks to (0, 0, 1), where one rotation by the product of the
// three would keep its length of 1.73.
TEST_F(PrimitivesTest, RotateChainRoundsAtEveryStage) {
  const Point3 model[2] = {{40, -30, 30}, {1, 1, 1}};
  Point3 work[2], copy[2];
  gfx::RotateChain(model, work, copy, 2, 30);
  EXPECT_EQ((std::vector<int16_t>{work[0].x, work[0].y, work[0].z}), (std::vector<int16_t>{46, -21, 30}));
  EXPECT_EQ((std::vector<int16_t>{work[1].x, work[1].y, work[1].z}), (std::vector<int16_t>{0, 0, 1}));
  gfx::RotateChain(model, work, copy, 2, 0);
  EXPECT_EQ((std::vector<int16_t>{work[0].x, work[0].y, work[0].z}), (std::vector<int16_t>{40, -30, 30}));
}

TEST_F(PrimitivesTest, ProjectPointDividesByTheDistanceToTheEye) {
  gfx::ScreenPos p = gfx::ProjectPoint(40, -30, 30, 128);  // 40 * 128 / 98 = 52.2, -39.2
  EXPECT_EQ(p.sx, 212);
  EXPECT_EQ(p.sy, 61);
  p = gfx::ProjectPoint(5, 7, -128, 128);  // f = 0.5: 2.5 and 3.5 are ties
  EXPECT_EQ(p.sx, 162);
  EXPECT_EQ(p.sy, 104);
  p = gfx::ProjectPoint(-5, -7, -128, 128);
  EXPECT_EQ(p.sx, 158);
  EXPECT_EQ(p.sy, 96);
  p = gfx::ProjectPoint(10, 10, 0, 256);
  EXPECT_EQ(p.sx, 170);
  EXPECT_EQ(p.sy, 110);
}

struct BlurCase {
  void (*blur)(uint8_t*);
  const char* name;
  std::vector<std::pair<int, int>> single;  // offset from the lit pixel, value
  std::vector<int> fromWhite;               // indices 63040, 63039, 63038 after an all-255 buffer
};

// One pixel of 100 in the middle of a black buffer, and a white buffer whose running value passes
// 255 (only its low byte is stored, the full value is carried on).
// The stored factors are those ProjectPoint works out, for every depth in the table and past
// both its ends.
TEST_F(PrimitivesTest, PerspectiveProjectsAsProjectPoint) {
  for (int16_t K : {int16_t(128), int16_t(256), int16_t(300)}) {
    const gfx::Perspective perspective(K);
    for (int z = K - 1 - gfx::Perspective::kDepths - 40; z < K; ++z) {
      for (auto [x, y] : {std::pair<int16_t, int16_t>{40, -30}, {-159, 99}, {1, 1}, {-7000, 5000}}) {
        gfx::ScreenPos want = gfx::ProjectPoint(x, y, int16_t(z), K), got = perspective.Project(x, y, int16_t(z));
        ASSERT_EQ(got.sx, want.sx) << K << " " << z << " " << x;
        ASSERT_EQ(got.sy, want.sy) << K << " " << z << " " << y;
      }
    }
  }
}

TEST_F(PrimitivesTest, BlursOfOnePixelAndOfAWhiteBuffer) {
  const BlurCase cases[] = {
      {gfx::BlurCross, "BlurCross", {{0, 12}, {1, 25}, {320, 25}, {-320, 4}, {-319, 6}, {-1, 4}}, {255, 255, 255}},
      {gfx::TrailBlur4, "TrailBlur4",
       {{0, 13}, {1, 15}, {320, 31}, {321, 25}, {-320, 6}, {-1, 5}, {-2, 1}}, {255, 62, 78}},
      {gfx::TrailBlur8, "TrailBlur8",
       {{0, 9}, {1, 16}, {320, 15}, {321, 12}, {319, 16}, {-1, 6}, {-2, 4}}, {255, 30, 6}},
  };
  for (const BlurCase& c : cases) {
    Buffer buf(64000, 0);
    c.blur(buf.data());
    EXPECT_EQ(Plotted(buf).size(), 0u) << c.name << ": black stays black";
    buf[kMid] = 100;
    c.blur(buf.data());
    for (auto [offset, value] : c.single) EXPECT_EQ(buf[kMid + offset], value) << c.name << " at " << offset;
    Buffer white(64000, 255);
    c.blur(white.data());
    EXPECT_EQ((std::vector<int>{white[63040], white[63039], white[63038]}), c.fromWhite) << c.name;
  }
}

// The definitions, pixel by pixel, for comparison with the filters on any content.
void PlainBlurCross(uint8_t* b) {
  for (int i = 53000; i >= 12500; --i) b[i] = uint8_t((b[i - 1] + b[i + 1] + b[i + 320] + b[i - 320]) / 4);
}
void PlainTrailBlur4(uint8_t* b) {
  uint16_t acc = 0;
  for (int i = 63040; i >= 641; --i) {
    acc = uint16_t((acc + b[i - 321] + b[i + 320] + b[i - 320] + b[i + 319]) / 4);
    b[i] = uint8_t(acc % 256);
  }
}
void PlainTrailBlur8(uint8_t* b) {
  uint16_t acc = 0;
  for (int i = 63040; i >= 641; --i) {
    acc = uint16_t((acc + b[i - 321] + b[i + 320] + b[i - 320] + b[i + 319] + b[i + 321] + b[i - 319] +
                    b[i + 1] + b[i - 1]) / 8);
    b[i] = uint8_t(acc % 256);
  }
}

const struct {
  const char* name;
  void (*fast)(uint8_t*);
  void (*plain)(uint8_t*);
} kFilters[] = {{"BlurCross", gfx::BlurCross, PlainBlurCross},
                {"TrailBlur4", gfx::TrailBlur4, PlainTrailBlur4},
                {"TrailBlur8", gfx::TrailBlur8, PlainTrailBlur8}};

// Every unit the processor has, each run of a test over them ending on the widest.
std::vector<gfx::BlurUnits> UnitsHere() {
  std::vector<gfx::BlurUnits> here;
  for (gfx::BlurUnits u : {gfx::BlurUnits::kPlain, gfx::BlurUnits::kSse2, gfx::BlurUnits::kAvx512}) {
    if (gfx::UseBlurUnits(u) == u) here.push_back(u);
  }
  return here;
}

std::string UnitsName(gfx::BlurUnits u) {
  return u == gfx::BlurUnits::kPlain ? "plain" : u == gfx::BlurUnits::kSse2 ? "sse2" : "avx512";
}

TEST_F(PrimitivesTest, BlursMatchTheirDefinitionsOnNoise) {
  for (gfx::BlurUnits units : UnitsHere()) {
    gfx::UseBlurUnits(units);
    uint32_t seed = 12345;
    for (auto [name, fast, plain] : kFilters) {
      SCOPED_TRACE(std::string(name) + " in " + UnitsName(units));
      for (int round = 0; round < 4; ++round) {
        Buffer a(64000);
        for (uint8_t& v : a) {
          seed = seed * 1103515245 + 12345;
          // noise, bright noise (where the eight-neighbour chain passes 255 now and then), near-white
          const uint8_t noise = uint8_t(seed >> 24);
          v = round == 3 ? uint8_t(255 - (seed >> 30)) : round == 2 ? uint8_t(noise | 0xC0) : noise;
        }
        Buffer b = a;
        fast(a.data());
        plain(b.data());
        EXPECT_EQ(a, b) << round;
      }
    }
  }
}

// Pictures whose stretches the chain leaves as they are: black or one grey with a few lit pixels,
// and stretches of every length of 0, 255 or one colour between noise. Each is blurred several
// times over, as the scenes whose buffers are never cleared do.
TEST_F(PrimitivesTest, BlursMatchTheirDefinitionsOnSteadyStretches) {
  uint32_t seed = 777;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % n;
  };
  auto sparse = [&](uint8_t background) {
    Buffer buf(64000, background);
    for (int k = 0; k < 300; ++k) buf[next(64000)] = uint8_t(next(256));
    return buf;
  };
  auto stretches = [&] {
    Buffer buf(64000);
    for (uint32_t i = 0; i < buf.size();) {
      uint32_t length = 1 + next(70), kind = next(4);
      uint8_t colour = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(next(256));
      for (uint32_t end = std::min<uint32_t>(i + length, 64000); i < end; ++i) {
        buf[i] = kind == 3 ? uint8_t(next(256)) : colour;
      }
    }
    return buf;
  };
  const std::pair<const char*, Buffer> pictures[] = {
      {"black with dots", sparse(0)}, {"grey with dots", sparse(37)}, {"white with dots", sparse(255)},
      {"stretches", stretches()}};
  for (gfx::BlurUnits units : UnitsHere()) {
    gfx::UseBlurUnits(units);
    for (auto [name, fast, plain] : kFilters) {
      for (const auto& [picture, start] : pictures) {
        SCOPED_TRACE(std::string(name) + " on " + picture + " in " + UnitsName(units));
        Buffer a = start, b = start;
        for (int pass = 0; pass < 6; ++pass) {
          fast(a.data());
          plain(b.data());
          ASSERT_EQ(a, b) << "pass " << pass;
        }
      }
    }
  }
}

// Black with two lit pixels far apart, the lower one at every offset within four wide stretches:
// the pass may start above the highest and end below the lowest only where the result is the same.
TEST_F(PrimitivesTest, BlursMatchTheirDefinitionsAroundTheLitPart) {
  for (gfx::BlurUnits units : UnitsHere()) {
    gfx::UseBlurUnits(units);
    for (auto [name, fast, plain] : kFilters) {
      for (uint8_t lower : {uint8_t(2), uint8_t(200)}) {
        for (int offset = 0; offset < 256; ++offset) {
          SCOPED_TRACE(std::string(name) + " in " + UnitsName(units) + ", lower pixel " + std::to_string(lower) +
                       " at +" + std::to_string(offset));
          Buffer a(64000, 0);
          a[45000] = 200;
          a[20000 + offset] = lower;
          Buffer b = a;
          fast(a.data());
          plain(b.data());
          ASSERT_EQ(a, b);
        }
      }
    }
  }
}

// Stops at the first byte changed outside the range, and returns to the loop over the blurs.
void ExpectUnchangedOutside(const Buffer& buf, const Buffer& before, std::pair<int, int> range) {
  for (int i = 0; i < 64000; ++i) {
    if (i < range.first || i > range.second) {
      ASSERT_EQ(buf[i], before[i]) << i;
    }
  }
}

TEST_F(PrimitivesTest, BlursWorkOnlyInsideTheirRangesFromTheTopEnd) {
  const struct {
    const char* name;
    void (*blur)(uint8_t*);
    std::pair<int, int> range;
  } cases[] = {{"BlurCross", gfx::BlurCross, {12500, 53000}},
               {"TrailBlur4", gfx::TrailBlur4, {641, 63040}},
               {"TrailBlur8", gfx::TrailBlur8, {641, 63040}}};
  for (auto [name, blur, range] : cases) {
    SCOPED_TRACE(name);
    Buffer buf(64000);
    for (int i = 0; i < 64000; ++i) buf[i] = uint8_t(i * 13 + i / 320);
    Buffer before = buf;
    blur(buf.data());
    ExpectUnchangedOutside(buf, before, range);
    EXPECT_NE(buf[range.first], before[range.first]);
    EXPECT_NE(buf[range.second], before[range.second]);
  }
  // The first pixel of the cross blur takes its right neighbour as it is.
  Buffer buf(64000, 0);
  buf[53001] = 200;
  gfx::BlurCross(buf.data());
  EXPECT_EQ(buf[53000], 50);
  EXPECT_EQ(buf[52999], 12);
}

}  // namespace
