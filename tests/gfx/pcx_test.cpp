/*
 * Checks the PCX decoder by writing small pictures into a scratch directory, reading them back
 * into the machine's memory and comparing pixels, colours and error codes. The fixture boots a
 * fresh machine for each test and makes the scratch directory current, so pictures are opened by
 * bare name. Tests that look for stray writes take their destination from GuardedBuffer first and
 * ask GuardsIntact after decoding. Console output gathers in one file-level string, which the
 * tests of the loader's messages compare whole.
 */
#include "gfx/pcx.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "tests/gfx/pcx_fixture.h"

namespace {

using fixture::Bytes;
using fixture::kSentinel;
using gfx::Palette;
using platform::FarPtr;

// The largest 16-bit offset, 65535, lies 1535 bytes past the start of what follows a 64000-byte
// buffer, so a stray write lands in the guard.
constexpr uint32_t kGuardBytes = 4096;  // more than a 16-bit offset can reach past a 64000-byte buffer

std::string console;

class PcxTest : public ::testing::Test {
 protected:
  // The boot comes first because the hooks, the current directory and the later heap blocks belong
  // to the booted machine. The input hook returns false: no test here types an answer.
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    platform::SetConsoleHooks({[](const uint8_t* b, size_t n) { console.append(b, b + n); },
                               [](std::string&) { return false; }});
    console.clear();
    platform::DosSetCurrentDirectory(dir.path);
  }

  // A destination between two guard blocks, all of it filled with the sentinel.
  FarPtr GuardedBuffer(uint32_t bytes) {
    // The three blocks must be taken in this order, at rising addresses, because one fill runs
    // from the start of the first guard to the end of the second and covers the destination on the
    // way.
    before = platform::GetMem(kGuardBytes);
    FarPtr dest = platform::GetMem(bytes);
    after = platform::GetMem(kGuardBytes);
    fixture::FillSentinel(platform::Linear(before), platform::Linear(after) + kGuardBytes);
    return dest;
  }
  // Needs GuardedBuffer to have set both guards. A stray byte that happens to equal the sentinel
  // goes unnoticed.
  bool GuardsIntact() const {
    for (FarPtr g : {before, after}) {
      for (uint32_t i = 0; i < kGuardBytes; ++i) {
        if (platform::memory->bytes[platform::Linear(g) + i] != kSentinel) return false;
      }
    }
    return true;
  }

  fixture::ScratchDir dir;
  FarPtr before{}, after{};
  Palette pal{};
};

TEST_F(PcxTest, FillsOnlyItsWindowAndConvertsTheColoursToSixBits) {
  const Bytes pixels = fixture::Pattern(102 * 32, 9);
  fixture::Rgb8 colours = fixture::Colours(1);
  // Values around the edges of the shift by two: 255 becomes 63, 3 becomes 0 and 4 becomes 1.
  colours[0] = 255, colours[1] = 3, colours[2] = 4;
  dir.Write("presents.pcx", fixture::PcxFile(fixture::EncodeRows(pixels, 102), colours));
  FarPtr dest = GuardedBuffer(64000);

  ASSERT_EQ(gfx::ReadPcx("presents.pcx", dest, 64000, 320, 102, 32, 109, 84, pal), 0);

  const uint8_t* d = gfx::Pixels(dest);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inWindow = x >= 109 && x < 211 && y >= 84 && y < 116;
      // Screen pixel (109, 84) takes picture pixel 0, and (210, 115) takes 31 * 102 + 101 = 3263,
      // the last one.
      uint8_t want = inWindow ? pixels[(y - 84) * 102 + (x - 109)] : kSentinel;
      wrong += d[y * 320 + x] != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(GuardsIntact());
  EXPECT_EQ(pal[0].r, 63);
  EXPECT_EQ(pal[0].g, 0);
  EXPECT_EQ(pal[0].b, 1);
  EXPECT_EQ(pal[255].b, uint8_t(colours[767] >> 2));
}

// A run may end a row and go on at the start of the next one; a run of 0 puts nothing.
TEST_F(PcxTest, RunsCrossRowEndsAndAnEmptyRunPutsNothing) {
  // The run of 0 consumes its value 0x55. The six 0x11 fill row 0 and half of row 1, the literals
  // 0x22 and 0x33 complete it, and the run of four makes row 2.
  const Bytes body = {0xC0, 0x55, 0xC6, 0x11, 0x22, 0x33, 0xC4, 0x44};
  dir.Write("runs.pcx", fixture::PcxFile(body, fixture::Colours(0)));
  FarPtr dest = GuardedBuffer(64000);

  ASSERT_EQ(gfx::ReadPcx("runs.pcx", dest, 64000, 10, 4, 3, 0, 0, pal), 0);

  const uint8_t* d = gfx::Pixels(dest);
  const uint8_t want[3][4] = {{0x11, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x22, 0x33}, {0x44, 0x44, 0x44, 0x44}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d[y * 10 + x], want[y][x]) << x << "," << y;
    for (int x = 4; x < 10; ++x) EXPECT_EQ(d[y * 10 + x], kSentinel) << x << "," << y;
  }
}

