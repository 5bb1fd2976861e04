// The cube's corners are moved off the +-30 positions, so it tumbles as an irregular solid. Lines
// of colour 63 that the blur pushes above 63 stay white through the palette's second half.
#include "scenes/wire.h"

#include <array>

#include "gfx/primitives.h"
#include "gfx/screen.h"
#include "platform/machine.h"
#include "scenes/common.h"

namespace scenes {

WireState wireState;

namespace {

using gfx::ProjPoint;

constexpr uint32_t kArrayBytes = kWireVertices * sizeof(ProjPoint);

constexpr std::array<ProjPoint, kWireVertices> kModel = {{
    {40, -30, 30, 0, 0},   {30, 24, 30, 0, 0},    {-30, 30, 10, 0, 0},  {-30, 30, -30, 0, 0},
    {30, 50, -30, 0, 0},   {30, -19, -30, 0, 0},  {-30, -30, -13, 0, 0}, {-30, -30, 46, 0, 0},
}};

// Vertex numbers from 1, in drawing order.
constexpr std::array<std::array<uint8_t, 2>, 12> kEdges = {{
    {1, 8}, {2, 3}, {2, 1}, {3, 8}, {5, 4}, {4, 3}, {5, 2}, {5, 6}, {6, 1}, {7, 4}, {8, 7}, {7, 6},
}};

}  // namespace

void WireBegin() {
  WireState& s = wireState;
  FillBuffer(gfx::Screen, 0);
  AllocateEach({&s.model, &s.work, &s.copy}, kArrayBytes);
  s.frame = Allocate(gfx::kPixelBufferBytes);
  ProjPoint* model = As<ProjPoint>(s.model);
  for (uint16_t k = 0; k < kWireVertices; ++k) model[k] = kModel[k];
  // A grey ramp in 0..62; entry i + 63 is set after entry i, so 63..126 end up white.
  for (uint8_t i = 0; i < 64; ++i) {
    gfx::SetDacEntry(i, i, i, i);
    gfx::SetDacEntry(uint8_t(i + 63), 63, 63, 63);
  }
  FillBuffer(s.frame, 0);
}

void WireDraw(uint16_t a) {
  const WireState& s = wireState;
  ProjPoint* work = As<ProjPoint>(s.work);
  gfx::RotateChain(As<ProjPoint>(s.model), work, As<ProjPoint>(s.copy), kWireVertices, a);
  for (uint16_t k = 0; k < kWireVertices; ++k) {
    gfx::ScreenPos p = gfx::ProjectPoint(work[k].x, work[k].y, work[k].z, kWirePerspective);
    work[k].sx = p.sx;
    work[k].sy = p.sy;
  }
  uint8_t* frame = gfx::Pixels(s.frame);
  for (const auto& edge : kEdges) {
    const ProjPoint& from = work[edge[0] - 1];
    const ProjPoint& to = work[edge[1] - 1];
    gfx::DrawLine(from.sx, from.sy, to.sx, to.sy, kWireColour, frame);
  }
  gfx::TrailBlur8(frame);
}

void WireFrame(uint16_t a) {
  WireDraw(a);
  PresentAndClear(wireState.frame);
}

void WireEnd() {
  WireState& s = wireState;
  ReleaseEach({&s.model, &s.work, &s.copy}, kArrayBytes);
  Release(s.frame, gfx::kPixelBufferBytes);
}

}  // namespace scenes
