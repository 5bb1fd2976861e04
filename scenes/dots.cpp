// The depth palette of the dot scenes.
#include "scenes/dots.h"

#include "gfx/screen.h"
#include "platform/machine.h"

namespace scenes {

void SetDotsPalette() {
  for (uint8_t i = 0; i < 64; ++i) {
    gfx::SetDacEntry(i, 0, 0, i);
    gfx::SetDacEntry(uint8_t(63 + i), i, i, 63);
    gfx::SetDacEntry(uint8_t(128 + i), i, i, 63);
    gfx::SetDacEntry(uint8_t(192 + i), 63, 63, 63);
  }
}

}  // namespace scenes
