// The text pictures are shown in the background's colours: their own palettes are loaded but
// never sent to the DAC. The work buffer gets the background back after every frame.
#include "scenes/greetings.h"

#include "gfx/pcx.h"
#include "gfx/primitives.h"
#include "gfx/wide_loops.h"
#include "platform/machine.h"
#include "scenes/common.h"

namespace scenes {

GreetState greetState;

namespace {

void LoadFullPicture(const char* name, platform::FarPtr dest) {
  gfx::LoadPcx(name, dest, gfx::kPixelBufferBytes, gfx::kBufferWidth, gfx::kBufferWidth,
               gfx::kBufferHeight, 0, 0, greetState.palette);
}

void Overlay(uint8_t& work, uint8_t text) {
  work = text != 0 ? text : work;  // colour 0 is transparent; a select rather than a jump, so it vectorises
}

}  // namespace

void GreetBegin() {
  GreetState& s = greetState;
  gfx::FadeOut(0, 255);
  FillBuffer(gfx::Screen, 0);
  s.work = Allocate(gfx::kPixelBufferBytes);
  s.text = Allocate(gfx::kPixelBufferBytes);
  s.background = Allocate(gfx::kPixelBufferBytes);
}

void GreetShowBackground() {
  GreetState& s = greetState;
  LoadFullPicture("fr-greet.pcx", s.work);
  PresentFrame(s.work, kGreetShownBytes);
  gfx::BlockCopy(s.work, s.background, gfx::kPixelBufferBytes);
  gfx::FadeTo(0, 255, s.palette);
}

void GreetLoadText(const char* name) { LoadFullPicture(name, greetState.text); }

// Source rows past the picture's end read its pixel 0 instead.
QUORV_WIDE_LOOPS void GreetCompose(uint16_t r) {
  const uint8_t* text = gfx::Pixels(greetState.text);
  uint8_t* work = gfx::Pixels(greetState.work);
  uint32_t lift = uint32_t(r) * gfx::kBufferWidth;
  uint32_t lifted = lift < gfx::kPixelBufferBytes ? gfx::kPixelBufferBytes - lift : 0;
  for (uint32_t i = 0; i < lifted; ++i) Overlay(work[i], text[i + lift]);
  for (uint32_t i = lifted; i < gfx::kPixelBufferBytes; ++i) Overlay(work[i], text[0]);
}

void GreetDraw() { GreetCompose(gfx::RandomBelow(kGreetMaxLift)); }

void GreetFrame() {
  GreetState& s = greetState;
  GreetDraw();
  PresentFrame(s.work, kGreetShownBytes);
  gfx::BlockCopy(s.background, s.work, gfx::kPixelBufferBytes);
}

void GreetEnd() {
  GreetState& s = greetState;
  Release(s.work, gfx::kPixelBufferBytes);
  Release(s.text, gfx::kPixelBufferBytes);
  Release(s.background, gfx::kPixelBufferBytes);
  gfx::FadeOut(0, 255);
}

}  // namespace scenes
