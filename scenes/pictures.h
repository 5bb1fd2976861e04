// The picture scenes: the logo fading in, "presents" on a black screen, the title sliding down
// from the top edge, and later the rose shown at once.
#pragma once

#include <cstdint>

#include "gfx/screen.h"
#include "platform/memory.h"

namespace scenes {

constexpr uint16_t kRevealMaxRows = 200;

struct PictureState {
  platform::FarPtr PictureBuffer{};  // 64000 bytes between PictureBegin and PictureEnd
  gfx::Palette PicturePalette{};     // the colours of the last picture loaded
  gfx::Palette BlackPalette{};
};
extern PictureState pictureState;

void PictureBegin();
void ShowLogo();
void ShowPresents();
void ShowTitle();
// Puts the picture's last n rows (at most 200) on the first n rows of the screen.
void RevealTitle(uint8_t n);
void PictureEnd();
void ShowRose();

}  // namespace scenes
