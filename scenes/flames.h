// Twin flame trails: two dots on Lissajous paths, each stamped into its own buffer and blurred in
// place every frame, the blue one laid over the red one.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace scenes {

constexpr uint8_t kFlameAColour = 127, kFlameBColour = 255;
constexpr uint8_t kFlameBBackground = 128;
constexpr uint8_t kFlameBOpaque = 144;  // FlameB values below this are left out of the composite

struct FlameState {
  platform::FarPtr FlameA{}, FlameB{}, composite{};  // 64000 bytes each; the trails live in them
};
extern FlameState flameState;

void FlamesBegin();
// One frame at the given angles; an angle above 360 is set back to 0 in the caller's variable.
void FlamesFrame(uint16_t& angleA, uint16_t& angleB);
void FlamesEnd();

// The frame without its retrace wait and copy to the screen.
void FlamesDraw(uint16_t& angleA, uint16_t& angleB);

}  // namespace scenes