// The surplus of a run past the last pixel is dropped, not written below the window.
TEST_F(PcxTest, ARunPastTheLastPixelIsDropped) {
  const Bytes body = {0xC3, 0x01, 0xFF, 0x77};  // 3 pixels, then a run of 63 for the last 5
  fixture::Rgb8 colours = fixture::Colours(5);
  dir.Write("overrun.pcx", fixture::PcxFile(body, colours));
  FarPtr dest = GuardedBuffer(64000);

  // Row pitch and width are both 4, so the window is the first 8 bytes and any of the 58 surplus
  // pixels would show from offset 8 on.
  ASSERT_EQ(gfx::ReadPcx("overrun.pcx", dest, 64000, 4, 4, 2, 0, 0, pal), 0);

  const uint8_t* d = gfx::Pixels(dest);
  EXPECT_EQ(Bytes(d, d + 8), (Bytes{1, 1, 1, 0x77, 0x77, 0x77, 0x77, 0x77}));
  for (int i = 8; i < 64000; ++i) ASSERT_EQ(d[i], kSentinel) << i;
  EXPECT_EQ(pal[1].r, uint8_t(colours[3] >> 2));
}

// A 256 by 256 texture fills the whole 65536 bytes that a 16-bit offset can address.
TEST_F(PcxTest, SixteenBitOffsetsCoverAWholeTextureAndWrapAtItsEnd) {
  const Bytes texels = fixture::Pattern(256 * 256, 3);
  dir.Write("texture.pcx", fixture::PcxFile(fixture::EncodeRows(texels, 256), fixture::Colours(2)));
  FarPtr texture = platform::GetMem(65536);

  ASSERT_EQ(gfx::ReadPcx("texture.pcx", texture, 65536, 256, 256, 256, 0, 0, pal), 0);
  EXPECT_EQ(Bytes(gfx::Pixels(texture), gfx::Pixels(texture) + 65536), texels);

  // Two rows starting at the last row: the second lands on row 0.
  const Bytes two = fixture::Pattern(512, 77);
  dir.Write("two.pcx", fixture::PcxFile(fixture::EncodeRows(two, 256), fixture::Colours(2)));
  // Row 255 starts at 65280; the next would start at 65536, which is 0 in 16 bits.
  ASSERT_EQ(gfx::ReadPcx("two.pcx", texture, 65536, 256, 256, 2, 0, 255, pal), 0);
  const uint8_t* t = gfx::Pixels(texture);
  EXPECT_EQ(Bytes(t + 255 * 256, t + 65536), Bytes(two.begin(), two.begin() + 256));
  EXPECT_EQ(Bytes(t, t + 256), Bytes(two.begin() + 256, two.end()));
  EXPECT_EQ(t[256], texels[256]);
}

// Row 200 has offsets 64000 to 64319. They fit in 16 bits, so they do not wrap, and only the
// destination size keeps them out of the guard.
TEST_F(PcxTest, PixelsWhoseOffsetPassesTheDestinationAreDropped) {
  const Bytes pixels = fixture::Pattern(320 * 201, 4);
  dir.Write("tall.pcx", fixture::PcxFile(fixture::EncodeRows(pixels, 320), fixture::Colours(0)));
  FarPtr dest = GuardedBuffer(64000);

  ASSERT_EQ(gfx::ReadPcx("tall.pcx", dest, 64000, 320, 320, 201, 0, 0, pal), 0);

  EXPECT_EQ(Bytes(gfx::Pixels(dest), gfx::Pixels(dest) + 64000), Bytes(pixels.begin(), pixels.begin() + 64000));
  EXPECT_TRUE(GuardsIntact());
}

// The junk bytes are below 0xC0 and so count as literals. Colours taken from just after the last
// pixel used would come out as 0x3C >> 2 = 15.
TEST_F(PcxTest, TheColoursAreTheLastBytesHoweverLongThePixelDataIs) {
  Bytes body = fixture::EncodeRows(fixture::Pattern(100, 1), 10);
  Bytes junk(1000, 0x3C);  // more pixel data than the window takes
  body.insert(body.end(), junk.begin(), junk.end());
  fixture::Rgb8 colours = fixture::Colours(40);
  dir.Write("long.pcx", fixture::PcxFile(body, colours));
  FarPtr dest = GuardedBuffer(64000);

  ASSERT_EQ(gfx::ReadPcx("long.pcx", dest, 64000, 320, 10, 10, 0, 0, pal), 0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(pal[i].r, uint8_t(colours[i * 3] >> 2)) << i;
    EXPECT_EQ(pal[i].g, uint8_t(colours[i * 3 + 1] >> 2)) << i;
    EXPECT_EQ(pal[i].b, uint8_t(colours[i * 3 + 2] >> 2)) << i;
  }
  // An empty window reads no pixel but still takes the colours.
  Palette empty{};
  ASSERT_EQ(gfx::ReadPcx("long.pcx", dest, 64000, 320, 0, 10, 0, 0, empty), 0);
  // Entry 7's green is 48 here, so a palette left at its initial zeros would fail.
  EXPECT_EQ(empty[7].g, pal[7].g);
}

