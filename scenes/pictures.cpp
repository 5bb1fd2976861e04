// The show's full-screen pictures and the title reveal. One buffer holds whichever picture is up;
// the palette fades and the plain colour switches give each picture its entrance.
#include "scenes/pictures.h"

#include <algorithm>

#include "gfx/pcx.h"
#include "platform/machine.h"
#include "scenes/common.h"

namespace scenes {

PictureState pictureState;

namespace {

constexpr uint16_t kPresentsWidth = 102, kPresentsHeight = 32;
constexpr uint16_t kPresentsX = (gfx::kBufferWidth - kPresentsWidth) / 2;    // 109
constexpr uint16_t kPresentsY = (gfx::kBufferHeight - kPresentsHeight) / 2;  // 84

void LoadFullPicture(const char* name) {
  PictureState& s = pictureState;
  gfx::LoadPcx(name, s.PictureBuffer, gfx::kPixelBufferBytes, gfx::kBufferWidth, gfx::kBufferWidth,
               gfx::kBufferHeight, 0, 0, s.PicturePalette);
}

}  // namespace

void PictureBegin() {
  PictureState& s = pictureState;
  s.BlackPalette.fill({0, 0, 0});
  s.PictureBuffer = Allocate(gfx::kPixelBufferBytes);
  gfx::WriteDac(s.BlackPalette);
}

void ShowLogo() {
  PictureState& s = pictureState;
  LoadFullPicture("dm-zelta.pcx");
  gfx::BlockCopy(s.PictureBuffer, gfx::Screen, gfx::kPixelBufferBytes);  // colours still black
  gfx::FadeTo(0, 255, s.PicturePalette);
  FillBuffer(s.PictureBuffer, 0);  // the clean background of "presents"
}

void ShowPresents() {
  PictureState& s = pictureState;
  gfx::FadeOut(0, 255);
  gfx::LoadPcx("presents.pcx", s.PictureBuffer, gfx::kPixelBufferBytes, gfx::kBufferWidth,
               kPresentsWidth, kPresentsHeight, kPresentsX, kPresentsY, s.PicturePalette);
  gfx::BlockCopy(s.PictureBuffer, gfx::Screen, gfx::kPixelBufferBytes);
  gfx::FadeTo(0, 255, s.PicturePalette);
}

void ShowTitle() {
  PictureState& s = pictureState;
  gfx::FadeOut(0, 255);
  LoadFullPicture("dm-quorv.pcx");
  FillBuffer(gfx::Screen, 0);
  gfx::WriteDac(s.PicturePalette);
}

// A slow machine can hand in more rows than the picture has; the copy stops at its 200.
void RevealTitle(uint8_t n) {
  uint16_t rows = std::min<uint16_t>(n, kRevealMaxRows);
  uint16_t bytes = uint16_t(rows * gfx::kBufferWidth);
  gfx::WaitRetrace();
  gfx::BlockCopy(platform::Offset(pictureState.PictureBuffer, uint16_t(gfx::kPixelBufferBytes - bytes)),
                 gfx::Screen, bytes);
}

void PictureEnd() { Release(pictureState.PictureBuffer, gfx::kPixelBufferBytes); }

void ShowRose() {
  PictureState& s = pictureState;
  FillBuffer(gfx::Screen, 0);
  LoadFullPicture("rose.pcx");
  gfx::WriteDac(s.PicturePalette);
  PresentFrame(s.PictureBuffer);
}

}  // namespace scenes
