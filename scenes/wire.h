// The wireframe object: a deformed cube tumbling about all three axes, drawn as white lines and
// softened by the eight-neighbour trail blur.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kWireVertices = 8;
constexpr int16_t kWirePerspective = 128;
constexpr uint8_t kWireColour = 63;

struct WireState {
  platform::FarPtr model{}, work{}, copy{};  // 8 ProjPoint records each
  platform::FarPtr frame{};
};
extern WireState wireState;

void WireBegin();
void WireFrame(uint16_t a);
void WireEnd();

// The frame without its retrace wait and copy to the screen (the buffer is cleared after them).
void WireDraw(uint16_t a);

}  // namespace scenes