// Stops at the first pixel written right of a 10 by 10 window, and lets the test go on.
void ExpectSentinelRightOfTheWindow(FarPtr dest) {
  // Columns 0 to 9 are not checked, since a picture that fails halfway may already have put pixels
  // there.
  for (int y = 0; y < 10; ++y) {
    for (int x = 10; x < 320; ++x) ASSERT_EQ(gfx::Pixels(dest)[y * 320 + x], kSentinel) << x << "," << y;
  }
}

struct FailureCase {
  const char* name;
  Bytes file;  // empty: no file at all
  uint16_t error;
};

// Damaged or missing pictures end the decoder with an error: no hang, no write outside the
// destination, the file closed and the heap as before.
TEST_F(PcxTest, MissingAndShortPicturesFailWithoutHarm) {
  Bytes half = fixture::EncodeRows(fixture::Pattern(50, 1), 10);
  // The files in turn: absent, shorter than the header, no pixel data, 50 of 100 pixels, and a run
  // whose value byte is cut off.
  const FailureCase cases[] = {
      {"missing.pcx", {}, platform::kDosFileNotFound},
      {"tiny.pcx", Bytes(100, 0), gfx::kPcxTooShort},
      {"nopixels.pcx", fixture::PcxFile({}, fixture::Colours(0)), gfx::kPcxTooShort},
      {"half.pcx", fixture::PcxFile(half, fixture::Colours(0)), gfx::kPcxTooShort},
      {"cutrun.pcx", fixture::PcxFile({0x05, 0xC4}, fixture::Colours(0)), gfx::kPcxTooShort},
  };
  FarPtr dest = GuardedBuffer(64000);
  // Measured after the buffers are taken, so a difference can only come from memory the decoder
  // kept.
  uint32_t freeBefore = platform::MemAvail();
  for (int round = 0; round < 5; ++round) {  // 25 failures: more than DOS has file handles
    for (const FailureCase& c : cases) {
      if (!c.file.empty()) dir.Write(c.name, c.file);
      EXPECT_EQ(gfx::ReadPcx(c.name, dest, 64000, 320, 10, 10, 0, 0, pal), c.error) << c.name;
      EXPECT_EQ(platform::MemAvail(), freeBefore) << c.name;
    }
  }
  EXPECT_TRUE(GuardsIntact());
  ExpectSentinelRightOfTheWindow(dest);
  dir.Write("good.pcx", fixture::PcxFile(fixture::EncodeRows(fixture::Pattern(100, 1), 10), fixture::Colours(0)));
  // A sound picture must still open and decode after all the failures.
  EXPECT_EQ(gfx::ReadPcx("good.pcx", dest, 64000, 320, 10, 10, 0, 0, pal), 0);
}

// At file level because the exit procedure is a lambda without captures.
bool exitProcRan;

TEST_F(PcxTest, LoadPcxNamesTheUnreadablePictureAndEndsThroughTheExitPath) {
  exitProcRan = false;
  int code = platform::RunProgram([] {
    platform::AddExitProc([] { exitProcRan = true; });
    // LoadPcx must not come back on failure; if it did, the program would return 0 and the exit
    // code check would fail.
    Palette p;
    gfx::LoadPcx("dm-zelta.pcx", platform::GetMem(64000), 64000, 320, 320, 200, 0, 0, p);
    return 0;
  });
  EXPECT_EQ(code, platform::kDosFileNotFound);
  EXPECT_TRUE(exitProcRan);
  EXPECT_EQ(console, "Cannot read picture dm-zelta.pcx: file not found.\r\n");

  // One pixel where 64000 are wanted.
  dir.Write("short.pcx", fixture::PcxFile({0x01}, fixture::Colours(0)));
  console.clear();
  code = platform::RunProgram([] {
    Palette p;
    gfx::LoadPcx("short.pcx", platform::GetMem(64000), 64000, 320, 320, 200, 0, 0, p);
    return 0;
  });
  EXPECT_EQ(code, gfx::kPcxTooShort);
  EXPECT_EQ(console, "Cannot read picture short.pcx: the file ends before the picture does.\r\n");
}

}  // namespace
