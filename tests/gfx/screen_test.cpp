#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/screen.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

using namespace gfx;
using platform::FarPtr;

// Outlives a single test, so SetUp clears it; being global, it can be filled by a listener lambda
// with no capture.
std::vector<platform::Dac> dacAtRetrace;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    SetVideoMode(platform::kGraphicsMode);
    dacAtRetrace.clear();
  }
  static Palette Uniform(uint8_t v) {
    Palette p;
    p.fill({v, v, v});
    return p;
  }
  static Palette Current() {
    Palette p;
    ReadDac(p);
    return p;
  }
};

TEST_F(ScreenTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  WaitRetrace();
  uint64_t frame = platform::VgaFrameNumber();
  platform::Nanos into = platform::Now() - platform::FrameStart(frame);
  EXPECT_LE(into, 2 * platform::kPortAccessNanos);
  WaitRetrace();  // called inside a retrace: that one is let pass
  EXPECT_EQ(platform::VgaFrameNumber(), frame + 1);
}

// A status register stuck at one value, counting its reads: a card without its retrace signal.
uint8_t stuckStatus;
uint32_t statusReads;
uint8_t ReadStuckStatus(uint16_t) {
  ++statusReads;
  return stuckStatus;
}

TEST_F(ScreenTest, WaitRetraceOnAStatusThatNeverFlipsReturnsAfterItsPolls) {
  // A frame at one bus cycle a poll, the most polls a working VGA can take to show its retrace.
  const uint64_t pollsInAFrame = platform::FrameStart(1) / platform::kPortAccessNanos;
  for (uint8_t status : {uint8_t(0), platform::kStatusRetrace}) {
    SCOPED_TRACE(status ? "always in retrace" : "never a retrace");
    platform::ClaimPorts(platform::kInputStatus1, 1, ReadStuckStatus, nullptr);
    stuckStatus = status;
    statusReads = 0;
    WaitRetrace();
    EXPECT_GT(statusReads, 10 * pollsInAFrame);  // a slow frame is waited for
    EXPECT_LE(statusReads, kRetracePollLimit + 1);
  }
}

struct FadeCase {
  const char* name;
  uint8_t from, to, first, last;
};

TEST_F(ScreenTest, EveryFadeTakesSixtyFourRetracesAndEndsOnItsTarget) {
  const FadeCase cases[] = {
      {"black to white", 0, 63, 0, 255},   {"to the same colours", 20, 20, 0, 255},
      {"white to black part", 63, 0, 10, 20}, {"empty range", 30, 0, 200, 100},
      {"black to black", 0, 0, 0, 255},
  };
  for (const FadeCase& c : cases) {
    WriteDac(Uniform(c.from));
    WaitRetrace();
    uint64_t start = platform::VgaFrameNumber();
    Palette target = Uniform(c.to);
    // The first letter of the name matters: "white to black part" and "empty range" go through
    // FadeOut, while "black to black" sends a black target through FadeTo.
    bool fadeOut = c.to == 0 && c.name[0] != 'b';
    if (fadeOut) FadeOut(c.first, c.last); else FadeTo(c.first, c.last, target);
    EXPECT_EQ(platform::VgaFrameNumber() - start, 64u) << c.name;
    Palette now = Current();
    for (int e = 0; e < 256; ++e) {
      // With first 200 and last 100 no entry is in range, so all 256 must stay at 30, yet the fade
      // still takes its 64 retraces.
      uint8_t want = (e >= c.first && e <= c.last) ? c.to : c.from;
      EXPECT_EQ(now[e].r, want) << c.name << " entry " << e;
      EXPECT_EQ(now[e].b, want) << c.name << " entry " << e;
    }
  }
}

// One step of 1 per retrace: from black, 63 is reached at the 63rd step and the 64th changes nothing.
TEST_F(ScreenTest, FadeToFromBlackRampsOneStepPerRetrace) {
  WriteDac(Uniform(0));
  platform::AddRetraceListener(
      [](void* into, platform::Nanos) { static_cast<std::vector<platform::Dac>*>(into)->push_back(platform::VgaDac()); },
      &dacAtRetrace);
  FadeTo(0, 255, Uniform(63));
  // The DAC is written just after each retrace start, so the retrace of step k shows step k - 1.
  platform::RunUntil(platform::FrameStart(platform::VgaFrameNumber() + 1));
  ASSERT_EQ(dacAtRetrace.size(), 65u);
  for (size_t k = 0; k < dacAtRetrace.size(); ++k) {
    EXPECT_EQ(dacAtRetrace[k][0], std::min<size_t>(k, 63)) << "retrace " << k;
    EXPECT_EQ(dacAtRetrace[k][767], std::min<size_t>(k, 63)) << "retrace " << k;
  }
}

TEST_F(ScreenTest, FadeToLeavesTheCallersTargetAlone) {
  Palette target = Uniform(40);
  target[7] = {1, 2, 3};
  Palette copy = target;
  FadeTo(0, 255, target);
  EXPECT_EQ(std::memcmp(&copy, &target, sizeof target), 0);
  EXPECT_EQ(Current()[7].g, 2);
}

// Stops at the first wrong byte, and returns to the loop over the counts.
void ExpectCopied(FarPtr dst, uint16_t count) {
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(Pixels(dst)[i], uint8_t(i * 7 + 1)) << count << " byte " << i;
  // Eight guard bytes past the end catch an overrun. The source pattern gives 0xEE only where i %
  // 256 is 107, and no count used here puts a guard byte there: 63040 checks 64 to 71.
  for (uint32_t i = count; i < count + 8u; ++i) ASSERT_EQ(Pixels(dst)[i], 0xEE) << count << " byte " << i;
}

TEST_F(ScreenTest, BlockCopyCopiesExactlyCountBytes) {
  // The segments are 0x1000 paragraphs, or 64 KiB, apart, so filling the whole source stops just
  // short of the destination.
  const FarPtr src{0x2000, 0};
  const FarPtr dst{0x3000, 0};
  for (uint16_t count : {1, 2, 3, 5, 6, 7, 63040, 64000}) {
    std::memset(Pixels(dst), 0xEE, 0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i) Pixels(src)[i] = uint8_t(i * 7 + 1);
    BlockCopy(src, dst, count);
    ExpectCopied(dst, count);
  }
}

}  // namespace
