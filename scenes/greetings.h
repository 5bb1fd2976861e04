// The greetings screen: a background faded in, and a text picture laid over it with colour 0 as
// transparent, jumping up by a random 0 to 3 rows every frame so that it trembles.
#pragma once

#include <cstdint>

#include "gfx/screen.h"
#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kGreetShownBytes = 63040;  // rows 0 to 196 of the screen
constexpr uint16_t kGreetMaxLift = 4;          // the text rises by RandomBelow(4) rows

struct GreetState {
  platform::FarPtr work{}, text{}, background{};  // 64000 bytes each
  gfx::Palette palette{};  // the colours of each picture loaded; only the background's are shown
};
extern GreetState greetState;

void GreetBegin();
void GreetShowBackground();
void GreetLoadText(const char* name);
void GreetFrame();
void GreetEnd();

// The text laid over the work buffer r rows higher than in its picture.
void GreetCompose(uint16_t r);
// The frame's random lift and overlay, without the retrace wait, the copy to the screen and the
// restored background that follow them.
void GreetDraw();

}  // namespace scenes
