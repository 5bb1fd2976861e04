// The machine every scene test starts from: booted in virtual time, mode 0x13, degree tables built,
// every scene's state reset, pictures written to a scratch directory, the console captured, and
// the heap outside the scene's buffers filled with a sentinel so that an overrun shows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/frame_clock.h"
#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "scenes/common.h"
#include "scenes/scenes.h"
#include "tests/gfx/pcx_fixture.h"

namespace fixture {

inline std::string console;

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    platform::SetConsoleHooks({[](const uint8_t* b, size_t n) { console.append(b, b + n); },
                               [](std::string&) { return false; }});
    console.clear();
    gfx::frameClock = gfx::FrameClock{};
    gfx::BuildDegreeTables();
    gfx::RandomSeed = 0;
    scenes::pictureState = {};
    scenes::flameState = {};
    scenes::tunnelState = {};
    scenes::wireState = {};
    scenes::starState = {};
    scenes::sphereState = {};
    scenes::ballState = {};
    scenes::greetState = {};
    gfx::SetVideoMode(platform::kGraphicsMode);
    platform::DosSetCurrentDirectory(dir.path);
  }
  void TearDown() override { gfx::ClockStop(); }

  // A picture file of the given pixels (rows of width) and 8-bit colours.
  void WritePicture(const std::string& name, const Bytes& pixels, uint16_t width, const Rgb8& colours) {
    dir.Write(name, PcxFile(EncodeRows(pixels, width), colours));
  }

  static uint32_t HeapStart() { return platform::Linear(platform::kHeapOrigin); }
  static uint32_t HeapEnd() { return HeapStart() + platform::Profile{}.heapBytes; }

  // Everything of the heap outside the blocks gets the sentinel; Damage() finds a byte that lost it.
  void GuardHeap(const std::vector<Block>& blocks) {
    guarded = blocks;
    for (Block& b : guarded) b.size = (b.size + 7) / 8 * 8;  // the heap's granule
    for (uint32_t a = HeapStart(); a < HeapEnd(); ++a) {
      bool inside = false;
      for (const Block& b : guarded) {
        uint32_t s = platform::Linear(b.start);
        inside = inside || (a >= s && a < s + b.size);
      }
      if (!inside) platform::memory->bytes[a] = kSentinel;
    }
  }
  int64_t Damage() const { return FirstChangedOutside(HeapStart(), HeapEnd(), guarded); }

  // Video memory past the 64000 bytes of the screen stays as the mode set left it.
  static bool ScreenTailClean() {
    const uint8_t* s = gfx::Pixels(gfx::Screen);
    for (uint32_t i = gfx::kPixelBufferBytes; i < 0x10000; ++i) {
      if (s[i] != 0) return false;
    }
    return true;
  }

  static Bytes Contents(platform::FarPtr buf, uint32_t bytes = gfx::kPixelBufferBytes) {
    const uint8_t* p = gfx::Pixels(buf);
    return Bytes(p, p + bytes);
  }
  static gfx::Palette Dac() {
    gfx::Palette p;
    gfx::ReadDac(p);
    return p;
  }
  static gfx::Palette SixBits(const Rgb8& colours) {
    gfx::Palette p;
    for (int i = 0; i < 256; ++i) {
      p[i] = {uint8_t(colours[i * 3] >> 2), uint8_t(colours[i * 3 + 1] >> 2), uint8_t(colours[i * 3 + 2] >> 2)};
    }
    return p;
  }

  ScratchDir dir;
  std::vector<Block> guarded;
};

inline bool SamePalette(const gfx::Palette& a, const gfx::Palette& b) {
  return std::memcmp(a.data(), b.data(), sizeof(gfx::Palette)) == 0;
}

}  // namespace fixture
