// The twin dot balls: a ball of 144 dots tumbling in the centre, and an unrotated twin circling
// it on an ellipse.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kBallPoints = 144;       // 9 polar angles x 16 azimuths
constexpr uint32_t kBallArrayBytes = 2000;  // room for 200 ProjPoint records

struct BallState {
  platform::FarPtr model1{}, model2{}, work{}, copy{}, placed{};  // ProjPoint arrays
  platform::FarPtr frame{};
};
extern BallState ballState;

void DotsBBegin();
void DotsBFrame(uint16_t a);
void DotsBEnd();

// The frame without its retrace wait and copy to the screen (the buffer is cleared after them).
void DotsBDraw(uint16_t a);

}  // namespace scenes
