#include "gfx/screen.h"

#include <cstring>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace gfx {

using platform::inb;
using platform::outb;

void SetVideoMode(uint8_t mode) { platform::BiosSetVideoMode(mode); }

// A retrace already under way is let pass, so the return is always at the start of one. Both
// waits share one budget of polls: a status register that never flips ends the wait, not the show.
void WaitRetrace() {
  auto inRetrace = [] { return inb(platform::kInputStatus1) & platform::kStatusRetrace; };
  uint32_t polls = 0;
  while (inRetrace() && ++polls < kRetracePollLimit) {}
  while (!inRetrace() && ++polls < kRetracePollLimit) {}
}

void SetDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  // One index write serves three data writes, which the DAC takes in the order red, green, blue.
  outb(platform::kDacWriteIndex, index);
  outb(platform::kDacData, r);
  outb(platform::kDacData, g);
  outb(platform::kDacData, b);
}

void ReadDac(Palette& pal) {
  for (int i = 0; i < 256; ++i) {
    outb(platform::kDacReadIndex, uint8_t(i));
    pal[i].r = inb(platform::kDacData);
    pal[i].g = inb(platform::kDacData);
    pal[i].b = inb(platform::kDacData);
  }
}

void WriteDac(const Palette& pal) {
  for (int i = 0; i < 256; ++i) SetDacEntry(uint8_t(i), pal[i].r, pal[i].g, pal[i].b);
}

void FadeOut(uint8_t first, uint8_t last) {
  Palette current;
  ReadDac(current);
  // A component is at most 63, so 64 steps bring each to 0; one at 10 gets there after ten and
  // stays.
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int e = first; e <= last; ++e) {
      for (uint8_t* c : {&current[e].r, &current[e].g, &current[e].b}) {
        if (*c > 0) --*c;
      }
    }
    WaitRetrace();
    WriteDac(current);
  }
}

void FadeTo(uint8_t first, uint8_t last, const Palette& target) {
  Palette goal = target;
  Palette current;
  ReadDac(current);
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int e = first; e <= last; ++e) {
      uint8_t* cur[3] = {&current[e].r, &current[e].g, &current[e].b};
      const uint8_t want[3] = {goal[e].r, goal[e].g, goal[e].b};
      for (int c = 0; c < 3; ++c) {
        if (*cur[c] > want[c]) --*cur[c];
        // This test sees the value the first one left, so a component one above its goal lands on
        // it and stays.
        if (*cur[c] < want[c]) ++*cur[c];
      }
    }
    WaitRetrace();
    WriteDac(current);
  }
}

// One byte if the count is odd, one word if bit 1 is set, then 32-bit words, all ascending.
void BlockCopy(FarPtr src, FarPtr dst, uint16_t count) {
  uint8_t* from = Pixels(src);
  uint8_t* to = Pixels(dst);
  if (count & 1) *to++ = *from++;
  if (count & 2) {
    std::memcpy(to, from, 2);
    to += 2;
    from += 2;
  }
  // A count of 7 moves 1, 2, then 4 bytes; memcpy requires that the blocks don't overlap.
  std::memcpy(to, from, size_t(count / 4) * 4);
}

}  // namespace gfx
