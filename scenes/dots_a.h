// The morphing dot sphere: 561 dots rotating about all three axes, first as a sphere, then
// walking back and forth between the sphere and a second shape built from the same angles.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kSpherePoints = 561;       // 17 polar angles x 33 azimuths
constexpr uint32_t kSphereArrayBytes = 4000;  // room for 666 Point3 records

struct SphereState {
  platform::FarPtr shapeA{}, shapeB{}, current{}, work{}, copy{};  // Point3 arrays
  platform::FarPtr frame{};
  uint16_t morphCounter = 0;
  int16_t morphDirection = 0;
};
extern SphereState sphereState;

void DotsABegin();
void DotsAFrame(uint16_t a);
void DotsAMorphFrame(uint16_t a);
void DotsAEnd();

// The frames without their retrace wait and copy to the screen (the buffer is cleared after them).
void DotsADraw(uint16_t a);
void DotsAMorphDraw(uint16_t a);

}  // namespace scenes
